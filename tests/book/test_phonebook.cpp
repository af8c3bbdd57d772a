/*
 * Checks how the phone book keeps its entries in order of reading while they are added, changed
 * and deleted, and how its capacity limits it. Each test builds a fresh book with fill, performs
 * one kind of operation and reads the slots back through names and readings. Since fill numbers
 * the entries by their first slot, the list of names afterwards shows where each one went.
 */
#include "book/PhoneBook.h"

#include <QStringList>
#include <QTest>

namespace {

// A book whose entries are named after their readings, in the given slot order.
void fill(PhoneBook& book, int capacity, const QStringList& readings) {
    // The size is set before the entries because SetEntry needs slots to write to. Slots count
    // from 1 and the list from 0, hence i + 1.
    book.SetWhole(int16_t(capacity), int16_t(readings.size()));
    for (int i = 0; i < readings.size(); ++i) {
        // The digits in the name are repeated as the number, so a test can tell whether both still
        // belong together after entries have moved.
        book.SetEntry(i + 1, QStringLiteral("名") + QString::number(i + 1), readings[i],
                      QString::number(i + 1));
    }
}

QStringList names(const PhoneBook& book) {
    QStringList out;
    // Stops at Count, so free slots up to the capacity do not appear in the list.
    for (int i = 1; i <= book.Count(); ++i) {
        out << book.Names(i);
    }
    return out;
}

QStringList readings(const PhoneBook& book) {
    QStringList out;
    for (int i = 1; i <= book.Count(); ++i) {
        out << book.Readings(i);
    }
    return out;
}

} // namespace

// No state passes from one test to the next: every test has its own book, and a table test makes a
// new one for each row.
class TestPhoneBook : public QObject {
    Q_OBJECT
private slots:
    void insertOrdered_data();
    void insertOrdered();
    void insertIntoFullBookStoresNothing();
    void insertWithNegativeCountStartsAtSlotOne();
    void readingComparison_data();
    void readingComparison();
    void changeEntry_data();
    void changeEntry();
    void deleteChecked_data();
    void deleteChecked();
    void resizeKeepsSlots();
    void resizeToCountRefusesNextRegistration();
};

void TestPhoneBook::insertOrdered_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("namesAfter");

    QTest::newRow("empty book") << QStringList{} << "か" << QStringList{"か"} << QStringList{"新"};
    QTest::newRow("before all") << QStringList{"い", "う"} << "あ" << QStringList{"あ", "い", "う"}
                                << QStringList{"新", "名1", "名2"};
    QTest::newRow("after all") << QStringList{"あ", "い"} << "う" << QStringList{"あ", "い", "う"}
                               << QStringList{"名1", "名2", "新"};
    QTest::newRow("middle") << QStringList{"あ", "う"} << "い" << QStringList{"あ", "い", "う"}
                            << QStringList{"名1", "新", "名2"};
    // The new entry goes behind the equal ones: 名2 and 名3 both read い, so it takes slot 4 and 名4
    // moves to 5.
    QTest::newRow("after equal readings")
        << QStringList{"あ", "い", "い", "う"} << "い" << QStringList{"あ", "い", "い", "い", "う"}
        << QStringList{"名1", "名2", "名3", "新", "名4"};
    QTest::newRow("katakana equals hiragana")
        << QStringList{"あ", "イ", "う"} << "い" << QStringList{"あ", "イ", "い", "う"}
        << QStringList{"名1", "名2", "新", "名3"};
    // The place is after the last entry that does not sort later, here あ in slot 2. That う in slot
    // 1 sorts after い makes no difference, and the old entries are not sorted on the way.
    QTest::newRow("unsorted book stays as loaded")
        << QStringList{"う", "あ"} << "い" << QStringList{"う", "あ", "い"}
        << QStringList{"名1", "名2", "新"};
}

