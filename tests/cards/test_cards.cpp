#include "book/EntryRules.h"
#include "cards/BookCards.h"
#include "cards/CardFiles.h"
#include "cards/Kana.h"
#include "cards/PhoneNumber.h"
#include "cp932/Cp932.h"
#include "storage/BookFile.h"
#include "sync/Sync.h"
#include "sync/SyncState.h"
#include "tests/support/TestFiles.h"
#include "vcard/VCard.h"

#include "book/ReadingOrder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <random>

Q_DECLARE_METATYPE(VCard::Version)

namespace {

ReadingDictionary* dictionary() {
    static const std::unique_ptr<ReadingDictionary> d = OpenReadingDictionary();
    return d.get();
}

QStringList entriesOf(const std::vector<CardEntry>& entries) {
    QStringList out;
    for (const CardEntry& e : entries) {
        out << e.name + u'|' + e.reading + u'|' + e.number;
    }
    return out;
}

QStringList entriesOf(const PhoneBook& book) {
    QStringList out;
    for (int i = 1; i <= book.Count(); ++i) {
        out << book.Names(i) + u'|' + book.Readings(i) + u'|' + book.Numbers(i);
    }
    return out;
}

QStringList notesOf(const CardImport& import) {
    static const char* const kinds[] = {"skipped",   "duplicate", "guessed", "partly",
                                        "extension", "words",     "latin",   "folded"};
    QStringList out;
    for (const CardNote& n : import.notes) {
        out << QStringLiteral("%1 %2 %3: %4")
                   .arg(QLatin1String(kinds[n.kind]))
                   .arg(n.card)
                   .arg(n.name, n.text);
    }
    return out;
}

void fill(PhoneBook& book, const QStringList& entries, int capacity = 100) {
    book.SetWhole(int16_t(capacity), 0);
    for (const QString& e : entries) {
        const QStringList f = e.split(u'|');
        book.InsertOrdered(f[0], f[1], f[2]);
    }
}

QByteArray manyCards(int n) {
    QByteArray vcf;
    for (int i = 0; i < n; ++i) {
        vcf += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + QStringLiteral("名前%1").arg(i).toUtf8() +
               "\r\nX-PHONETIC-LAST-NAME:" + QStringLiteral("なまえ").toUtf8() + "\r\nTEL:03-0000-" +
               QByteArray::number(i).rightJustified(4, '0') + "\r\nEND:VCARD\r\n";
    }
    return vcf;
}

// A 3.0 card with a name, a reading and a number, and lines before its end.
QByteArray card30(const QByteArray& name, const QByteArray& number, const QByteArray& lines = {}) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\nSORT-STRING:\xE3\x81\x82\r\n" + lines +
           "TEL:" + number + "\r\nEND:VCARD\r\n";
}

} // namespace

class TestVCard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void importFixtures_data();
    void importFixtures();
    void unreadCardsAsked();
    void addEntriesAsOneAtATime_data();
    void addEntriesAsOneAtATime();
    void numbers_data();
    void numbers();
    void numbersOfCards_data();
    void numbersOfCards();
    void readings_data();
    void readings();
    void readerShapes_data();
    void readerShapes();
    void charsetPerCard_data();
    void charsetPerCard();
    void cardLimits_data();
    void cardLimits();
    void repeatsSummedUp();
    void wordsAndTelexes();
    void writerFoldWidth();
    void roundTrip_data();
    void roundTrip();
    void exportMergesPeople_data();
    void exportMergesPeople();
    void exportSplitsReadings_data();
    void exportSplitsReadings();
    void intoExistingBookSkipsDuplicates();
    void moreThan1000WritesNothing_data();
    void moreThan1000WritesNothing();
    void filesReplaceSafely();
    void exportFollowsTheSyncState();
};

void TestVCard::initTestCase() {
    QVERIFY2(dictionary(), "the MeCab dictionary (mecab-ipadic-utf8) is not installed");
}

void TestVCard::importFixtures_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<int>("lost"); // cards or numbers with a number left out
    QTest::newRow("3.0 from a smartphone, several numbers")
        << "smartphone30.vcf"
        << QStringList{u"山田 太郎（携帯）|やまだたろう|090-1234-5678"_qs,
                       u"山田 太郎（自宅）|やまだたろう|03-1234-5678"_qs,
                       u"山田 太郎（勤務先）|やまだたろう|03-9876-5432"_qs,
                       u"佐藤 花子|さとうはなこ|080-1111-2222"_qs}
        << QStringList{} << 0;
    QTest::newRow("2.1 Shift_JIS quoted-printable, half-width readings, a card without a number")
        << "phone21_sjis.vcf"
        << QStringList{u"髙橋 一郎（携帯）|たかはしいちろう|090-1234-5678"_qs,
                       u"髙橋 一郎（自宅）|たかはしいちろう|03-1234-5678"_qs,
                       u"渡辺 直美|わたなべなおみ|03-5555-0000"_qs}
        << QStringList{u"skipped 3 番号 なし: 電話番号がありません"_qs} << 0;
    QTest::newRow("4.0 with SORT-AS and a tel: address")
        << "sortas40.vcf" << QStringList{u"鈴木 一朗|すずきいちろう|090-2222-3333"_qs} << QStringList{} << 0;
    QTest::newRow("folded lines, SORT-STRING, no reading, names outside code page 932, too long")
        << "folded30.vcf"
        << QStringList{u"株式会社ペルノバ商事 東京本社 受付|かぶしきがいしゃぺるのばしょうじとうきょうほんしゃうけつけ|03-0000-1111"_qs,
                       u"中村 健|なかむらけん|070-3333-4444"_qs}
        << QStringList{u"guessed 2 中村 健: なかむらけん"_qs,
                       u"skipped 3 김철수: 名前の「김」（U+AE40）はデーターファイルで使えない文字です"_qs,
                       u"skipped 4 "_qs + QString(70, u'あ') + u": 名前が64文字を超えています（70文字）"_qs,
                       u"skipped 5 Letters In Number: 電話番号「0120-ABC-DEF」に使えない文字があります"_qs}
        << 3;
    // The shapes of real exports.
    QTest::newRow("2.1: a digit and the vu row in readings")
        << "shape_digit21.vcf"
        << QStringList{u"アンドウロイド3|あんどうろいどさん|090-1000-0003"_qs,
                       u"山田 一郎|やまだいちろう|090-1000-0001"_qs,
                       u"ヴォルフ ｳﾞｪﾙﾅｰ|ぼるふべるなー|03-1000-0002"_qs}
        << QStringList{u"partly 1 アンドウロイド3: あんどうろいどさん"_qs} << 0;
    QTest::newRow("2.1 without CHARSET, half-width reading valid as UTF-8")
        << "shape_nocharset21.vcf" << QStringList{u"中 美紀|なかみき|090-2000-0001"_qs} << QStringList{} << 0;
    QTest::newRow("+81 with the trunk 0, extensions, FAX")
        << "shape_numbers30.vcf"
        << QStringList{u"佐藤 花子（携帯）|さとうはなこ|090-1111-2222"_qs,
                       u"佐藤 花子（勤務先）|さとうはなこ|03-1234-5678"_qs,
                       u"佐藤 花子（自宅）|さとうはなこ|045-555-6666"_qs,
                       u"鈴木 次郎（勤務先 内線5555）|すずきじろう|03-1234-5678"_qs,
                       u"鈴木 次郎（FAX）|すずきじろう|03-1234-5679"_qs,
                       u"高田 三郎（内線102）|たかださぶろう|03-9876-5432"_qs}
        << QStringList{u"extension 2 鈴木 次郎: 「03-1234-5678 x5555」の内線5555は名前の（勤務先 内線5555）に入れました"_qs,
                       u"extension 3 高田 三郎: 「tel:+81-3-9876-5432;ext=102」の内線102は名前の（内線102）に入れました"_qs,
                       u"guessed 3 高田 三郎: たかださぶろう"_qs}
        << 0;
    QTest::newRow("ORG only, FN in another order, a display name, JIS forms, names with signs")
        << "shape_names30.vcf"
        << QStringList{u"株式会社ペルノバ|かぶしきがいしゃぺるのば|03-3000-0001"_qs,
                       u"管理３ 太郎３|かんりたろう|090-3000-0002"_qs,
                       u"お母さん|やまだはなこ|090-3000-0003"_qs,
                       u"ペルノバ～商事 東京|ぺるのばしょうじ|03-3000-0004"_qs,
                       u"NTTドコモ|えぬてぃーてぃーどこも|0120-800-000"_qs,
                       u"山田(会社)|やまだかいしゃ|03-3000-0005"_qs,
                       u"佐藤 2|さとうに|03-3000-0006"_qs,
                       u"すゞき|すずき|03-3000-0007"_qs}
        << QStringList{u"guessed 1 株式会社ペルノバ: かぶしきがいしゃぺるのば"_qs,
                       u"guessed 5 NTTドコモ: えぬてぃーてぃーどこも"_qs,
                       u"guessed 6 山田(会社): やまだかいしゃ"_qs, u"guessed 7 佐藤 2: さとうに"_qs,
                       u"guessed 8 すゞき: すずき"_qs}
        << 0;
    QTest::newRow("Latin names, a card without a number, one without a name")
        << "shape_latin30.vcf" << QStringList{u"John Smith|じょんすみす|010-1-555-123-4567"_qs}
        << QStringList{u"latin 1 John Smith: じょんすみす"_qs, u"skipped 2 Ann Lee: 電話番号がありません"_qs,
                       u"skipped 3 : 名前がありません"_qs}
        << 1;
}

