#include "cp932/Cp932.h"

#include <unicode/ucnv.h>

#include "cp932/Cp932Table.h"
#include "cp932/Repertoire.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU's table follows IBM in swapping three control codes; Windows keeps them as themselves.
char16_t ToIcu(char16_t c) {
    switch (c) {
    case 0x1A:
        return 0x1C;
    case 0x1C:
        return 0x7F;
    case 0x7F:
        return 0x1A;
    default:
        return c;
    }
}

Converter Open() {
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open("windows-932", &status));
    return U_FAILURE(status) ? nullptr : std::move(c);
}

bool HasSwappedControl(QStringView text) {
    bool found = false;
    // Branch-free so that the compiler can vectorise the scan.
    for (const char16_t c :
         std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()))) {
        found |= (c == 0x1A) | (c == 0x1C) | (c == 0x7F);
    }
    return found;
}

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

bool EncodeRun(UConverter* c, QStringView text, QByteArray& out) {
    QString fixed;
    if (HasSwappedControl(text)) {
        fixed = text.toString();
        for (QChar& ch : fixed) {
            ch = QChar(ToIcu(ch.unicode()));
        }
        text = fixed;
    }
    const qsizetype at = out.size();
    out.resize(at + text.size() * 2 + 2);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n =
        ucnv_fromUChars(c, out.data() + at, int32_t(out.size() - at),
                        reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    if (U_FAILURE(status)) {
        out.clear();
        return false;
    }
    out.resize(at + n);
    return true;
}

// The lone bytes that the converter does not know are written between runs of other text.
bool EncodeWith(UConverter* c, QStringView text, QByteArray& out) {
    out.clear();
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const std::optional<uint8_t> byte = Cp932LoneByte(text[i].unicode())) {
            if (i > from && !EncodeRun(c, text.sliced(from, i - from), out)) {
                return false;
            }
            out += char(*byte);
            from = i + 1;
        }
    }
    return from == text.size() || EncodeRun(c, text.sliced(from), out);
}

} // namespace

namespace Cp932 {

QString Decode(QByteArrayView bytes) {
    return DecodeByTable(bytes);
}

QByteArray Encode(QStringView text) {
    Converter c = Open();
    QByteArray out;
    if (c) {
        EncodeWith(c.get(), text, out);
    }
    return out;
}

bool CanEncode(QStringView text) {
    return FirstCharOutsideCp932(text) < 0;
}

} // namespace Cp932