void TestPhoneBook::insertOrdered() {
    QFETCH(QStringList, before);
    QFETCH(QString, reading);
    QFETCH(QStringList, after);
    QFETCH(QStringList, namesAfter);
    PhoneBook book;
    fill(book, 10, before);
    QVERIFY(book.InsertOrdered(u"新"_qs, reading, u"0"_qs));
    // The capacity of 10 is larger than any row needs, so a refusal here cannot come from a full
    // book.
    QCOMPARE(book.Count(), int16_t(before.size() + 1));
    QCOMPARE(readings(book), after);
    QCOMPARE(names(book), namesAfter);
}

void TestPhoneBook::insertIntoFullBookStoresNothing() {
    PhoneBook book;
    fill(book, 2, {"あ", "い"});
    // The reading あ belongs between the two entries. Had anything been shifted before the refusal,
    // the names below would show it.
    QVERIFY(!book.InsertOrdered(u"新"_qs, u"あ"_qs, u"1"_qs));
    QCOMPARE(book.Count(), int16_t(2));
    QCOMPARE(names(book), (QStringList{"名1", "名2"}));
}

void TestPhoneBook::insertWithNegativeCountStartsAtSlotOne() {
    PhoneBook book;
    // A count below zero is treated as an empty book. Adding 1 to -3 would give -2, whereas the
    // count must become 1.
    book.SetWhole(5, -3);
    QVERIFY(book.InsertOrdered(u"新"_qs, u"あ"_qs, u"1"_qs));
    QCOMPARE(book.Count(), int16_t(1));
    QCOMPARE(book.Names(1), u"新"_qs);
}

void TestPhoneBook::readingComparison_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("secondGoesAfter");
    // The second reading is inserted into a book holding the first.
    QTest::newRow("voiced after plain") << "か"
                                        << "が" << true;
    // Together with the row above, this shows that voicing is compared: if か and が were equal, か
    // would go after が here as well.
    QTest::newRow("plain before voiced") << "が"
                                         << "か" << false;
    QTest::newRow("Latin case ignored") << "abc"
                                        << "ABC" << true;
    QTest::newRow("width ignored") << "ｶ"
                                   << "カ" << true;
    // らーめん is compared as らあめん. At the second character あ comes before め, so it goes in front of
    // らめん.
    QTest::newRow("long vowel reads as the vowel before it") << "らめん"
                                                             << "らーめん" << false;
    QTest::newRow("gojuon order") << "さ"
                                  << "か" << false;
    // Small and large kana differ only at the third level, which the book does not look at.
    QTest::newRow("small kana equals large") << "きや"
                                             << "きゃ" << true;
}

void TestPhoneBook::readingComparison() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, secondGoesAfter);
    PhoneBook book;
    fill(book, 3, {first});
    book.InsertOrdered(u"新"_qs, second, u"1"_qs);
    // The first entry starts in slot 1, so finding the new name in slot 2 means that it was put
    // behind. Equal readings give the same result, which is why the rows for ignored differences
    // expect true.
    QCOMPARE(book.Names(2) == u"新"_qs, secondGoesAfter);
}

void TestPhoneBook::changeEntry_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("reading");
    // The slot where the entry stands after the change, which is also what ChangeEntry must
    // return.
    QTest::addColumn<int>("slot");
    QTest::addColumn<QStringList>("namesAfter");

    // An unchanged reading can still move an entry: it goes behind the other あ, from slot 1 to 2,
    // as a newly inserted one would.
    QTest::newRow("equal readings: changed goes last")
        << QStringList{"あ", "あ", "い"} << 1 << "あ" << 2 << QStringList{"名2", "新", "名3"};
    QTest::newRow("only entry") << QStringList{"あ"} << 1 << "ん" << 1 << QStringList{"新"};
    QTest::newRow("last entry stays")
        << QStringList{"あ", "い", "う"} << 3 << "え" << 3 << QStringList{"名1", "名2", "新"};
    QTest::newRow("last entry to front")
        << QStringList{"い", "う", "え"} << 3 << "あ" << 1 << QStringList{"新", "名1", "名2"};
    QTest::newRow("first entry to end")
        << QStringList{"あ", "い", "う"} << 1 << "ん" << 3 << QStringList{"名2", "名3", "新"};
    // Only the entries between the old and the new place move: 名1 goes from slot 1 to 2, and 名3
    // stays in 3.
    QTest::newRow("middle to front") << QStringList{"い", "う", "え"} << 2 << "あ" << 1
                                     << QStringList{"新", "名1", "名3"};
}

