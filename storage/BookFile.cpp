#include "storage/BookFile.h"

#include "book/EntryRules.h"
#include "cp932/Cp932.h"
#include "storage/Lines.h"
#include "storage/NumberText.h"
#include "storage/ReadFile.h"
#include "storage/SafeFile.h"

namespace {

constexpr QStringView welcomeHeader = u"START";
constexpr QStringView ownHeader = u"PELNOVA210";

} // namespace

LoadResult ReadBook(QByteArrayView bytes, PhoneBook& book) {
    // The file is decoded in one pass, and every value is a slice of that one block of text rather
    // than a string of its own: a load then costs one allocation instead of one per value. A line
    // ends where its CR was, now a '\0', so that each slice is terminated like any QString; the
    // first change to a value copies it out of the block.
    QString text = Cp932::Decode(bytes);
    char16_t* const base = reinterpret_cast<char16_t*>(text.data());
    const qsizetype end = text.size();
    TextLines lines(text);
    const auto next = [&](QStringView& line) {
        if (!lines.Next(line)) {
            return false;
        }
        const qsizetype after = line.data() - reinterpret_cast<const QChar*>(base) + line.size();
        if (after < end) {
            base[after] = u'\0';
        }
        return true;
    };
    QStringView line;
    if (!next(line)) {
        return {LoadOutcome::Failed, false};
    }
    const bool welcome = line == welcomeHeader;
    if (!welcome && line != ownHeader) {
        return {LoadOutcome::WrongHeader, false};
    }
    const LoadResult failed{LoadOutcome::Failed, welcome};

    QStringView capacityLine, countLine;
    if (!next(capacityLine) || !next(countLine)) {
        return failed;
    }
    const auto capacity = NumberText::ReadInt16(capacityLine);
    const auto count = NumberText::ReadInt16(countLine);
    if (!capacity || !count || *capacity < 1 || *count > *capacity) {
        return failed;
    }
    QString::DataPointer& block = text.data_ptr();
    const auto slice = [&block](QStringView value) {
        block.d_ptr()->ref();
        return QString(
            QString::DataPointer(block.d_ptr(), const_cast<char16_t*>(value.utf16()), value.size()));
    };
    book.SetWhole(*capacity, *count);
    for (int i = 1; i <= *count; ++i) {
        QStringView name, reading, number;
        if (!next(name) || !next(reading) || !next(number)) {
            return failed;
        }
        book.SetEntry(i, slice(name), slice(reading), slice(number));
    }
    return {LoadOutcome::Loaded, welcome};
}

LoadResult LoadBook(PhoneBook& book, const QString& folder) {
    return OpenBook(folder).Load(book);
}

QByteArray BookBytes(const PhoneBook& book) {
    QString text;
    const auto addLine = [&text](QStringView line) {
        text += line;
        text += QLatin1String("\r\n");
    };
    addLine(ownHeader);
    addLine(NumberText::FileForm(int(book.Capacity())));
    addLine(NumberText::FileForm(int(book.Count())));
    for (int i = 1; i <= book.Count(); ++i) {
        addLine(book.Names(i));
        addLine(book.Readings(i));
        addLine(book.Numbers(i));
    }
    return Cp932::Encode(text);
}

bool SaveBook(const PhoneBook& book, const QString& folder) {
    return OpenBook(folder).Save(book, OpenBook::Check::Overwrite) == SaveOutcome::Saved;
}

OpenBook::OpenBook(const QString& folder) : path_(folder + bookFileName) {}

LoadResult OpenBook::Load(PhoneBook& book) {
    QByteArray bytes;
    if (!ReadWholeFile(path_, bytes)) {
        return {LoadOutcome::Failed, false};
    }
    known_ = bytes;
    return ReadBook(bytes, book);
}

SaveOutcome OpenBook::Save(const PhoneBook& book, Check check) {
    // A line break inside a value would shift every later line of the file.
    for (int i = 1; i <= book.Count(); ++i) {
        if (HasLineBreak(book.Names(i)) || HasLineBreak(book.Readings(i)) || HasLineBreak(book.Numbers(i))) {
            return SaveOutcome::Failed;
        }
    }
    if (check == Check::Compare) {
        QByteArray now;
        switch (ReadFileWhole(path_, now)) {
        case ReadOutcome::Absent:
            break;
        case ReadOutcome::Unreadable:
            return SaveOutcome::Unreadable;
        case ReadOutcome::Read:
            if (now != known_) {
                return SaveOutcome::ChangedOnDisk;
            }
            break;
        }
    }
    QByteArray bytes = BookBytes(book);
    switch (ReplaceFileWhole(path_, bytes)) {
    case Replacement::Done:
        known_ = std::move(bytes);
        return SaveOutcome::Saved;
    case Replacement::ReadOnlyFile:
        return SaveOutcome::ReadOnlyFile;
    case Replacement::Failed:
        break;
    }
    return SaveOutcome::Failed;
}