void TestVCard::importFixtures() {
    QFETCH(QString, file);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, notes);
    QFETCH(int, lost);
    const QByteArray vcf = ReadTestFile(QStringLiteral(TEST_DATA "vcard/") + file);
    QVERIFY(!vcf.isEmpty());
    const CardImport import = ImportCards(vcf, nullptr, dictionary());
    QCOMPARE(entriesOf(import.entries), entries);
    QStringList sortedNotes = notesOf(import);
    std::stable_sort(sortedNotes.begin(), sortedNotes.end(), [](const QString& a, const QString& b) {
        return a.section(u' ', 1, 1).toInt() < b.section(u' ', 1, 1).toInt();
    });
    QCOMPARE(sortedNotes, notes);
    QCOMPARE(import.lost, lost);

    // Every entry is one the book's fields accept, and the file the main program loads.
    PhoneBook book;
    QVERIFY(AddEntries(book, import.entries));
    QCOMPARE(book.Capacity(), int16_t(100));
    for (int i = 1; i <= book.Count(); ++i) {
        QVERIFY(ReadingIsValid(book.Readings(i)));
        QVERIFY(ImportedNameIsValid(book.Names(i)));
        QCOMPARE(Cp932::Decode(Cp932::Encode(book.Names(i))), book.Names(i));
        QVERIFY(book.Names(i).size() <= 64 && book.Readings(i).size() <= 64 && book.Numbers(i).size() <= 32);
        for (const QChar c : book.Numbers(i)) {
            QVERIFY(c == u'-' || (c >= u'0' && c <= u'9'));
        }
    }
    PhoneBook loaded;
    QCOMPARE(ReadBook(BookBytes(book), loaded).outcome, LoadOutcome::Loaded);
    QCOMPARE(entriesOf(loaded), entriesOf(book));
}

// The window's question: the readings typed are used, a row left empty leaves its card out, and
// a cancel takes nothing.
void TestVCard::unreadCardsAsked() {
    const QByteArray vcf =
        ReadTestFile(QStringLiteral(TEST_DATA "vcard/shape_latin30.vcf")) +
        card30("Bob Brown", "090-5000-0001") +
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Carol\r\nTEL:1\r\nTEL;TYPE=FAX:2\r\nEND:VCARD\r\n" +
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\r\nTEL:3\r\nEND:VCARD\r\n"; // Иван
    std::vector<UnreadCard> asked;
    const CardImport typed =
        ImportCards(vcf, nullptr, dictionary(), {}, [&asked](std::vector<UnreadCard>& unread) {
            asked = unread;
            unread[0].reading = u"スミス ジョン"_qs; // typed as katakana with a space
            unread[2].reading = u"イヴァン"_qs;
            return true;
        });
    QCOMPARE(asked.size(), size_t(3));
    // The Latin names, their guesses filled in for checking, and the card without a reading.
    QCOMPARE(asked[0].card, 1);
    QCOMPARE(asked[0].name, u"John Smith"_qs); // FN's order
    QVERIFY(asked[0].latin);
    QCOMPARE(asked[0].reading, u"じょんすみす"_qs);
    QCOMPARE(asked[1].card, 5);
    QVERIFY(asked[1].latin);
    QCOMPARE(asked[1].reading, asked[1].guess);
    QCOMPARE(entriesOf(asked[1].entries), (QStringList{u"Carol||1"_qs, u"Carol（FAX）||2"_qs}));
    QCOMPARE(asked[2].card, 6);
    QVERIFY(!asked[2].latin);
    QVERIFY(asked[2].reading.isEmpty());
    const QString carol = asked[1].guess;
    QVERIFY(carol.startsWith(u'か'));
    QCOMPARE(entriesOf(typed.entries),
             (QStringList{u"Bob Brown|あ|090-5000-0001"_qs, u"John Smith|すみすじょん|010-1-555-123-4567"_qs,
                          u"Carol|"_qs + carol + u"|1"_qs, u"Carol（FAX）|"_qs + carol + u"|2"_qs,
                          u"Иван|いばん|3"_qs}));
    QCOMPARE(typed.sources.typed, 2);
    QCOMPARE(typed.sources.latin, 1);
    QVERIFY(notesOf(typed).contains(u"latin 5 Carol: "_qs + carol));
    QCOMPARE(typed.lost, 1); // the card without a name

    const CardImport leftOut =
        ImportCards(vcf, nullptr, dictionary(), {}, [](std::vector<UnreadCard>& unread) {
            unread[0].reading.clear();
            return true;
        });
    QCOMPARE(entriesOf(leftOut.entries),
             (QStringList{u"Bob Brown|あ|090-5000-0001"_qs, u"Carol|"_qs + carol + u"|1"_qs,
                          u"Carol（FAX）|"_qs + carol + u"|2"_qs}));
    QVERIFY(notesOf(leftOut).contains(
        u"skipped 1 John Smith: ふりがなが入力されなかったので取り込みませんでした"_qs));
    QVERIFY(
        notesOf(leftOut).contains(u"skipped 6 Иван: ふりがなが入力されなかったので取り込みませんでした"_qs));
    QCOMPARE(leftOut.lost, 3);

    // Without a window the Latin guesses are taken, and listed.
    const CardImport unasked = ImportCards(vcf, nullptr, dictionary());
    QCOMPARE(unasked.sources.latin, 2);
    QVERIFY(notesOf(unasked).contains(u"latin 1 John Smith: じょんすみす"_qs));

    QTemporaryDir dir;
    WriteTestFile(dir.filePath(u"in.vcf"_qs), vcf);
    const CardFileResult cancelled =
        ImportFile(dir.filePath(u"in.vcf"_qs), QString(), dir.filePath(u"out.dat"_qs), dictionary(), {},
                   [](std::vector<UnreadCard>&) { return false; });
    QVERIFY(!cancelled.ok && cancelled.cancelled);
    QVERIFY(!QFile::exists(dir.filePath(u"out.dat"_qs)));
}