void TestPhoneBook::changeEntry() {
    QFETCH(QStringList, before);
    QFETCH(int, k);
    QFETCH(QString, reading);
    QFETCH(int, slot);
    QFETCH(QStringList, namesAfter);
    PhoneBook book;
    fill(book, 10, before);
    QCOMPARE(book.ChangeEntry(k, u"新"_qs, reading, u"999"_qs), slot);
    QCOMPARE(book.Count(), int16_t(before.size()));
    QCOMPARE(names(book), namesAfter);
    // The reading and number are looked up in the returned slot, to show that they moved along
    // with the name.
    QCOMPARE(book.Readings(slot), reading);
    QCOMPARE(book.Numbers(slot), u"999"_qs);
}

void TestPhoneBook::deleteChecked_data() {
    QTest::addColumn<QList<bool>>("checked");
    QTest::addColumn<QStringList>("namesAfter");
    QTest::newRow("none") << QList<bool>{false, false, false, false}
                          << QStringList{"名1", "名2", "名3", "名4"};
    QTest::newRow("all") << QList<bool>{true, true, true, true} << QStringList{};
    // The flags count from 0 and the slots from 1, so flags 0 and 2 delete 名1 and 名3. The
    // remaining entries close up in their old order.
    QTest::newRow("first and third") << QList<bool>{true, false, true, false} << QStringList{"名2", "名4"};
    QTest::newRow("last") << QList<bool>{false, false, false, true} << QStringList{"名1", "名2", "名3"};
}

void TestPhoneBook::deleteChecked() {
    QFETCH(QList<bool>, checked);
    QFETCH(QStringList, namesAfter);
    PhoneBook book;
    fill(book, 10, {"あ", "い", "う", "え"});
    book.DeleteChecked(std::vector<bool>(checked.begin(), checked.end()));
    QCOMPARE(book.Count(), int16_t(namesAfter.size()));
    QCOMPARE(names(book), namesAfter);
    // Deleting frees slots but does not shrink the book.
    QCOMPARE(book.Capacity(), int16_t(10));
    for (int i = 1; i <= book.Count(); ++i) {
        // Without its first character the name is the entry's old number, for example 名4 and 4, so
        // a number left behind in its old slot would be noticed.
        QCOMPARE(book.Numbers(i), book.Names(i).mid(1));
    }
}

void TestPhoneBook::resizeKeepsSlots() {
    PhoneBook book;
    fill(book, 5, {"あ", "い"});
    book.Resize(1000);
    QCOMPARE(book.Capacity(), int16_t(1000));
    QCOMPARE(names(book), (QStringList{"名1", "名2"}));
    // The highest new slot must be readable and empty, not just counted in the capacity.
    QVERIFY(book.Names(1000).isEmpty());
    // Shrinking to exactly the number of entries is the tightest size that loses none.
    book.Resize(2);
    QCOMPARE(book.Capacity(), int16_t(2));
    QCOMPARE(names(book), (QStringList{"名1", "名2"}));
}

void TestPhoneBook::resizeToCountRefusesNextRegistration() {
    PhoneBook book;
    fill(book, 100, {"あ", "い", "う"});
    book.Resize(3);
    // え sorts after all three entries, so nothing would have to move; the refusal comes from the
    // capacity alone.
    QVERIFY(!book.InsertOrdered(u"新"_qs, u"え"_qs, u"1"_qs));
    QCOMPARE(book.Count(), int16_t(3));
}

QTEST_GUILESS_MAIN(TestPhoneBook)
#include "test_phonebook.moc"
