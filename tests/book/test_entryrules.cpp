/*
 * Checks the rules an entry must pass on its way from an edit field into the phone book. The tests
 * follow the text: tidying after an edit, replacing characters the code page lacks, finding the
 * first one that still does not fit, validating each field, and deciding whether the entry may be
 * registered or differs from the stored one. Most expectations sit in tables of rows, and the test
 * of the same name runs once per row.
 */
#include "book/EntryRules.h"
#include "book/PhoneBook.h"
#include "cp932/Repertoire.h"
#include "tests/support/EntryCases.h"

#include <QTest>

// Qt Test runs the private slots as tests and calls the slot with the _data suffix first to fill
// the table, so the two names of a pair must stay in step.
class TestEntryRules : public QObject {
    Q_OBJECT
private slots:
    void validation_data();
    void validation();
    void commitRules();
    void firstCharOutside_data();
    void firstCharOutside();
    void cp932Forms_data();
    void cp932Forms();
    void tidyEdit_data();
    void tidyEdit();
};

void TestEntryRules::validation_data() {
    AddEntryCases();
}

void TestEntryRules::validation() {
    QFETCH(Field, field);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    // The row's field picks the validator, so a single table from AddEntryCases serves all three.
    switch (field) {
    case Field::Name:
        QCOMPARE(NameIsValid(text), valid);
        break;
    case Field::Reading:
        QCOMPARE(ReadingIsValid(text), valid);
        break;
    case Field::Number:
        QCOMPARE(NumberIsValid(text), valid);
        break;
    }
}

void TestEntryRules::commitRules() {
    PhoneBook book;
    // Capacity 2 with 1 entry leaves one free slot, so only the flag decides. Further down the
    // book is set to 1 of 1, and then even a true flag is not enough.
    book.SetWhole(2, 1);
    book.SetEntry(1, u"山田"_qs, u"やまだ"_qs, u"03"_qs);
    QVERIFY(CanRegister(true, book));
    QVERIFY(!CanRegister(false, book));
    book.SetWhole(1, 1);
    book.SetEntry(1, u"山田"_qs, u"やまだ"_qs, u"03"_qs);
    QVERIFY(!CanRegister(true, book));

    QVERIFY(!DiffersFromEntry(book, 1, u"山田", u"やまだ", u"03"));
    // A trailing space is a difference: the texts are compared without trimming.
    QVERIFY(DiffersFromEntry(book, 1, u"山田 ", u"やまだ", u"03"));
    QVERIFY(DiffersFromEntry(book, 1, u"山田", u"やまだ", u"04"));
    book.SetEntry(1, u"Abc"_qs, u"やまだ"_qs, u"03"_qs);
    QVERIFY(DiffersFromEntry(book, 1, u"abc", u"やまだ", u"03")); // case counts
}

void TestEntryRules::firstCharOutside_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("at");
    QTest::newRow("empty") << QString() << qsizetype(-1);
    QTest::newRow("all held") << u"山田 ｶﾅ ①ⅰ～"_qs << qsizetype(-1);
    // Counting from 0, c, a, f and e take 0 to 3, so the combining accent at 4 is reported and the
    // later é is not reached.
    QTest::newRow("accent") << u"cafe\u0301 café"_qs << qsizetype(4);
    // Positions count UTF-16 units. The emoji takes two of them, and the position is that of the
    // first.
    QTest::newRow("emoji after kanji") << u"山\U0001F600"_qs << qsizetype(1);
    QTest::newRow("lone surrogate") << (u"a"_qs + QChar(0xD800)) << qsizetype(1);
    QTest::newRow("JIS minus") << u"1\u22122"_qs << qsizetype(1);
    // Windows maps the single bytes 80, A0, FD, FE and FF to these five characters, so they count
    // as held.
    QTest::newRow("lone-byte characters") << u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3"_qs << qsizetype(-1);
}

void TestEntryRules::firstCharOutside() {
    QFETCH(QString, text);
    QFETCH(qsizetype, at);
    QCOMPARE(FirstCharOutsideCp932(text), at);
}