// One stable sort and a merge give the book that inserting the entries one at a time gives, into
// a sorted book and into one loaded out of order.
void TestVCard::addEntriesAsOneAtATime_data() {
    QTest::addColumn<QStringList>("book");
    QTest::addColumn<bool>("sorted");
    QTest::newRow("empty") << QStringList{} << true;
    QTest::newRow("sorted") << QStringList{u"あ"_qs, u"か"_qs, u"か"_qs, u"さ"_qs, u"な"_qs} << true;
    QTest::newRow("unsorted") << QStringList{u"な"_qs, u"あ"_qs, u"さ"_qs, u"か"_qs,
                                             u"か"_qs, u"ん"_qs, u"い"_qs}
                              << false;
}

void TestVCard::addEntriesAsOneAtATime() {
    QFETCH(QStringList, book);
    QFETCH(bool, sorted);
    PhoneBook one;
    PhoneBook merged;
    for (PhoneBook* b : {&one, &merged}) {
        b->SetWhole(200, int16_t(book.size()));
        for (int i = 0; i < book.size(); ++i) {
            b->SetEntry(i + 1, QStringLiteral("old%1").arg(i), book[i], QString::number(i));
        }
    }
    const QString kana = u"あいうかきさしなにんアカ"_qs;
    std::vector<CardEntry> entries;
    std::mt19937 rng(7);
    for (int i = 0; i < 60; ++i) {
        entries.push_back({QStringLiteral("new%1").arg(i),
                           QString(kana[rng() % kana.size()]) + kana[rng() % 3], QString::number(i)});
    }
    for (const CardEntry& e : entries) {
        QVERIFY(one.InsertOrdered(e.name, e.reading, e.number));
    }
    QVERIFY(AddEntries(merged, entries));
    QCOMPARE(entriesOf(merged), entriesOf(one));
    QCOMPARE(merged.Capacity(), one.Capacity());
    if (sorted) {
        for (int i = 2; i <= merged.Count(); ++i) {
            QVERIFY(!ReadingOrder().Less(merged.Readings(i), merged.Readings(i - 1)));
        }
    }
}

// Each number as it is dialled from Japan; the same strings on Windows.
void TestVCard::numbers_data() {
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("number"); // empty: not a number the book takes
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("words");
    const struct {
        const char* row;
        QString written, number, extension;
        QStringList words = {};
    } rows[] = {
        {"as the book has it", u"03-1234-5678"_qs, u"03-1234-5678"_qs, {}},
        {"digits only, national format", u"09012345678"_qs, u"090-1234-5678"_qs, {}},
        {"freephone digits only", u"0120800000"_qs, u"0120-800-000"_qs, {}},
        {"the user's grouping kept", u"0312-34-5678"_qs, u"0312-34-5678"_qs, {}},
        {"+81 with spaces", u"+81 90 1234 5678"_qs, u"090-1234-5678"_qs, {}},
        {"+81 with hyphens", u"+81-3-1234-5678"_qs, u"03-1234-5678"_qs, {}},
        {"+81 without separator", u"+81312345678"_qs, u"03-1234-5678"_qs, {}},
        {"+81 (0)", u"+81 (0)3 1234 5678"_qs, u"03-1234-5678"_qs, {}},
        {"+81 and the trunk 0", u"+81-090-1111-2222"_qs, u"090-1111-2222"_qs, {}},
        {"+81 and the trunk 0 without separator", u"+810312345678"_qs, u"03-1234-5678"_qs, {}},
        {"+81(0) without spaces", u"+81(0)312345678"_qs, u"03-1234-5678"_qs, {}},
        {"not valid: as written", u"18403-1234-5678"_qs, u"18403-1234-5678"_qs, {}},
        {"not valid, +81", u"+81 3 1234"_qs, u"03-1234"_qs, {}},
        {"US", u"+1 650 253 0000"_qs, u"010-1-650-253-0000"_qs, {}},
        {"US, not valid: as written", u"+1 555 123 4567"_qs, u"010-1-555-123-4567"_qs, {}},
        {"UK mobile drops the trunk 0", u"+44 07400 123456"_qs, u"010-44-7400-123456"_qs, {}},
        {"UK London", u"+44 (0)20 7946 0000"_qs, u"010-44-20-7946-0000"_qs, {}},
        {"UK London, the trunk 0 written", u"+44 020 7946 0000"_qs, u"010-44-20-7946-0000"_qs, {}},
        {"UK, not valid, still without the trunk 0", u"+44 07700 900000"_qs, u"010-44-7700-900000"_qs, {}},
        {"Germany drops the trunk 0", u"+49 (0611) 123456"_qs, u"010-49-611-123456"_qs, {}},
        {"Italy keeps its 0", u"+39 06 1234 5678"_qs, u"010-39-06-1234-5678"_qs, {}},
        {"Russia drops 8", u"+7 8 495 123-45-67"_qs, u"010-7-495-123-45-67"_qs, {}},
        {"Hungary drops 06", u"+36 06 1 234 5678"_qs, u"010-36-1-234-5678"_qs, {}},
        {"France", u"+33 1 23 45 67 89"_qs, u"010-33-1-23-45-67-89"_qs, {}},
        {"Korea", u"+82 2 312 3456"_qs, u"010-82-2-312-3456"_qs, {}},
        {"China", u"+86 10 1234 5678"_qs, u"010-86-10-1234-5678"_qs, {}},
        {"dialled with 010 already", u"010 44 20 7946 0000"_qs, u"010-44-20-7946-0000"_qs, {}},
        {"+82", u"+82 10-1234-5678"_qs, u"010-82-10-1234-5678"_qs, {}},
        {"+82 and the trunk 0", u"+82 010-1234-5678"_qs, u"010-82-10-1234-5678"_qs, {}},
        {"+82 (0)", u"+82 (0)2 123 4567"_qs, u"010-82-2-123-4567"_qs, {}},
        {"+82 and the trunk 0 without separator", u"+82010123456"_qs, u"010-82-10123456"_qs, {}},
        {"+86", u"+86 138 0013 8000"_qs, u"010-86-138-0013-8000"_qs, {}},
        {"+86 and the trunk 0", u"+86 010 6552 9988"_qs, u"010-86-10-6552-9988"_qs, {}},
        {"parentheses", u"(03) 1234-5678"_qs, u"03-1234-5678"_qs, {}},
        {"area code in parentheses", u"03(1234)5678"_qs, u"03-1234-5678"_qs, {}},
        {"dots", u"090.1234.5678"_qs, u"090-1234-5678"_qs, {}},
        {"runs of separators", u" 03 - 1234 -- 5678 "_qs, u"03-1234-5678"_qs, {}},
        {"full-width digits", u"０３－１２３４－５６７８"_qs, u"03-1234-5678"_qs, {}},
        {"tel: address with an extension", u"tel:+81-90-2222-3333;ext=12"_qs, u"090-2222-3333"_qs, u"12"_qs},
        {"tel: address with a context",
         u"tel:0312345678;phone-context=example.com"_qs,
         u"03-1234-5678"_qs,
         {}},
        {"x", u"03-1234-5678 x5555"_qs, u"03-1234-5678"_qs, u"5555"_qs},
        {"ext.", u"03-1234-5678 ext. 12"_qs, u"03-1234-5678"_qs, u"12"_qs},
        {"pause", u"0312345678,,102"_qs, u"03-1234-5678"_qs, u"102"_qs},
        {"wait", u"0312345678w9#"_qs, u"03-1234-5678"_qs, u"9#"_qs},
        {"upper-case pause", u"0312345678P102"_qs, u"03-1234-5678"_qs, u"102"_qs},
        {"semicolon", u"0312345678;7"_qs, u"03-1234-5678"_qs, u"7"_qs},
        {"a word after", u"163 296 0000 (US)"_qs, u"163-296-0000"_qs, {}, {u"(US)"_qs}},
        {"a word with a digit after",
         u"+1 650 253 0000 Nickname4"_qs,
         u"010-1-650-253-0000"_qs,
         {},
         {u"Nickname4"_qs}},
        {"words before, an extension after",
         u"Office main: 03-1234-5678 x12"_qs,
         u"03-1234-5678"_qs,
         u"12"_qs,
         {u"Office"_qs, u"main:"_qs}},
        {"a Japanese word", u"会社 03-1234-5678"_qs, u"03-1234-5678"_qs, {}, {u"会社"_qs}},
        {"upper-case wait", u"0312345678W9#"_qs, u"03-1234-5678"_qs, u"9#"_qs},
        {"letters", u"0120-ABC-DEF"_qs, {}, {}},
        {"a word among the digits", u"03 home 1234"_qs, {}, {}},
        {"only words", u"Nickname4"_qs, {}, {}},
        {"letters after x", u"03-1234-5678 x abc"_qs, {}, {}},
        {"hash", u"#9110"_qs, {}, {}},
        {"no digit", u"( - )"_qs, {}, {}},
        {"a plus inside", u"03+1234"_qs, {}, {}},
    };
    for (const auto& r : rows) {
        QTest::newRow(r.row) << r.written << r.number << r.extension << r.words;
    }
}

