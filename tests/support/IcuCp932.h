#pragma once

// The reference that the program's table decoder of code page 932 is checked against: one ICU
// converter call, with the program's reading of bytes the code page leaves unassigned.

#include "cp932/Repertoire.h"

#include <QByteArrayView>
#include <QString>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <memory>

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

} // namespace IcuCp932
