#pragma once

// The texts that each entry field takes as valid or not, shared by the tests of the rules and of
// the fields that wear them as colours.
#include <QString>
#include <QTest>

enum class Field { Name, Reading, Number };

// Columns field, text and valid.
inline void AddEntryCases() {
    QTest::addColumn<Field>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    QTest::newRow("name") << Field::Name << u"山田太郎"_qs << true;
    QTest::newRow("name of one space") << Field::Name << u" "_qs << true;
    QTest::newRow("empty name") << Field::Name << QString() << false;
    // Saving would turn these into other characters.
    QTest::newRow("name with accent") << Field::Name << u"café"_qs << false;
    QTest::newRow("name with emoji") << Field::Name << u"山田\U0001F600"_qs << false;
    QTest::newRow("name with wave dash of cp932") << Field::Name << u"a\uFF5Eb"_qs << true;
    QTest::newRow("name with JIS wave dash") << Field::Name << u"a\u301Cb"_qs << false;
    // Characters that the conversion would drop without a word.
    QTest::newRow("name with zero-width space") << Field::Name << u"山\u200B田"_qs << false;
    QTest::newRow("name with variation selector") << Field::Name << u"葛\uFE00"_qs << false;
    QTest::newRow("name with byte order mark") << Field::Name << u"\uFEFF山田"_qs << false;
    // What the single bytes 0x80, 0xA0 and 0xFD to 0xFF of a loaded book stand for.
    QTest::newRow("name with lone bytes") << Field::Name << u"a\u0080\uF8F0\uF8F1\uF8F2\uF8F3"_qs << true;

    QTest::newRow("hiragana") << Field::Reading << u"やまだ"_qs << true;
    QTest::newRow("long vowel mark") << Field::Reading << u"らーめん"_qs << true;
    QTest::newRow("long vowel mark first") << Field::Reading << u"ーあ"_qs << true;
    QTest::newRow("small a, lower bound") << Field::Reading << u"\u3041"_qs << true;
    QTest::newRow("n, upper bound") << Field::Reading << u"\u3093"_qs << true;
    QTest::newRow("small and voiced forms") << Field::Reading << u"ぎゃっぴょ"_qs << true;
    QTest::newRow("below small a") << Field::Reading << u"\u3040"_qs << false;
    QTest::newRow("voiced u after n") << Field::Reading << u"\u3094"_qs << false;
    QTest::newRow("iteration mark") << Field::Reading << u"ささゝ"_qs << false;
    QTest::newRow("katakana") << Field::Reading << u"ヤマダ"_qs << false;
    QTest::newRow("katakana in the middle") << Field::Reading << u"やマだ"_qs << false;
    QTest::newRow("latin") << Field::Reading << u"yamada"_qs << false;
    QTest::newRow("trailing space") << Field::Reading << u"やまだ "_qs << false;
    QTest::newRow("ideographic space") << Field::Reading << u"やま\u3000だ"_qs << false;
    QTest::newRow("empty reading") << Field::Reading << QString() << false;

    QTest::newRow("number") << Field::Number << u"03-1234-5678"_qs << true;
    QTest::newRow("digits only") << Field::Number << u"0123456789"_qs << true;
    QTest::newRow("hyphen only") << Field::Number << u"-"_qs << true;
    QTest::newRow("spaces") << Field::Number << u"03 1234 5678"_qs << false;
    QTest::newRow("parentheses") << Field::Number << u"03(1234)5678"_qs << false;
    QTest::newRow("full-width digits") << Field::Number << u"０３−１２３４"_qs << false;
    QTest::newRow("full-width hyphen") << Field::Number << u"03ー1234"_qs << false;
    QTest::newRow("plus") << Field::Number << u"+81-3"_qs << false;
    QTest::newRow("empty number") << Field::Number << QString() << false;
}
