#include "cp932/Cp932.h"

#include "cp932/Cp932Table.h"
#include "cp932/Repertoire.h"

#include <array>
#include <cstdint>

namespace {

// A table look-up per character, in tables made when the program was built. Writes at most one
// unit per byte; returns how many.
qsizetype DecodeInto(QByteArrayView bytes, char16_t* out) {
    const Cp932Table& t = cp932Table;
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    qsizetype o = 0;
    while (i < n) {
        const uint8_t b = in[i];
        const uint8_t row = t.leadRow[b];
        if (row == Cp932Table::notLead) {
            out[o++] = t.single[b];
            ++i;
        } else if (i + 1 < n && t.pair[row][in[i + 1]] != 0) {
            out[o++] = t.pair[row][in[i + 1]];
            i += 2;
        } else {
            out[o++] = 0xFFFD;
            ++i;
        }
    }
    return o;
}

QString DecodeByTable(QByteArrayView bytes) {
    // A line of the book is decoded on the stack first, so that its string gets just the room
    // its characters need (a kana takes two bytes but one unit).
    std::array<char16_t, 512> line;
    if (bytes.size() <= qsizetype(line.size())) {
        const qsizetype n = DecodeInto(bytes, line.data());
        return QString(reinterpret_cast<const QChar*>(line.data()), n);
    }
    QString text(bytes.size(), Qt::Uninitialized);
    text.truncate(DecodeInto(bytes, reinterpret_cast<char16_t*>(text.data())));
    return text;
}

// A table look-up per character, as the decoding. Writes at most two bytes per unit; returns how
// many.
qsizetype EncodeInto(QStringView text, char* out) {
    const auto* in = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    char* o = out;
    for (qsizetype i = 0; i < n; ++i) {
        uint16_t written;
        if (QChar::isHighSurrogate(in[i]) && i + 1 < n && QChar::isLowSurrogate(in[i + 1])) {
            written = Cp932Supplementary(QChar::surrogateToUcs4(in[i], in[i + 1]));
            ++i;
        } else {
            written = Cp932Written(in[i]);
        }
        if (written == Cp932EncodeTable::nothing) {
            continue;
        }
        if (written > 0xFF) {
            *o++ = char(written >> 8);
        }
        *o++ = char(written & 0xFF);
    }
    return o - out;
}

} // namespace

namespace Cp932 {

QString Decode(QByteArrayView bytes) {
    return DecodeByTable(bytes);
}

QByteArray Encode(QStringView text) {
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    out.truncate(EncodeInto(text, out.data()));
    return out;
}

bool CanEncode(QStringView text) {
    return FirstCharOutsideCp932(text) < 0;
}

} // namespace Cp932
