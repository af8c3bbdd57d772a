/*
 * Finds the first character that cannot be encoded by trying the text on ICU's converter one code
 * point at a time; the lone-byte characters are looked up in cp932LoneBytes first and skip the
 * converter.
 */
#include "book/Repertoire.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <memory>

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

bool IsLoneByteChar(char16_t c) {
    return std::any_of(cp932LoneBytes.begin(), cp932LoneBytes.end(),
                       [c](const auto& pair) { return pair.second == c; });
}

} // namespace

qsizetype FirstCharOutsideCp932(QStringView text) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterCloser> c(ucnv_open("windows-932", &status));
    if (U_FAILURE(status)) {
        // Without a converter no character can be confirmed, so non-empty text is reported from
        // its start.
        return text.isEmpty() ? -1 : 0;
    }
    // By default ICU would write a substitution character and report success.
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    char out[8];
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        if (n == 1 && IsLoneByteChar(text[i].unicode())) {
            ++i;
            continue;
        }
        status = U_ZERO_ERROR;
        ucnv_resetFromUnicode(c.get());
        ucnv_fromUChars(c.get(), out, sizeof out, reinterpret_cast<const UChar*>(text.utf16() + i),
                        int32_t(n), &status);
        if (U_FAILURE(status)) {
            return i;
        }
        i += n;
    }
    return -1;
}
