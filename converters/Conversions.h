#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The two one-step conversions of an old book file's bytes. Both write "START" as the new first
// line, so that the next version greets the user until it has saved the book once. Lines end at
// CR LF or a lone CR; every line written ends in CR LF. Nothing when the input is incomplete.
using Conversion = std::optional<QByteArray> (*)(QByteArrayView input);

// Version 1.00/1.20 to 2.00: every input line behind "START", byte for byte. A Ctrl+Z that ends
// the input ends it: it is not copied.
std::optional<QByteArray> ConvertTo200(QByteArrayView input);

// Version 2.00 to 2.10: the old header is dropped, capacity and count are copied as they are, and
// each entry's name, reading and number are cut to 64, 64 and 32 characters. The input must end
// right after the count or after a whole entry.
std::optional<QByteArray> ConvertTo210(QByteArrayView input);

// Reads inputPath whole, converts it and replaces outputPath with the result, so the two may be
// the same file. On any failure outputPath is left as it was (or absent).
bool ConvertFile(const QString& inputPath, const QString& outputPath, Conversion convert);
