#include "book/ReadingOrder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

ReadingOrder::ReadingOrder() {
    // Without data for "ja" ICU itself gives the root collation; a failure means it has no collation
    // data at all.
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(icu::Collator::createInstance(icu::Locale("ja"), status));
    if (U_FAILURE(status)) {
        collator_.reset();
    }
    if (collator_) {
        collator_->setStrength(icu::Collator::SECONDARY);
    }
}

ReadingOrder::~ReadingOrder() = default;

// Without a collator no reading sorts before another, as when a comparison fails: a new entry goes
// after the others.
bool ReadingOrder::Less(QStringView a, QStringView b) const {
    if (!collator_) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto result =
        collator_->compare(reinterpret_cast<const char16_t*>(a.utf16()), int32_t(a.size()),
                           reinterpret_cast<const char16_t*>(b.utf16()), int32_t(b.size()), status);
    return U_SUCCESS(status) && result == UCOL_LESS;
}
