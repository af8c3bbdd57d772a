#pragma once

#include <QStringView>
#include <memory>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

// The one Japanese comparison of readings: ICU's "ja" collation at secondary strength, so case,
// width and hiragana/katakana are ignored while voicing marks still count.
class ReadingOrder {
public:
    ReadingOrder();
    ~ReadingOrder();
    ReadingOrder(const ReadingOrder&) = delete;
    ReadingOrder& operator=(const ReadingOrder&) = delete;

    // True when a sorts before b.
    bool Less(QStringView a, QStringView b) const;

private:
    std::unique_ptr<icu::Collator> collator_;
};