void TestVCard::numbers() {
    QFETCH(QString, written);
    QFETCH(QString, number);
    QFETCH(QString, extension);
    QFETCH(QStringList, words);
    const std::optional<BookPhone> phone = BookNumber(written);
    QCOMPARE(phone ? phone->number : QString(), number);
    QCOMPARE(phone ? phone->extension : QString(), extension);
    QCOMPARE(phone ? phone->words : QStringList(), words);
    if (phone) {
        QVERIFY(NumberIsValid(phone->number));
    }
}

// The entries a card gives, for the import and the sync alike.
void TestVCard::numbersOfCards_data() {
    QTest::addColumn<QByteArray>("tel");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("only number a FAX")
        << QByteArray("TEL;TYPE=FAX:03-1234-5679") << QStringList{u"山田（FAX）|あ|03-1234-5679"_qs};
    QTest::newRow("only number a FAX, as 2.1 writes it")
        << QByteArray("TEL;WORK;FAX:03-1234-5679") << QStringList{u"山田（FAX）|あ|03-1234-5679"_qs};
    QTest::newRow("upper-case pause")
        << QByteArray("TEL;TYPE=WORK:03-1234-5678P102") << QStringList{u"山田（内線102）|あ|03-1234-5678"_qs};
    QTest::newRow("upper-case wait") << QByteArray("TEL:0312345678W9")
                                     << QStringList{u"山田（内線9）|あ|03-1234-5678"_qs};
    QTest::newRow("+82") << QByteArray("TEL;TYPE=CELL:+82 10-1234-5678")
                         << QStringList{u"山田|あ|010-82-10-1234-5678"_qs};
    QTest::newRow("+86") << QByteArray("TEL;TYPE=CELL:+86 138 0013 8000")
                         << QStringList{u"山田|あ|010-86-138-0013-8000"_qs};
}

void TestVCard::numbersOfCards() {
    QFETCH(QByteArray, tel);
    QFETCH(QStringList, entries);
    const QByteArray card =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:山田\r\nSORT-STRING:\xE3\x81\x82\r\n" + tel + "\r\nEND:VCARD\r\n";
    QCOMPARE(entriesOf(ImportCards(card, nullptr, nullptr).entries), entries);
    const SyncCardEntries synced = CardEntriesForSync(card, nullptr);
    QVERIFY(synced.counted);
    QCOMPARE(entriesOf(synced.entries), entries);
}

void TestVCard::readings_data() {
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<bool>("valid");
    QTest::newRow("katakana") << u"ヤマダ タロウ"_qs << u"やまだたろう"_qs << true;
    QTest::newRow("half-width, voiced") << u"ﾔﾏﾀﾞ ﾀﾛｳ"_qs << u"やまだたろう"_qs << true;
    QTest::newRow("half-width, semi-voiced, small, long vowel") << u"ﾎﾟｯﾌﾟｰ"_qs << u"ぽっぷー"_qs << true;
    QTest::newRow("ideographic space") << u"さとう　はなこ"_qs << u"さとうはなこ"_qs << true;
    QTest::newRow("middle dot") << u"ジョン・スミス"_qs << u"じょんすみす"_qs << true;
    QTest::newRow("the vu row as the ba row")
        << u"ヴァヴィヴヴェヴォｳﾞｧゔぉ"_qs << u"ばびぶべぼばぼ"_qs << true;
    QTest::newRow("wa with voicing marks") << u"ヷヸヹヺ"_qs << u"ばびべぼ"_qs << true;
    QTest::newRow("small ka and ke") << u"ヵヶ"_qs << u"かけ"_qs << true;
    QTest::newRow("iteration marks") << u"すゞきさゝやまヽヾ"_qs << u"すずきささやままま"_qs << true;
    QTest::newRow("katakana iteration marks") << u"ミスヾ"_qs << u"みすず"_qs << true;
    QTest::newRow("a digit stays for the dictionary") << u"ｱﾝﾄﾞｳﾛｲﾄﾞ3"_qs << u"あんどうろいど3"_qs << false;
    QTest::newRow("latin") << u"yamada"_qs << u"yamada"_qs << false;
    QTest::newRow("empty") << QString() << QString() << false;
}

void TestVCard::readings() {
    QFETCH(QString, written);
    QFETCH(QString, reading);
    QFETCH(bool, valid);
    const QString r = Kana::BookReading(written);
    QCOMPARE(r, reading);
    QCOMPARE(ReadingIsValid(r), valid);
    if (valid) {
        // The half-width form of Japanese phones reads back the same.
        QCOMPARE(Kana::BookReading(Kana::HalfwidthKatakana(r)), r);
    }
}

void TestVCard::readerShapes_data() {
    QTest::addColumn<QByteArray>("vcf");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("LF line ends, lower-case names, a byte-order mark")
        << QByteArray("\xEF\xBB\xBF"
                      "begin:vcard\nversion:3.0\nfn:A\nx-phonetic-last-name:\xE3\x81\x82\ntel:1\nend:vcard\n")
        << QStringList{u"A|あ|1"_qs};
    QTest::newRow("lone CR line ends, no END")
        << QByteArray("BEGIN:VCARD\rVERSION:3.0\rFN:B\rSORT-STRING:\xE3\x81\x84\rTEL:2\r")
        << QStringList{u"B|い|2"_qs};
    QTest::newRow("escapes in 3.0") << QByteArray(
                                           "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:C\\, D\\; "
                                           "E\\\\\r\nSORT-STRING:\xE3\x81\x86\r\nTEL:3\r\nEND:VCARD\r\n")
                                    << QStringList{u"C, D; E\\|う|3"_qs};
    QTest::newRow("Shift_JIS without CHARSET, a trail byte 0x5C")
        << (QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN:") + Cp932::Encode(u"表;ソ") +
            "\r\nSOUND;X-IRMC-N:" + Cp932::Encode(u"ﾋｮｳ;ｿ") + "\r\nTEL:4\r\nEND:VCARD\r\n")
        << QStringList{u"表 ソ|ひょうそ|4"_qs};
    QTest::newRow("nested card and a photo are passed over")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nFN:E\r\nAGENT:\r\nBEGIN:VCARD\r\nFN:Inner\r\nTEL:"
                      "9\r\nEND:VCARD\r\n"
                      "PHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQ\r\n "
                      "AAAA\r\n\r\nSORT-STRING:\xE3\x81\x88\r\nTEL:5\r\n"
                      "END:VCARD\r\n")
        << QStringList{u"E|え|5"_qs};
    // Characters that the encoder would drop without a word are left out, and named in the report.
    QTest::newRow("zero-width no-break space in a name")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\xEF\xBB\xBF "
                      "B\r\nSORT-STRING:\xE3\x81\x82\r\nTEL:6\r\nEND:VCARD\r\n")
        << QStringList{u"A B|あ|6"_qs};
    QTest::newRow("variation selector in a name")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xE8\x91\x9B\xF3\xA0\x84\x80\r\nSORT-STRING:"
                      "\xE3\x81\x82\r\nTEL:7\r\nEND:VCARD\r\n")
        << QStringList{u"葛|あ|7"_qs};
    QTest::newRow("text outside cards") << QByteArray("FN:X\r\nTEL:1\r\n") << QStringList{};
    QTest::newRow("lower-case hex in quoted-printable")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=e5=b1=b1=e7="
                      "94=b0\r\n"
                      "SORT-STRING:\xE3\x81\x82\r\nTEL:8\r\nEND:VCARD\r\n")
        << QStringList{u"山田|あ|8"_qs};
    QTest::newRow("2.1 folded before a space, which stays")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Taro\r\n "
                      "Yamada\r\nSORT-STRING:\xE3\x81\x82\r\nTEL:9\r\nEND:VCARD\r\n")
        << QStringList{u"Taro Yamada|あ|9"_qs};
    QTest::newRow("3.0 folded: the inserted blank goes")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Taro\r\n "
                      "Yamada\r\nSORT-STRING:\xE3\x81\x82\r\nTEL:9\r\nEND:VCARD\r\n")
        << QStringList{u"TaroYamada|あ|9"_qs};
}

