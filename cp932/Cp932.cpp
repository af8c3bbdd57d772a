#include "cp932/Cp932.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include "cp932/Repertoire.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU's table follows IBM in swapping three control codes; Windows keeps them as themselves.
char16_t FromIcu(char16_t c) {
    switch (c) {
    case 0x1C:
        return 0x1A;
    case 0x7F:
        return 0x1C;
    case 0x1A:
        return 0x7F;
    default:
        return c;
    }
}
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

void ReplacementCallback(const void*, UConverterToUnicodeArgs* args, const char* codeUnits, int32_t length,
                         UConverterCallbackReason reason, UErrorCode* err) {
    if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR) {
        *err = U_ZERO_ERROR;
        UChar replacement = 0xFFFD;
        if (length == 1) {
            for (const auto& [byte, ch] : cp932LoneBytes) {
                if (uint8_t(codeUnits[0]) == byte) {
                    replacement = ch;
                }
            }
        }
        ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
    }
}

Converter Open() {
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open("windows-932", &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    ucnv_setToUCallBack(c.get(), ReplacementCallback, nullptr, nullptr, nullptr, &status);
    return c;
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

QString DecodeWith(UConverter* c, QByteArrayView bytes) {
    if (!c || bytes.isEmpty()) {
        return {};
    }
    // Every byte gives at most one UTF-16 unit.
    QString text(bytes.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                                    bytes.data(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
        return {};
    }
    text.truncate(n);
    if (bytes.indexOf('\x1a') >= 0 || bytes.indexOf('\x1c') >= 0 || bytes.indexOf('\x7f') >= 0) {
        for (QChar& ch : text) {
            ch = QChar(FromIcu(ch.unicode()));
        }
    }
    return text;
}

// The whole code page as two lookup tables, taken from ICU's converter once per process: decoding
// a book then costs a table look-up per character instead of a converter call per line.
struct Table {
    std::array<char16_t, 256> single{};
    std::array<bool, 256> lead{};
    // Indexed by lead * 256 + trail; 0 where the trail byte does not belong to the lead byte and is
    // read again on its own.
    std::vector<char16_t> pair = std::vector<char16_t>(256 * 256, 0);
};

bool IsLeadByte(int b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool IsTrailByte(int b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

Table BuildTable() {
    Table t;
    Converter c = Open();
    QByteArray singles;
    for (int b = 0; b < 256; ++b) {
        t.lead[size_t(b)] = IsLeadByte(b);
        if (!t.lead[size_t(b)]) {
            singles += char(b);
        }
    }
    const QString decodedSingles = DecodeWith(c.get(), singles);
    for (qsizetype i = 0; i < singles.size() && i < decodedSingles.size(); ++i) {
        t.single[uint8_t(singles[i])] = decodedSingles[i].unicode();
    }
    // Every lead and trail pair in one call, each pair followed by a line feed to find it again.
    QByteArray pairs;
    for (int l = 0; l < 256; ++l) {
        for (int r = 0; r < 256; ++r) {
            if (t.lead[size_t(l)] && IsTrailByte(r)) {
                pairs += char(l);
                pairs += char(r);
                pairs += '\n';
            }
        }
    }
    const QString decodedPairs = DecodeWith(c.get(), pairs);
    qsizetype at = 0;
    for (qsizetype i = 0; i < pairs.size(); i += 3) {
        const qsizetype end = decodedPairs.indexOf(u'\n', at);
        if (end < 0) {
            break;
        }
        if (end - at == 1) {
            t.pair[size_t(uint8_t(pairs[i])) * 256 + uint8_t(pairs[i + 1])] = decodedPairs[at].unicode();
        }
        at = end + 1;
    }
    return t;
}

const Table& SharedTable() {
    static const Table t = BuildTable();
    return t;
}

QString DecodeByTable(QByteArrayView bytes) {
    const Table& t = SharedTable();
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    qsizetype o = 0;
    while (i < n) {
        const uint8_t b = in[i];
        if (!t.lead[b]) {
            out[o++] = t.single[b];
            ++i;
        } else if (i + 1 < n && t.pair[size_t(b) * 256 + in[i + 1]] != 0) {
            out[o++] = t.pair[size_t(b) * 256 + in[i + 1]];
            i += 2;
        } else {
            out[o++] = 0xFFFD;
            ++i;
        }
    }
    text.truncate(o);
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
