#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <span>

// The names of cards in the characters the book file can hold. A character code page 932 lacks
// becomes its nearest form in it (é e, ø o, ß ss, 𠮷 吉); one without a near form is left out.
// Characters the code page holds are never changed, the variants of kanji included (髙, 﨑).

struct NameFold {
    char32_t from;
    const char16_t* to; // empty: a combining mark, whose letter is folded with it
};

// Every fold there is. Fixed: a change would give every card fetched again another entry.
std::span<const NameFold> NameFolds();
// The fold of one character; null when the table has none.
const NameFold* FindFold(char32_t c);

struct FoldedName {
    QString name;
    // What was changed, one item each ("「é」→「e」"), and what was left out
    // ("「😀」（U+1F600）").
    QStringList folded;
    QStringList dropped;
    qsizetype firstDropped = -1; // where in the written name the first left-out character stood
};

// Characters outside the code page folded or left out, spaces where a character was left out
// squeezed. A name without a letter or digit left is returned empty.
FoldedName FoldName(QStringView written);
