/*
 * Converts between Windows code page 932 and UTF-16 through ICU. Each call opens its own
 * converter, so no state is shared between calls. Around the conversion, fromIcu and toIcu undo
 * ICU's exchange of three control codes. Decode and Encode replace what they cannot convert, while
 * CanEncode uses a converter that stops there and so reports it.
 */
#include "storage/Cp932.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <memory>

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU's table follows IBM in swapping three control codes; Windows keeps them as themselves.
char16_t fromIcu(char16_t c) {
    switch (c) {
    case 0x1C: return 0x1A;
    case 0x7F: return 0x1C;
    case 0x1A: return 0x7F;
    default: return c;
    }
}
// The inverse of fromIcu: 0x1A goes to ICU as 0x1C, and fromIcu turns 0x1C back into 0x1A. A
// change in one table needs its counterpart in the other.
char16_t toIcu(char16_t c) {
    switch (c) {
    case 0x1A: return 0x1C;
    case 0x1C: return 0x7F;
    case 0x7F: return 0x1A;
    default: return c;
    }
}

void replacementCallback(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                         UConverterCallbackReason reason, UErrorCode* err) {
    // ICU also calls this for events such as reset and close, when nothing may be written. For bad
    // input, clearing the error lets the conversion go on after the U+FFFD.
    if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR) {
        *err = U_ZERO_ERROR;
        const UChar replacement = 0xFFFD;
        ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
    }
}

Converter open(bool stopOnUnencodable) {
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open("windows-932", &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    ucnv_setToUCallBack(c.get(), replacementCallback, nullptr, nullptr, nullptr, &status);
    if (stopOnUnencodable) {
        // Replaces ICU's default, which writes a substitution character and reports no failure.
        ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    return c;
}

bool hasSwappedControl(QStringView text) {
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == 0x1A || c == 0x1C || c == 0x7F) {
            return true;
        }
    }
    return false;
}

bool encodeInto(UConverter* c, QStringView text, QByteArray& out) {
    // Declared outside the block because text may become a view of it and is used until the end.
    QString fixed;
    if (hasSwappedControl(text)) {
        fixed = text.toString();
        for (QChar& ch : fixed) {
            ch = QChar(toIcu(ch.unicode()));
        }
        text = fixed;
    }
    // A UTF-16 unit needs at most two bytes, and the rest leaves room for a terminator: 3 units
    // get 8 bytes.
    out.resize(text.size() * 2 + 2);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(c, out.data(), int32_t(out.size()), reinterpret_cast<const UChar*>(text.utf16()),
                                      int32_t(text.size()), &status);
    if (U_FAILURE(status)) {
        out.clear();
        return false;
    }
    out.resize(n);
    return true;
}

} // namespace

namespace Cp932 {

QString Decode(QByteArrayView bytes) {
    Converter c = open(false);
    if (!c || bytes.isEmpty()) {
        return {};
    }
    // Every byte gives at most one UTF-16 unit.
    QString text(bytes.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                                    bytes.data(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
        return {};
    }
    // Double-byte characters give fewer units than bytes, so the unused tail is cut off.
    text.truncate(n);
    if (hasSwappedControl(text)) {
        for (QChar& ch : text) {
            ch = QChar(fromIcu(ch.unicode()));
        }
    }
    return text;
}

QByteArray Encode(QStringView text) {
    Converter c = open(false);
    QByteArray out;
    if (c) {
        encodeInto(c.get(), text, out);
    }
    return out;
}

bool CanEncode(QStringView text) {
    Converter c = open(true);
    QByteArray out;
    return c && encodeInto(c.get(), text, out);
}

} // namespace Cp932
