#include "converters/Conversions.h"

#include "book/EntryRules.h"
#include "cp932/Cp932.h"
#include "storage/Lines.h"
#include "storage/ReadFile.h"
#include "storage/SafeFile.h"

#include <array>

namespace {

constexpr QByteArrayView newHeader = "START";
constexpr QByteArrayView lineEnd = "\r\n";

// Name, reading and number, in characters.
constexpr std::array<qsizetype, 3> fieldLimits{longestName, longestReading, longestNumber};

void AddLine(QByteArray& out, QByteArrayView line) {
    out += line;
    out += lineEnd;
}

// The limit counts characters, not bytes: a double-byte character is never split. A line within
// the limit keeps its exact bytes, even those that are not valid code page 932.
QByteArray Cut(QByteArrayView line, qsizetype limit) {
    const QString text = Cp932::Decode(line);
    if (text.size() <= limit) {
        return line.toByteArray();
    }
    return Cp932::Encode(QStringView(text).left(limit));
}

} // namespace

std::optional<QByteArray> ConvertTo200(QByteArrayView input) {
    // The text files of that time could end in Ctrl+Z, which their readers took as the end.
    if (input.endsWith('\x1a')) {
        input.chop(1);
    }
    QByteArray out;
    out.reserve(input.size() + newHeader.size() + 2 * lineEnd.size());
    AddLine(out, newHeader);
    ByteLines lines(input);
    QByteArrayView line;
    while (lines.Next(line)) {
        AddLine(out, line);
    }
    return out;
}

std::optional<QByteArray> ConvertTo210(QByteArrayView input) {
    ByteLines lines(input);
    QByteArrayView oldHeader, capacity, count;
    if (!lines.Next(oldHeader) || !lines.Next(capacity) || !lines.Next(count)) {
        return std::nullopt;
    }
    QByteArray out;
    out.reserve(input.size() + newHeader.size() + lineEnd.size());
    AddLine(out, newHeader);
    AddLine(out, capacity);
    AddLine(out, count);
    // The end is looked for only between entries: an entry cut short is a broken file.
    while (!lines.AtEnd()) {
        for (const qsizetype limit : fieldLimits) {
            QByteArrayView field;
            if (!lines.Next(field)) {
                return std::nullopt;
            }
            AddLine(out, Cut(field, limit));
        }
    }
    return out;
}

bool ConvertFile(const QString& inputPath, const QString& outputPath, Conversion convert) {
    QByteArray input;
    if (!ReadWholeFile(inputPath, input)) {
        return false;
    }
    const std::optional<QByteArray> output = convert(input);
    return output && ReplaceFile(outputPath, *output);
}