// A 2.1 card without CHARSET is Shift_JIS unless every 8-bit value of it is valid UTF-8. The
// half-width ﾅｶ;ﾐｷ happens to be valid UTF-8 (C5 B6 3B D0 B7) and must still read as the card's
// Shift_JIS, beside other Shift_JIS or alone, where its reading tells. No dictionary: a reading lost to a
// wrong decoding cannot be guessed back.
void TestVCard::charsetPerCard_data() {
    QTest::addColumn<QByteArray>("vcf");
    QTest::addColumn<QStringList>("entries");
    const QByteArray sound = "SOUND;X-IRMC-N:" + Cp932::Encode(u"ﾅｶ;ﾐｷ;;;") + "\r\n";
    QTest::newRow("beside a Shift_JIS name")
        << ("BEGIN:VCARD\r\nVERSION:2.1\r\nN:" + Cp932::Encode(u"中;美紀;;;") + "\r\n" + sound +
            "TEL:1\r\nEND:VCARD\r\n")
        << QStringList{u"中 美紀|なかみき|1"_qs};
    QTest::newRow("beside a Shift_JIS value the entry does not use, quoted-printable")
        << ("BEGIN:VCARD\r\nVERSION:2.1\r\nN:" + Cp932::Encode(u"ﾅｶ;ﾐｷ;;;") + "\r\n" + sound +
            "ADR;HOME;ENCODING=QUOTED-PRINTABLE:;;=93=8C=8B=9E;;;;\r\nTEL:2\r\nEND:VCARD\r\n")
        << QStringList{u"ﾅｶ ﾐｷ|なかみき|2"_qs};
    QTest::newRow("every 8-bit value valid UTF-8")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN:\xE4\xB8\xAD;\xE7\xBE\x8E\xE7\xB4\x80;;;\r\n"
                      "SOUND;X-IRMC-N:\xEF\xBE\x85\xEF\xBD\xB6;\xEF\xBE\x90\xEF\xBD\xB7;;;\r\nTEL:3\r\n"
                      "END:VCARD\r\n")
        << QStringList{u"中 美紀|なかみき|3"_qs};
    QTest::newRow("all of it valid UTF-8 by chance, a reading settles it")
        << ("BEGIN:VCARD\r\nVERSION:2.1\r\nN:" + Cp932::Encode(u"ﾅｶ;ﾐｷ;;;") + "\r\n" + sound +
            "TEL:6\r\nEND:VCARD\r\n")
        << QStringList{u"ﾅｶ ﾐｷ|なかみき|6"_qs};
    QTest::newRow("Cyrillic in UTF-8, also kana as Shift_JIS, stays UTF-8")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN:\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD;;;;\r\n"
                      "SORT-STRING:\xE3\x81\x84\r\nTEL:7\r\nEND:VCARD\r\n")
        << QStringList{u"Иван|い|7"_qs};
    QTest::newRow("decided afresh for the next card")
        << ("BEGIN:VCARD\r\nVERSION:2.1\r\nN:" + Cp932::Encode(u"中;美紀;;;") + "\r\n" + sound +
            "TEL:4\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nN:\xE4\xB8\xAD;;;;\r\n"
            "SOUND;X-IRMC-N:\xEF\xBE\x85\xEF\xBD\xB6;;;;\r\nTEL:5\r\nEND:VCARD\r\n")
        << QStringList{u"中 美紀|なかみき|4"_qs, u"中|なか|5"_qs};
}

void TestVCard::charsetPerCard() {
    QFETCH(QByteArray, vcf);
    QFETCH(QStringList, entries);
    const CardImport import = ImportCards(vcf, nullptr, nullptr);
    QCOMPARE(notesOf(import), QStringList{});
    QCOMPARE(entriesOf(import.entries), entries);
}

// A card past a limit is left out whole and said so; the next card is read as usual. Photos
// and values the entries do not use cost no limit.
void TestVCard::cardLimits_data() {
    QTest::addColumn<QByteArray>("vcf");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("notes");
    const QByteArray next = card30("Next", "9");
    const QString nextEntry = u"Next|あ|9"_qs;
    // VERSION, FN, SORT-STRING and TEL are four of the card's lines.
    QTest::newRow("1000 lines") << card30("A", "1", QByteArray("X-A:1\r\n").repeated(996)) + next
                                << QStringList{u"A|あ|1"_qs, nextEntry} << QStringList{};
    QTest::newRow("1001 lines") << card30("A", "1", QByteArray("X-A:1\r\n").repeated(997)) + next
                                << QStringList{nextEntry}
                                << QStringList{u"skipped 1 A: カードの行が1000行を超えています"_qs};
    const auto withParams = [](int n) {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:B\r\nSORT-STRING:\xE3\x81\x82\r\nTEL" +
               QByteArray(";X=1").repeated(n) + ":1\r\nEND:VCARD\r\n";
    };
    QTest::newRow("50 parameters") << withParams(50) + next << QStringList{u"B|あ|1"_qs, nextEntry}
                                   << QStringList{};
    QTest::newRow("51 parameters") << withParams(51) + next << QStringList{nextEntry}
                                   << QStringList{
                                          u"skipped 1 B: 「TEL」のパラメーターが50個を超えています"_qs};
    QTest::newRow("a name of 4096 bytes, folded")
        << card30(QByteArray(4000, 'c') + "\r\n " + QByteArray(96, 'c'), "1") + next << QStringList{nextEntry}
        << QStringList{u"skipped 1 "_qs + QString(4096, u'c') +
                       u": 名前が64文字を超えています（4096文字）"_qs};
    QTest::newRow("a name of 4097 bytes, folded")
        << card30(QByteArray(4000, 'c') + "\r\n " + QByteArray(97, 'c'), "1") + next << QStringList{nextEntry}
        << QStringList{u"skipped 1 : 「FN」が4096バイトを超えています"_qs};
    QTest::newRow("a head of 4097 bytes")
        << card30("D", "1", "X-A;X=" + QByteArray(4093, 'd') + ":1\r\n") + next << QStringList{nextEntry}
        << QStringList{u"skipped 1 D: 「X-A」が4096バイトを超えています"_qs};
    QByteArray photo = "PHOTO;ENCODING=BASE64;TYPE=JPEG:";
    for (int i = 0; i < 20000; ++i) {
        photo += "\r\n " + QByteArray(72, 'A');
    }
    QTest::newRow("a photo of 1.4 MB and a note of 100 KB")
        << card30("E", "1", photo + "\r\n\r\nNOTE:" + QByteArray(100000, 'n') + "\r\n") + next
        << QStringList{u"E|あ|1"_qs, nextEntry} << QStringList{};
}

