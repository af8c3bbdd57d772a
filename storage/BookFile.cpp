#include "storage/BookFile.h"

#include "book/EntryRules.h"
#include "cp932/Cp932.h"
#include "storage/Lines.h"
#include "storage/NumberText.h"
#include "storage/ReadFile.h"
#include "storage/SafeFile.h"

#include <QCryptographicHash>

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
    const LoadResult failed{LoadOutcome::Failed, welcome};

    QString capacityLine, countLine;
    if (!next(capacityLine) || !next(countLine)) {
        return failed;
    }
    const auto capacity = NumberText::ReadInt16(capacityLine);
    const auto count = NumberText::ReadInt16(countLine);
    if (!capacity || !count || *capacity < 1 || *count > *capacity) {
        return failed;
    }
    book.SetWhole(*capacity, *count);
    for (int i = 1; i <= *count; ++i) {
        QString name, reading, number;
        if (!next(name) || !next(reading) || !next(number)) {
            return failed;
        }
        book.SetEntry(i, std::move(name), std::move(reading), std::move(number));
    }
    return {LoadOutcome::Loaded, welcome};
}

LoadResult LoadBook(PhoneBook& book, const QString& folder) {
    QByteArray bytes;
    if (!ReadWholeFile(folder + bookFileName, bytes)) {
        return {LoadOutcome::Failed, false};
    }
    LoadResult result = ReadBook(bytes, book);
    result.digest = BookDigest(bytes);
    return result;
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

bool SaveBook(const PhoneBook& book, const QString& folder, QByteArray* digest) {
    // A line break inside a value would shift every later line of the file.
    for (int i = 1; i <= book.Count(); ++i) {
        if (HasLineBreak(book.Names(i)) || HasLineBreak(book.Readings(i)) || HasLineBreak(book.Numbers(i))) {
            return false;
        }
    }
    const QByteArray bytes = BookBytes(book);
    if (!ReplaceFile(folder + bookFileName, bytes)) {
        return false;
    }
    if (digest) {
        *digest = BookDigest(bytes);
    }
    return true;
}

// The bytes themselves, not the file's size and time: a time can repeat within its resolution,
// and a copy or a restore can bring back both.
QByteArray BookDigest(QByteArrayView bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray CurrentBookDigest(const QString& folder) {
    QByteArray bytes;
    return ReadWholeFile(folder + bookFileName, bytes) ? BookDigest(bytes) : QByteArray();
}
