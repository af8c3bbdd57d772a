#pragma once

#include <QString>
#include <QStringView>

// The kana forms that cards and the book use for readings.
namespace Kana {

// A reading as a card or the dictionary gives it (katakana, half-width katakana or hiragana,
// perhaps with spaces between family and given name) in the book's form: hiragana without spaces
// or middle dots, the iteration marks written out, and the kana that code page 932 has only in
// katakana (the ヴ row, ヷ to ヺ, ヵ, ヶ) as their nearest hiragana. What has no kana form (digits,
// letters) is left as it is.
QString BookReading(QStringView text);

// Hiragana as the half-width katakana of Japanese phones; a voiced kana becomes two characters.
// A kana with no half-width form (ゎ, ゐ, ゑ) stays full-width katakana.
QString HalfwidthKatakana(QStringView hiragana);

} // namespace Kana