void TestVCard::cardLimits() {
    QFETCH(QByteArray, vcf);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, notes);
    const CardImport import = ImportCards(vcf, nullptr, nullptr);
    QCOMPARE(entriesOf(import.entries), entries);
    QCOMPARE(notesOf(import), notes);
}

// Thousands of cards refused for one reason list the first few and count the rest; entries past
// the book's 1000 are only counted, and the import writes nothing.
void TestVCard::repeatsSummedUp() {
    QByteArray vcf;
    for (int i = 1; i <= 2000; ++i) {
        vcf += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:N" + QByteArray::number(i) + "\r\nEND:VCARD\r\n";
    }
    vcf += manyCards(1001) + manyCards(3);
    const CardImport import = ImportCards(vcf, nullptr, nullptr);
    QCOMPARE(import.cards, 3004);
    QCOMPARE(import.entryCount, 1001);
    QCOMPARE(import.entries.size(), size_t(1000));
    QCOMPARE(import.notes.size(), size_t(13));
    const QString report = ImportNotes(import);
    QString expected = u"\n取り込めなかったもの 2000件:\n"_qs;
    for (int i = 1; i <= 10; ++i) {
        expected += QStringLiteral("  %1枚目「N%1」: 電話番号がありません\n").arg(i);
    }
    expected += u"  …ほか1990件: 電話番号がありません\n"
                u"\n同じ項目が既にあるので追加しなかったもの 3件:\n"
                u"  3002枚目「名前0」: 03-0000-0000\n"_qs;
    QVERIFY2(report.startsWith(expected), qPrintable(report));

    QTemporaryDir dir;
    WriteTestFile(dir.filePath(u"in.vcf"_qs), vcf);
    const CardFileResult result =
        ImportFile(dir.filePath(u"in.vcf"_qs), QString(), dir.filePath(u"out.dat"_qs), nullptr);
    QVERIFY(!result.ok);
    QVERIFY2(result.report.startsWith(TooManyMessage(1001)), qPrintable(result.report));
    QVERIFY(!QFile::exists(dir.filePath(u"out.dat"_qs)));
}

// Words beside a number are left out of it and named; a telex gives no entry and is no lost number.
void TestVCard::wordsAndTelexes() {
    const QByteArray vcf =
        card30("Ann", "163 296 0000 (US)", "TEL;TYPE=TLX:123456 ABC\r\n") +
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Telex Only\r\nSORT-STRING:\xE3\x81\x82\r\nTEL;TYPE=TLX:"
        "987654\r\nEND:VCARD\r\n";
    const CardImport import = ImportCards(vcf, nullptr, nullptr);
    QCOMPARE(entriesOf(import.entries), QStringList{u"Ann|あ|163-296-0000"_qs});
    QCOMPARE(notesOf(import),
             (QStringList{u"words 1 Ann: 電話番号「163 296 0000 (US)」の「(US)」は番号に入れませんでした"_qs,
                          u"skipped 2 Telex Only: 電話番号がありません"_qs}));
    QCOMPARE(import.lost, 0);
    QVERIFY2(ImportNotes(import).contains(
                 u"\n電話番号に添えた言葉を除いたもの 1件:\n"
                 u"  1枚目「Ann」: 電話番号「163 296 0000 (US)」の「(US)」は番号に入れませんでした\n"_qs),
             qPrintable(ImportNotes(import)));
}

// 3.0 lines are folded at 75 bytes, never inside a character (the read back would not match).
void TestVCard::writerFoldWidth() {
    PhoneBook book;
    fill(book, {u"a"_qs + QString(63, u'髙') + u"|あ|1"_qs, u"ab"_qs + QString(62, u'名') + u"|い|2"_qs});
    const QByteArray cards = ExportCards(book, VCard::Version::V30, nullptr);
    int folds = 0;
    for (const QByteArray& line : cards.split('\n')) {
        // The line without its CR LF.
        QVERIFY2(line.size() <= 75 + 1, line.constData());
        folds += line.startsWith(' ');
    }
    QVERIFY(folds >= 4);
    QCOMPARE(entriesOf(ImportCards(cards, nullptr, nullptr).entries), entriesOf(book));
}

void TestVCard::readerShapes() {
    QFETCH(QByteArray, vcf);
    QFETCH(QStringList, entries);
    QCOMPARE(entriesOf(ImportCards(vcf, nullptr, nullptr).entries), entries);
}

void TestVCard::roundTrip_data() {
    QTest::addColumn<VCard::Version>("version");
    QTest::newRow("3.0") << VCard::Version::V30;
    QTest::newRow("2.1") << VCard::Version::V21;
}

void TestVCard::roundTrip() {
    QFETCH(VCard::Version, version);
    const QString longReading = u"ぁがぎぐげござぱぴぷぺぽゃゅょっゎゐゑをんー"_qs.repeated(3).left(64);
    PhoneBook book;
    fill(book, {
                   u"山田 太郎|やまだたろう|03-1234-5678"_qs,
                   u"ペルノバ|ぺるのば|0120-000-000"_qs,
                   u"髙橋 ①﨑|たかはしいちさき|090-0000-0000"_qs,
                   u"山田　花子|やまだはなこ|03-1234-0000"_qs,
                   u"山田  次郎|やまだじろう|03-1234-0001"_qs,
                   u"ⅰ∵≒㈱ 纊褜鍈銈|きごう|"_qs, // NEC and IBM characters, no number
                   u"ⅱ 番号なし|"_qs + QString(64, u'ば') + u"|"_qs,
                   u"㈱ペルノバ～商事 東京|ぺるのばしょうじ|03-0000-0000"_qs,
                   u"A;B,C\\D|えー|1"_qs,
                   u"長い ふりがな|"_qs + longReading + u"|2"_qs,
                   QString(64, u'名') + u"|な|3"_qs,
               });
    const QByteArray cards = ExportCards(book, version, dictionary());
    QCOMPARE(cards.count("PRODID:-//PELNOVA210//PELVCARD 2.10//JA\r\n"), book.Count());
    if (version == VCard::Version::V21) {
        QVERIFY(cards.contains("SOUND;X-IRMC-N;CHARSET=SHIFT_JIS:" + Cp932::Encode(u"ﾔﾏﾀﾞ;ﾀﾛｳ;;;")));
        QVERIFY(cards.contains("N;CHARSET=SHIFT_JIS:" + Cp932::Encode(u"髙橋;①﨑;;;")));
    }
    const CardImport import = ImportCards(cards, nullptr, dictionary());
    QCOMPARE(notesOf(import), QStringList{});
    QCOMPARE(entriesOf(import.entries), entriesOf(book));
    PhoneBook again;
    QVERIFY(AddEntries(again, import.entries));
    QCOMPARE(entriesOf(again), entriesOf(book));
}

