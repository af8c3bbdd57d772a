#pragma once

#include "book/PhoneBook.h"

#include <random>

// Common Japanese family and given names with their readings, for benchmark books that look like
// real ones.

inline const char16_t* const sampleFamilies[] = {u"佐藤",   u"鈴木", u"高橋", u"田中", u"伊藤", u"渡辺",
                                                 u"山本",   u"中村", u"小林", u"加藤", u"吉田", u"山田",
                                                 u"佐々木", u"山口", u"松本", u"井上"};
inline const char16_t* const sampleFamilyReadings[] = {
    u"さとう",   u"すずき", u"たかはし", u"たなか", u"いとう", u"わたなべ", u"やまもと", u"なかむら",
    u"こばやし", u"かとう", u"よしだ",   u"やまだ", u"ささき", u"やまぐち", u"まつもと", u"いのうえ"};
inline const char16_t* const sampleGivens[] = {u"太郎", u"花子", u"健一", u"美咲",
                                               u"翔太", u"陽菜", u"大輔", u"由美"};
inline const char16_t* const sampleGivenReadings[] = {u"たろう",   u"はなこ", u"けんいち", u"みさき",
                                                      u"しょうた", u"ひな",   u"だいすけ", u"ゆみ"};

// A full book of 1000 entries made of those names, the same at every run.
inline void FillSampleBook(PhoneBook& book) {
    book.SetWhole(1000, 0);
    std::mt19937 rng(42);
    for (int i = 0; i < 1000; ++i) {
        const auto f = rng() % 16, g = rng() % 8;
        book.InsertOrdered(QString::fromUtf16(sampleFamilies[f]) + u' ' + QString::fromUtf16(sampleGivens[g]),
                           QString::fromUtf16(sampleFamilyReadings[f]) +
                               QString::fromUtf16(sampleGivenReadings[g]),
                           QStringLiteral("090-%1-%2").arg(rng() % 9000 + 1000).arg(i, 4, 10, QChar(u'0')));
    }
}
