#include "storage/BookFile.h"

#include "book/EntryRules.h"
#include "storage/Cp932.h"
#include "storage/Lines.h"
#include "storage/NumberText.h"
#include "storage/SafeFile.h"

namespace {

constexpr QStringView welcomeHeader = u"START";
constexpr QStringView ownHeader = u"PELNOVA210";

} // namespace

LoadResult ReadBook(QByteArrayView bytes, PhoneBook& book) {
    // Lines are cut from the bytes and decoded one by one straight into the book.
    ByteLines lines(bytes);
    const auto decode = [](QByteArrayView b) { return Cp932::Decode(b); };
    QByteArrayView line;
    if (!lines.Next(line)) {
        return {LoadOutcome::Failed, false};
    }
    const QString header = decode(line);
    const bool welcome = header == welcomeHeader;
    if (!welcome && header != ownHeader) {
        return {LoadOutcome::WrongHeader, false};
    }
    const LoadResult failed{LoadOutcome::Failed, welcome};

    QByteArrayView capacityLine, countLine;
    if (!lines.Next(capacityLine) || !lines.Next(countLine)) {
        return failed;
    }
    const auto capacity = NumberText::ReadInt16(decode(capacityLine));
    const auto count = NumberText::ReadInt16(decode(countLine));
    if (!capacity || !count || *capacity < 1 || *count > *capacity) {
        return failed;
    }
    book.SetWhole(*capacity, *count);
    for (int i = 1; i <= *count; ++i) {
        QByteArrayView name, reading, number;
        if (!lines.Next(name) || !lines.Next(reading) || !lines.Next(number)) {
            return failed;
        }
        book.SetEntry(i, decode(name), decode(reading), decode(number));
    }
    return {LoadOutcome::Loaded, welcome};
}

LoadResult LoadBook(PhoneBook& book, const QString& folder) {
    QByteArray bytes;
    if (!ReadWholeFile(folder + BookFileName, bytes)) {
        return {LoadOutcome::Failed, false};
    }
    return ReadBook(bytes, book);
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
    // A line break inside a value would shift every later line of the file.
    for (int i = 1; i <= book.Count(); ++i) {
        if (HasLineBreak(book.Names(i)) || HasLineBreak(book.Readings(i)) || HasLineBreak(book.Numbers(i))) {
            return false;
        }
    }
    return ReplaceFile(folder + BookFileName, BookBytes(book));
}
