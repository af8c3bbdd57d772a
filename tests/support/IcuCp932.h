#pragma once

// The reference that the program's tables of code page 932 are made from and checked against: ICU's
// converter, with the program's reading of bytes the code page leaves unassigned and the lone bytes
// written back as themselves.

#include "cp932/Repertoire.h"

#include <QByteArrayView>
#include <QString>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace IcuCp932 {

// Unassigned and broken bytes become U+FFFD, except the lone bytes Windows reads as characters.
inline void Replace(const void*, UConverterToUnicodeArgs* args, const char* codeUnits, int32_t length,
                    UConverterCallbackReason reason, UErrorCode* err) {
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) {
        return;
    }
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

inline QString Decode(QByteArrayView bytes) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open("windows-932", &status),
                                                                       ucnv_close);
    if (U_FAILURE(status) || bytes.isEmpty()) {
        return {};
    }
    ucnv_setToUCallBack(converter.get(), Replace, nullptr, nullptr, nullptr, &status);
    QString text(bytes.size(), Qt::Uninitialized);
    const int32_t n = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()),
                                    int32_t(text.size()), bytes.data(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
        return {};
    }
    text.truncate(n);
    // ICU's table follows IBM in swapping three control codes; Windows keeps them as themselves.
    for (QChar& ch : text) {
        switch (ch.unicode()) {
        case 0x1C:
            ch = QChar(0x1A);
            break;
        case 0x7F:
            ch = QChar(0x1C);
            break;
        case 0x1A:
            ch = QChar(0x7F);
            break;
        default:
            break;
        }
    }
    return text;
}

// ICU's table follows IBM in swapping three control codes; Windows keeps them as themselves.
inline char16_t ToIcu(char16_t c) {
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

// One run of text without lone-byte characters, with the converter's substitution bytes for what
// it cannot write.
inline void EncodeRun(UConverter* c, QStringView text, QByteArray& out) {
    QString fixed = text.toString();
    for (QChar& ch : fixed) {
        ch = QChar(ToIcu(ch.unicode()));
    }
    const qsizetype at = out.size();
    out.resize(at + fixed.size() * 2 + 2);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(c);
    const int32_t n =
        ucnv_fromUChars(c, out.data() + at, int32_t(out.size() - at),
                        reinterpret_cast<const UChar*>(fixed.utf16()), int32_t(fixed.size()), &status);
    out.resize(U_FAILURE(status) ? at : at + n);
}

// The lone bytes, which the converter does not know, are written between runs of other text.
inline QByteArray Encode(QStringView text) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open("windows-932", &status),
                                                                       ucnv_close);
    QByteArray out;
    if (U_FAILURE(status)) {
        return out;
    }
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const std::optional<uint8_t> byte = Cp932LoneByte(text[i].unicode())) {
            EncodeRun(converter.get(), text.sliced(from, i - from), out);
            out += char(*byte);
            from = i + 1;
        }
    }
    EncodeRun(converter.get(), text.sliced(from), out);
    return out;
}

// The first character that does not come back as itself from its bytes, by ICU's converters both
// ways, stopping at what they cannot convert; -1 when there is none.
inline qsizetype FirstCharOutside(QStringView text) {
    using Converter = std::unique_ptr<UConverter, void (*)(UConverter*)>;
    UErrorCode status = U_ZERO_ERROR;
    const Converter to(ucnv_open("windows-932", &status), ucnv_close);
    const Converter from(ucnv_open("windows-932", &status), ucnv_close);
    if (U_FAILURE(status)) {
        return text.isEmpty() ? -1 : 0;
    }
    ucnv_setFromUCallBack(to.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setToUCallBack(from.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    char bytes[8];
    UChar back[8];
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        if (n == 1 && Cp932LoneByte(text[i].unicode())) {
            ++i;
            continue;
        }
        const auto* chars = reinterpret_cast<const UChar*>(text.utf16() + i);
        status = U_ZERO_ERROR;
        ucnv_resetFromUnicode(to.get());
        const int32_t written = ucnv_fromUChars(to.get(), bytes, sizeof bytes, chars, int32_t(n), &status);
        if (U_FAILURE(status) || written <= 0) {
            return i;
        }
        ucnv_resetToUnicode(from.get());
        const int32_t read = ucnv_toUChars(from.get(), back, 8, bytes, written, &status);
        if (U_FAILURE(status) || read != n || !std::equal(chars, chars + n, back)) {
            return i;
        }
        i += n;
    }
    return -1;
}

} // namespace IcuCp932
