#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Readings for names written in Latin letters. Such a reading is a guess (Mike, Kate and Anne
// read as romaji too), so the import marks it for the user to check.

// True when text is Latin letters, with or without diacritics, and the signs between the words
// of a name (spaces, periods, commas, apostrophes, hyphens), and holds at least one letter.
bool IsLatinName(QStringView text);

// The hiragana of a Latin name, word by word, spaces dropped: a word that reads as Japanese
// romaji (Hepburn, Kunrei or Nihon-shiki, long vowels as ō, â, ou, oo or oh, the syllabic n as
// n', n- or plain) as its kana; a known given or family name as it is written in Japanese; any
// other word as it sounds in English, close enough to stand under the kana row a Japanese reader
// looks it up in. Nothing when text is not a Latin name.
std::optional<QString> LatinReading(QStringView text);
