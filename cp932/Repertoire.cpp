#include "cp932/Repertoire.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <memory>

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

} // namespace

// A character counts only when its bytes read back as itself: the converter writes nothing, and
// reports nothing, for the default-ignorable characters (U+200B, U+FEFF, the variation selectors)
// and maps a few private-use characters one way only.
qsizetype FirstCharOutsideCp932(QStringView text) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterCloser> to(ucnv_open("windows-932", &status));
    const std::unique_ptr<UConverter, ConverterCloser> from(ucnv_open("windows-932", &status));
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