// One card per person where the book shows it is one, and the same book back from the cards.
void TestVCard::exportMergesPeople_data() {
    QTest::addColumn<QStringList>("book");
    QTest::addColumn<QList<QStringList>>("linked"); // the entries of each of the sync's cards
    QTest::addColumn<int>("cards");
    QTest::addColumn<QStringList>("merged");
    QTest::addColumn<QString>("lines30"); // of the 3.0 export, where it shows the card
    const QString yamada = u"山田 太郎|やまだたろう|"_qs;
    QTest::newRow("the import's labels")
        << QStringList{u"佐藤|さとう|1"_qs, u"山田 太郎（携帯）|やまだたろう|090-1111-2222"_qs,
                       u"山田 太郎（自宅）|やまだたろう|0312345678"_qs,
                       u"山田 太郎（勤務先 内線5555）|やまだたろう|03-9876-5432"_qs,
                       u"山田 太郎（FAX）|やまだたろう|03-9876-5433"_qs}
        << QList<QStringList>{} << 2
        << QStringList{u"山田 太郎: 山田 太郎（携帯）、山田 太郎（自宅）、山田 太郎（勤務先 内線5555）、山田 太郎（FAX）"_qs}
        << u"N:山田;太郎;;;\r\nFN:山田 "
           u"太郎\r\nX-PHONETIC-LAST-NAME:やまだ\r\nX-PHONETIC-FIRST-NAME:たろう\r\n"
           u"SORT-STRING:やまだたろう\r\nPRODID:-//PELNOVA210//PELVCARD 2.10//JA\r\n"
           u"TEL;TYPE=CELL:090-1111-2222\r\nTEL;TYPE=HOME:0312345678\r\nTEL;TYPE=WORK:03-9876-5432;ext="
           u"5555\r\n"
           u"TEL;TYPE=FAX:03-9876-5433\r\nEND:VCARD\r\n"_qs;
    QTest::newRow("extensions alone, and a FAX's")
        << QStringList{u"受付（内線1）|うけつけ|03-0000-0001"_qs, u"受付（内線2#）|うけつけ|03-0000-0001"_qs,
                       u"受付（FAX 内線3）|うけつけ|03-0000-0002"_qs}
        << QList<QStringList>{} << 1
        << QStringList{u"受付: 受付（内線1）、受付（内線2#）、受付（FAX 内線3）"_qs}
        << u"TEL:03-0000-0001;ext=1\r\nTEL:03-0000-0001;ext=2#\r\nTEL;TYPE=FAX:03-0000-0002;ext=3\r\n"_qs;
    QTest::newRow("typed twice without labels")
        << QStringList{yamada + u"1"_qs, yamada + u"2"_qs} << QList<QStringList>{} << 2 << QStringList{}
        << u"FN:山田 太郎\r\n"_qs;
    QTest::newRow("one label missing")
        << QStringList{yamada + u"1"_qs, u"山田 太郎（携帯）|やまだたろう|2"_qs} << QList<QStringList>{} << 2
        << QStringList{} << u"FN:山田 太郎（携帯）\r\n"_qs;
    QTest::newRow("the same label twice")
        << QStringList{u"山田（携帯）|やまだ|1"_qs, u"山田（携帯）|やまだ|2"_qs} << QList<QStringList>{} << 2
        << QStringList{} << u"FN:山田（携帯）\r\n"_qs;
    QTest::newRow("other readings") << QStringList{u"山田（自宅）|さんだ|2"_qs, u"山田（携帯）|やまだ|1"_qs}
                                    << QList<QStringList>{} << 2 << QStringList{}
                                    << u"FN:山田（携帯）\r\n"_qs;
    QTest::newRow("a label alone") << QStringList{u"山田（携帯）|やまだ|1"_qs} << QList<QStringList>{} << 1
                                   << QStringList{}
                                   << u"FN:山田（携帯）\r\nX-PHONETIC-LAST-NAME:やまだ\r\n"_qs;
    QTest::newRow("no label of the import's")
        << QStringList{u"山田（会社）|やまだ|1"_qs, u"山田（自宅）|やまだ|2"_qs, u"山田(携帯)|やまだ|3"_qs,
                       u"山田（携帯）|やまだ|"_qs}
        << QList<QStringList>{} << 4 << QStringList{} << u"FN:山田(携帯)\r\n"_qs;
    QTest::newRow("not neighbours") << QStringList{u"山田（携帯）|やまだ|1"_qs, u"山田 花子|やまだ|2"_qs,
                                                   u"山田（自宅）|やまだ|3"_qs}
                                    << QList<QStringList>{} << 3 << QStringList{}
                                    << u"FN:山田（自宅）\r\n"_qs;
    QTest::newRow("one card of the sync, a number of no kind")
        << QStringList{u"Ann|あん|1"_qs, u"Ann（携帯）|あん|2"_qs, u"Bob|ぼぶ|3"_qs, u"Bob|ぼぶ|4"_qs}
        << QList<QStringList>{{u"Ann|あん|1"_qs, u"Ann（携帯）|あん|2"_qs},
                              {u"Bob|ぼぶ|3"_qs},
                              {u"Bob|ぼぶ|4"_qs}}
        << 3 << QStringList{u"Ann: Ann、Ann（携帯）"_qs} << u"FN:Ann\r\n"_qs;
}

void TestVCard::exportMergesPeople() {
    QFETCH(QStringList, book);
    QFETCH(QList<QStringList>, linked);
    QFETCH(int, cards);
    QFETCH(QStringList, merged);
    QFETCH(QString, lines30);
    PhoneBook b;
    fill(b, book);
    QCOMPARE(entriesOf(b), book);
    std::vector<std::vector<CardEntry>> links;
    for (const QStringList& card : linked) {
        links.emplace_back();
        for (const QString& e : card) {
            const QStringList f = e.split(u'|');
            links.back().push_back({f[0], f[1], f[2]});
        }
    }
    for (const VCard::Version version : {VCard::Version::V30, VCard::Version::V21}) {
        const CardExport exported = ExportBook(b, version, dictionary(), links);
        QCOMPARE(exported.cardCount, cards);
        QCOMPARE(exported.cards.count("BEGIN:VCARD"), cards);
        QStringList shown;
        for (const auto& [name, entries] : exported.merged) {
            shown << name + u": "_qs + entries.join(u"、");
        }
        QCOMPARE(shown, merged);
        if (version == VCard::Version::V30) {
            QVERIFY2(QString::fromUtf8(exported.cards).contains(lines30), exported.cards.constData());
        }
        const CardImport import = ImportCards(exported.cards, nullptr, dictionary());
        QCOMPARE(notesOf(import), QStringList{});
        QCOMPARE(entriesOf(import.entries), book);
    }
}

void TestVCard::exportSplitsReadings_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("lines");
    QTest::newRow("by the family name")
        << u"山田 太郎|やまだたろう|1"_qs
        << u"N:山田;太郎;;;\r\nFN:山田 "
           u"太郎\r\nX-PHONETIC-LAST-NAME:やまだ\r\nX-PHONETIC-FIRST-NAME:たろう\r\n"
           u"SORT-STRING:やまだたろう\r\n"_qs;
    QTest::newRow("by the given name when the family name reads otherwise")
        << u"東海林 花子|とうかいりんはなこ|1"_qs
        << u"X-PHONETIC-LAST-NAME:とうかいりん\r\nX-PHONETIC-FIRST-NAME:はなこ\r\n"_qs;
    QTest::newRow("a Latin name by its letters")
        << u"John Smith|じょんすみす|1"_qs
        << u"FN:John Smith\r\nX-PHONETIC-LAST-NAME:じょん\r\nX-PHONETIC-FIRST-NAME:すみす\r\n"_qs;
    QTest::newRow("unsplit when neither fits")
        << u"山田 太郎|あいうえお|1"_qs
        << u"X-PHONETIC-LAST-NAME:あいうえお\r\nSORT-STRING:あいうえお\r\n"_qs;
    QTest::newRow("no space") << u"山田太郎|やまだたろう|1"_qs
                              << u"N:山田太郎;;;;\r\nFN:山田太郎\r\nX-PHONETIC-LAST-NAME:"
                                 u"やまだたろう\r\nSORT-STRING:やまだたろう\r\n"
                                 u"PRODID:-//PELNOVA210//PELVCARD 2.10//JA\r\nTEL:1\r\n"_qs;
    QTest::newRow("no number, no reading")
        << u"名前||"_qs << u"FN:名前\r\nPRODID:-//PELNOVA210//PELVCARD 2.10//JA\r\nEND:VCARD\r\n"_qs;
}

