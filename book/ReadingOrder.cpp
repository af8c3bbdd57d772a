#include "book/ReadingOrder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

ReadingOrder::ReadingOrder() {
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(icu::Collator::createInstance(icu::Locale("ja"), status));
    if (U_FAILURE(status) || !collator_) {
        // Without ICU's data the root collation still orders kana sensibly.
        status = U_ZERO_ERROR;
        collator_.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    collator_->setStrength(icu::Collator::SECONDARY);
}

ReadingOrder::~ReadingOrder() = default;

bool ReadingOrder::Less(QStringView a, QStringView b) const {
    UErrorCode status = U_ZERO_ERROR;
    const auto result =
        collator_->compare(reinterpret_cast<const char16_t*>(a.utf16()), int32_t(a.size()),
                           reinterpret_cast<const char16_t*>(b.utf16()), int32_t(b.size()), status);
    return result == UCOL_LESS;
}