// Each JIS form is outside the code page and becomes a character inside it.
void TestEntryRules::cp932Forms_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("wave dash") << u"\u301C"_qs << u"\uFF5E"_qs;
    QTest::newRow("minus sign") << u"\u2212"_qs << u"\uFF0D"_qs;
    QTest::newRow("double vertical line") << u"\u2016"_qs << u"\u2225"_qs;
    QTest::newRow("em dash") << u"\u2014"_qs << u"\u2015"_qs;
    QTest::newRow("cent") << u"\u00A2"_qs << u"\uFFE0"_qs;
    QTest::newRow("pound") << u"\u00A3"_qs << u"\uFFE1"_qs;
    QTest::newRow("not sign") << u"\u00AC"_qs << u"\uFFE2"_qs;
    QTest::newRow("no-break space") << u"\u00A0"_qs << u" "_qs;
}

void TestEntryRules::cp932Forms() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QCOMPARE(FirstCharOutsideCp932(typed), 0);
    QCOMPARE(ToCp932Forms(typed), kept);
    QCOMPARE(FirstCharOutsideCp932(kept), -1);
    // Only the JIS form may change; the characters on both sides must come through as they were.
    QCOMPARE(ToCp932Forms(u"山田"_qs + typed + u"太郎"_qs), u"山田"_qs + kept + u"太郎"_qs);
    QCOMPARE(ToCp932Forms(u"やまだ"), u"やまだ"_qs);
}

void TestEntryRules::tidyEdit_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("keptCursor");
    QTest::newRow("typed") << u"山"_qs << u"山田"_qs << 2 << u"山田"_qs << 2;
    QTest::newRow("pasted CR LF") << QString() << u"山田\r\n"_qs << 4 << u"山田"_qs << 2;
    QTest::newRow("pasted LF") << QString() << u"山田\n太郎"_qs << 5 << u"山田"_qs << 2;
    QTest::newRow("pasted CR") << QString() << u"山田\r太郎"_qs << 5 << u"山田"_qs << 2;
    // The cursor at 4 ends an insertion of CR, LF and x after the a. Nothing stands before its
    // line break, so nothing of it is kept and the cursor returns to 1.
    QTest::newRow("pasted line break first") << u"ab"_qs << u"a\r\nxb"_qs << 4 << u"ab"_qs << 1;
    // The text around the paste stays: only what came in is cut.
    QTest::newRow("pasted in the middle") << u"山太"_qs << u"山田\r\n次郎太"_qs << 6 << u"山田太"_qs << 2;
    // 田, LF and 様 replaced XX. The cut leaves 田 between the untouched 山 and 太, with the cursor
    // behind it.
    QTest::newRow("pasted over a selection") << u"山XX太"_qs << u"山田\n様太"_qs << 4 << u"山田太"_qs << 2;
    QTest::newRow("JIS form typed") << u"1"_qs << u"1\u2212"_qs << 2 << u"1\uFF0D"_qs << 2;
    QTest::newRow("JIS forms pasted") << u"a"_qs << u"\u301C\u00A0a"_qs << 2 << u"\uFF5E a"_qs << 2;
    QTest::newRow("deleted") << u"山田"_qs << u"山"_qs << 1 << u"山"_qs << 1;
    // The cursor settles what was inserted. Two characters ending at 2 means that "a" and LF came
    // in before the old "aa", which leaves "aaa" and cursor 1. Comparing the texts from the front
    // would take the first a as old and lose it.
    QTest::newRow("same characters around") << u"aa"_qs << u"a\naa"_qs << 2 << u"aaa"_qs << 1;
    // A cursor at 0 cannot be the end of the insertion, so here the unchanged a and b mark its
    // limits. The kept part also gets its code page form.
    QTest::newRow("cursor elsewhere") << u"ab"_qs << u"a\u2016\rzb"_qs << 0 << u"a\u2225b"_qs << 2;
}

void TestEntryRules::tidyEdit() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, cursor);
    QFETCH(QString, kept);
    QFETCH(int, keptCursor);
    const TidiedEdit tidied = TidyEdit(before, after, cursor);
    QCOMPARE(tidied.text, kept);
    QCOMPARE(tidied.cursor, qsizetype(keptCursor));
    QVERIFY(!HasLineBreak(tidied.text));
}

// The tests need no window, so the main function creates only a core application and runs without
// a display.
QTEST_GUILESS_MAIN(TestEntryRules)
#include "test_entryrules.moc"
