/*
 * Turns a book into the bytes of its file and back, and keeps a save from silently overwriting
 * another program's changes. The file is CP932 text with one value per line: header, capacity,
 * count, then name, reading and number for each entry. An OpenBook remembers the bytes it last
 * read or wrote, and a comparing save checks them against the disk before replacing the file.
 * LoadBook and SaveBook use an OpenBook that lives for one call, so nothing carries over between
 * them.
 */
#include "storage/BookFile.h"

#include "book/EntryRules.h"
#include "cp932/Cp932.h"
#include "storage/Lines.h"
#include "storage/NumberText.h"
#include "storage/ReadFile.h"
#include "storage/SafeFile.h"

#include <cmath>

namespace {

constexpr QStringView welcomeHeader = u"START";
constexpr QStringView ownHeader = u"PELNOVA210";

} // namespace

LoadResult ReadBook(QByteArrayView bytes, PhoneBook& book) {
    // Each line is decoded on its own, straight into the string that keeps it.
    ByteLines lines(bytes);
    const auto next = [&lines](QString& line) {
        QByteArrayView lineBytes;
        if (!lines.Next(lineBytes)) {
            return false;
        }
        line = Cp932::Decode(lineBytes);
        return true;
    };
    QString line;
    if (!next(line)) {
        return {LoadOutcome::Failed, false};
    }
    const bool welcome = line == welcomeHeader;
    if (!welcome && line != ownHeader) {
        return {LoadOutcome::WrongHeader, false};
    }
    // The header is known by now, so later failures still report whether the welcome is due.
    const LoadResult failed{LoadOutcome::Failed, welcome};

    QString capacityLine, countLine;
    if (!next(capacityLine) || !next(countLine)) {
        return failed;
    }
    const auto capacity = NumberText::ReadInt16(capacityLine);
    const auto count = NumberText::ReadInt16(countLine);
    if (!capacity || !count) {
        // A number too large for the book's slots is a book this program cannot open, not a
        // broken file: the user is told so.
        const auto tooLarge = [](const QString& line) {
            // Rounded before comparing: against 32767, a value of 32767.4 counts as 32767 and
            // passes, while 32767.5 becomes 32768 and is too large.
            return std::nearbyint(NumberText::LenientValue(line)) > PhoneBook::largestCapacity;
        };
        if ((!capacity && tooLarge(capacityLine)) || (!count && tooLarge(countLine))) {
            return {LoadOutcome::TooLarge, welcome};
        }
        return failed;
    }
    // A count equal to the capacity is a full book and loads; capacity 3 with count 4 fails.
    if (*capacity < 1 || *count > *capacity) {
        return failed;
    }
    // The caller's book changes from here on: if the lines run out in entry 3, Failed is returned
    // with entries 1 and 2 already set.
    book.SetWhole(*capacity, *count);
    for (int i = 1; i <= *count; ++i) {
        QString name, reading, number;
        if (!next(name) || !next(reading) || !next(number)) {
            return failed;
        }
        book.SetEntry(i, std::move(name), std::move(reading), std::move(number));
    }
    // Lines after the last counted entry are not read.
    return {LoadOutcome::Loaded, welcome};
}

LoadResult LoadBook(PhoneBook& book, const QString& folder) {
    return OpenBook(folder).Load(book);
}

// The header written is always the program's own, so a book loaded from a "START" file no longer
// asks for the welcome once saved.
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
    // A fresh OpenBook knows no bytes, so Compare would report an existing file with content as
    // changed.
    return OpenBook(folder).Save(book, OpenBook::Check::Overwrite) == SaveOutcome::Saved;
}

OpenBook::OpenBook(const QString& folder) : path_(folder + bookFileName) {}

LoadResult OpenBook::Load(PhoneBook& book) {
    QByteArray bytes;
    if (!ReadWholeFile(path_, bytes)) {
        return {LoadOutcome::Failed, false};
    }
    // Kept before parsing, so a file whose content is refused still counts as known; a failed read
    // leaves the earlier bytes.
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
        // Updated only after the replacement succeeded, so a failed save leaves the next
        // comparison against the previous bytes.
        known_ = std::move(bytes);
        return SaveOutcome::Saved;
    case Replacement::ReadOnlyFile:
        return SaveOutcome::ReadOnlyFile;
    case Replacement::Failed:
        break;
    }
    return SaveOutcome::Failed;
}