void TestVCard::exportSplitsReadings() {
    QFETCH(QString, entry);
    QFETCH(QString, lines);
    PhoneBook book;
    fill(book, {entry});
    const QString cards = QString::fromUtf8(ExportCards(book, VCard::Version::V30, dictionary()));
    QVERIFY2(cards.contains(lines), qPrintable(cards));
}

void TestVCard::intoExistingBookSkipsDuplicates() {
    PhoneBook book;
    // A loaded book keeps its order; the new entries find their places in it.
    book.SetWhole(3, 2);
    book.SetEntry(1, u"佐藤 花子"_qs, u"さとうはなこ"_qs, u"080-1111-2222"_qs);
    book.SetEntry(2, u"山田 太郎（携帯）"_qs, u"やまだたろう"_qs, u"090-1234-5678"_qs);
    const CardImport import =
        ImportCards(ReadTestFile(QStringLiteral(TEST_DATA "vcard/smartphone30.vcf")), &book, dictionary());
    QCOMPARE(notesOf(import), (QStringList{u"duplicate 1 山田 太郎（携帯）: 090-1234-5678"_qs,
                                           u"duplicate 2 佐藤 花子: 080-1111-2222"_qs}));
    QVERIFY(AddEntries(book, import.entries));
    QCOMPARE(book.Capacity(), int16_t(100));
    QCOMPARE(entriesOf(book), (QStringList{u"佐藤 花子|さとうはなこ|080-1111-2222"_qs,
                                           u"山田 太郎（携帯）|やまだたろう|090-1234-5678"_qs,
                                           u"山田 太郎（自宅）|やまだたろう|03-1234-5678"_qs,
                                           u"山田 太郎（勤務先）|やまだたろう|03-9876-5432"_qs}));
    const QString report = ImportReport(import, book.Count());
    QVERIFY2(
        report.contains(u"vCard 2枚から2件の項目を取り込みました（データーファイルの項目は全部で4件）。"_qs),
        qPrintable(report));
    QVERIFY(report.contains(
        u"同じ項目が既にあるので追加しなかったもの 2件:\n  1枚目「山田 太郎（携帯）」: 090-1234-5678\n"_qs));
}

void TestVCard::moreThan1000WritesNothing_data() {
    QTest::addColumn<int>("inBook");
    QTest::addColumn<int>("cards");
    QTest::addColumn<bool>("written");
    QTest::newRow("1000 cards") << 0 << 1000 << true;
    QTest::newRow("1001 cards") << 0 << 1001 << false;
    QTest::newRow("990 in the book and 11 cards") << 990 << 11 << false;
}

void TestVCard::moreThan1000WritesNothing() {
    QFETCH(int, inBook);
    QFETCH(int, cards);
    QFETCH(bool, written);
    QTemporaryDir dir;
    const QString vcf = dir.filePath(u"in.vcf"_qs);
    const QString into = dir.filePath(u"into.dat"_qs);
    const QString out = dir.filePath(u"out.dat"_qs);
    WriteTestFile(vcf, manyCards(cards));
    PhoneBook book;
    book.SetWhole(1000, 0);
    for (int i = 0; i < inBook; ++i) {
        book.InsertOrdered(QStringLiteral("既%1").arg(i), u"き"_qs, QStringLiteral("%1").arg(i));
    }
    WriteTestFile(into, BookBytes(book));
    const CardFileResult result = ImportFile(vcf, inBook > 0 ? into : QString(), out, dictionary());
    QCOMPARE(result.ok, written);
    QCOMPARE(QFile::exists(out), written);
    if (!written) {
        QVERIFY2(result.report.startsWith(TooManyMessage(inBook + cards)), qPrintable(result.report));
        QVERIFY(result.report.contains(QStringLiteral("%1件").arg(inBook + cards)));
    } else {
        PhoneBook loaded;
        QCOMPARE(ReadBook(ReadTestFile(out), loaded).outcome, LoadOutcome::Loaded);
        QCOMPARE(loaded.Count(), int16_t(inBook + cards));
        QCOMPARE(loaded.Capacity(), int16_t(std::max(100, inBook + cards)));
    }
}

void TestVCard::filesReplaceSafely() {
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    const QString vcf = dir.filePath(u"out.vcf"_qs);
    WriteTestFile(book,
                  Cp932::Encode(u"START\r\n 100 \r\n 1 \r\n山田 太郎\r\nやまだたろう\r\n03-1234-5678\r\n"));
    WriteTestFile(vcf, "old");
    const CardFileResult exported = ExportFile(book, vcf, VCard::Version::V30, dictionary());
    QVERIFY(exported.ok);
    QCOMPARE(exported.report, u"1件の項目をvCard 3.0（UTF-8）で書き出しました。\n"_qs);
    QVERIFY(ReadTestFile(vcf).startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\nN:"));
    // Only the two files: the replacement left no temporary file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // A book the main program would refuse is not exported, and the old output stays.
    WriteTestFile(book, "pelnova210\r\n 100 \r\n 0 \r\n");
    const QByteArray before = ReadTestFile(vcf);
    const CardFileResult refused = ExportFile(book, vcf, VCard::Version::V30, dictionary());
    QVERIFY(!refused.ok);
    QVERIFY(refused.report.contains(u"使えない形式"_qs));
    QCOMPARE(ReadTestFile(vcf), before);

    // Nothing that is not a file of cards is read.
    QVERIFY(!ImportFile(dir.path(), QString(), dir.filePath(u"x.dat"_qs), dictionary()).ok);
    QVERIFY(!QFile::exists(dir.filePath(u"x.dat"_qs)));
}

// The entries that one card of the last sync gave go out as one card, named in the report; the
// state of another book is not taken.
void TestVCard::exportFollowsTheSyncState() {
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    const QString vcf = dir.filePath(u"out.vcf"_qs);
    PhoneBook b;
    fill(b, {u"Ann|あん|1"_qs, u"Ann（携帯）|あん|2"_qs});
    const QByteArray bytes = BookBytes(b);
    WriteTestFile(book, bytes);
    StateFile state;
    state.state.bookDigest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    SyncedCard card;
    card.href = u"/ann.vcf"_qs;
    card.entries = {{u"Ann"_qs, u"あん"_qs, u"1"_qs}, {u"Ann（携帯）"_qs, u"あん"_qs, u"2"_qs}};
    state.state.cards.push_back(card);
    WriteTestFile(SyncStatePath(book), StateFileBytes(state));
    const CardFileResult exported =
        ExportFile(book, vcf, VCard::Version::V30, dictionary(), LinkedEntries(book));
    QVERIFY(exported.ok);
    QCOMPARE(exported.report, u"2件の項目をvCard 3.0（UTF-8）で書き出しました（カード1枚）。\n\n"
                              u"一人のカードにまとめたもの 1枚:\n  「Ann」: Ann、Ann（携帯）\n"_qs);
    QCOMPARE(entriesOf(ImportCards(ReadTestFile(vcf), nullptr, dictionary()).entries), entriesOf(b));

    // Without the state, a name without a label is another person's.
    QVERIFY(QFile::remove(SyncStatePath(book)));
    QCOMPARE(ExportFile(book, vcf, VCard::Version::V30, dictionary(), LinkedEntries(book)).report,
             u"2件の項目をvCard 3.0（UTF-8）で書き出しました。\n"_qs);
}

QTEST_GUILESS_MAIN(TestVCard)
#include "test_cards.moc"
