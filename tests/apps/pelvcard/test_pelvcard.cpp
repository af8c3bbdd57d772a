// The real program from the command line, as a script runs it.
#include "storage/BookFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using ChildProcess::Run;

// Runs the program that the PELVCARD macro names, with folder as its working directory, so that
// bare names such as book.dat resolve inside the test's temporary folder. Each call is a new
// process: only the files left in the folder carry over from one run to the next.
Run pelvcard(const QStringList& arguments, const QString& folder) {
    QProcess p;
    p.setWorkingDirectory(folder);
    ChildProcess::Start(p, QStringLiteral(PELVCARD), arguments);
    return ChildProcess::Finish(p);
}

} // namespace

// The tests pin the exit status as well as the texts: 0 when the work was done, 1 when it was
// refused, failed or had nothing to add, 2 for wrong arguments, 3 when an import was written but
// left something out. Each test works in a temporary folder of its own, so their order does not
// matter.
class TestPelvcard : public QObject {
    Q_OBJECT
private slots:
    void importIntoAndExport();
    void failuresAndUsage_data();
    void failuresAndUsage();
    void nothingAddedWritesNothing();
    void someLeftOut();
    void bookWithEntriesNeedsIntoOrForce();
    void addsToTheShippedEmptyBook();
};

// The runs build on each other: 4 entries from the first import, 1 more merged in, then a repeat
// that must add none, and last an export of the result.
void TestPelvcard::importIntoAndExport() {
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    Run r = pelvcard({u"--import"_qs, QStringLiteral(TEST_DATA "vcard/smartphone30.vcf"), book}, dir.path());
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, u"vCard 2枚から4件の項目を取り込みました（データーファイルの項目は全部で4件）。\n"
                    u"ふりがな: カードから2枚\n"_qs);

    // Into the same book: the smartphone's cards are all there, the 4.0 card is new.
    const QString merged = dir.filePath(u"merged.dat"_qs);
    // The output is a new file here, so no --force is needed and the first book stays as it was.
    r = pelvcard({u"--import"_qs, QStringLiteral(TEST_DATA "vcard/sortas40.vcf"), u"--into"_qs, book, merged},
                 dir.path());
    QCOMPARE(r.status, 0);
    r = pelvcard({u"--import"_qs, QStringLiteral(TEST_DATA "vcard/smartphone30.vcf"), u"--into"_qs, merged,
                  merged, u"--force"_qs},
                 dir.path());
    // Every one is there already: nothing to write.
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(u"同じ項目が既にあるので追加しなかったもの 4件:"_qs), qPrintable(r.err));
    PhoneBook loaded;
    QCOMPARE(ReadBook(ReadTestFile(merged), loaded).outcome, LoadOutcome::Loaded);
    // 4 + 1 = 5: the repeated import left the merged book alone. Had it added its cards again,
    // there would be 9.
    QCOMPARE(loaded.Count(), int16_t(5));
    QCOMPARE(loaded.Names(1), u"佐藤 花子"_qs);
    QCOMPARE(loaded.Names(2), u"鈴木 一朗"_qs);

    const QString cards = dir.filePath(u"out.vcf"_qs);
    r = pelvcard({u"--export"_qs, merged, cards}, dir.path());
    QCOMPARE(r.status, 0);
    // The smartphone's three numbers of one person go back as one card.
    QCOMPARE(r.out, u"5件の項目をvCard 3.0（UTF-8）で書き出しました（カード3枚）。\n\n"
                    u"一人のカードにまとめたもの 1枚:\n"
                    u"  「山田 太郎」: 山田 太郎（携帯）、山田 太郎（自宅）、山田 太郎（勤務先）\n"_qs);
    // Counted in the file itself, not just in the report: three numbers joined on one card and two
    // single entries make 3 cards for 5 entries.
    QCOMPARE(ReadTestFile(cards).count("BEGIN:VCARD"), 3);
}

// The err column is the start of the expected error output, not the whole of it, so an empty one
// accepts anything. File names are relative to the folder that failuresAndUsage prepares, where
// exists.vcf is the only file.
void TestPelvcard::failuresAndUsage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err");
    QTest::newRow("help") << QStringList{u"--help"_qs} << 0 << QString();
    QTest::newRow("no output") << QStringList{u"--export"_qs, u"book"_qs} << 2 << u"使い方:"_qs;
    QTest::newRow("unknown option") << QStringList{u"--export"_qs, u"a"_qs, u"b"_qs, u"--x"_qs} << 2
                                    << u"「--x」は使えない引数です。\n使い方:"_qs;
    // Status 1, not 2: the arguments are in order and the failure comes from the file.
    QTest::newRow("missing book") << QStringList{u"--export"_qs, u"missing.dat"_qs, u"new.vcf"_qs} << 1
                                  << u"データーファイル（missing.dat）を読み込めませんでした。"_qs;
    // The option stands where a book's name would, and must be refused instead of being taken for
    // a file.
    QTest::newRow("-h beside a command")
        << QStringList{u"--export"_qs, u"-h"_qs, u"new.vcf"_qs} << 2 << u"「-h」は使えない引数です。"_qs;
    QTest::newRow("--help beside a command") << QStringList{u"--import"_qs, u"in.vcf"_qs, u"--help"_qs} << 2
                                             << u"「--help」は使えない引数です。"_qs;
    // The error about reading the file shows that the name with the leading dash got through as a
    // file name; taken as an option it would give status 2.
    QTest::newRow("-- ends the options")
        << QStringList{u"--export"_qs, u"--"_qs, u"-missing.dat"_qs, u"new.vcf"_qs} << 1
        << u"データーファイル（-missing.dat）を読み込めませんでした。"_qs;
    // Zero, a text that is no number, and one second more than a day (24 × 60 × 60 = 86400) are
    // all refused as wrong arguments.
    for (const QString& seconds : {u"0"_qs, u"x"_qs, u"86401"_qs}) {
        QTest::addRow("sync timeout %s", qPrintable(seconds))
            << QStringList{u"--sync"_qs, u"book"_qs, u"--server"_qs,  u"http://127.0.0.1:9/"_qs,
                           u"--user"_qs, u"taro"_qs, u"--timeout"_qs, seconds}
            << 2 << u"使い方:"_qs;
    }
    // The book is missing too, yet the message is about the output: that check has to come before
    // the book is read.
    QTest::newRow("existing output")
        << QStringList{u"--export"_qs, u"missing.dat"_qs, u"exists.vcf"_qs} << 1
        << u"exists.vcf は既にあります。置き換えるには --force を付けて下さい。"_qs;
}

void TestPelvcard::failuresAndUsage() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, err);
    QTemporaryDir dir;
    // Made empty for every row, so the size check at the end notices anything written to it.
    QFile f(dir.filePath(u"exists.vcf"_qs));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const Run r = pelvcard(arguments, dir.path());
    QCOMPARE(r.status, status);
    QVERIFY2(r.err.startsWith(err), qPrintable(r.err));
    // Help that was asked for goes to standard output; the usage text after a mistake is expected
    // in the error output.
    if (status == 0) {
        QVERIFY(r.out.startsWith(u"使い方:"_qs));
    }
    // Whatever the row, no failed run may leave an output behind, not even an empty one.
    QVERIFY(!QFile::exists(dir.filePath(u"new.vcf"_qs)));
    QCOMPARE(QFile(dir.filePath(u"exists.vcf"_qs)).size(), 0);
}

// An import that adds nothing writes nothing: no new book, and the book added to stays byte for
// byte as it was, even when it is also the output.
void TestPelvcard::nothingAddedWritesNothing() {
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    Run r = pelvcard({u"--import"_qs, QStringLiteral(TEST_DATA "vcard/sortas40.vcf"), book}, dir.path());
    QCOMPARE(r.status, 0);
    const QByteArray before = ReadTestFile(book);
    // With --force the existing output is no reason to refuse, so status 1 can only come from
    // there being nothing to add.
    r = pelvcard({u"--import"_qs, QStringLiteral(TEST_DATA "vcard/sortas40.vcf"), u"--into"_qs, book, book,
                  u"--force"_qs},
                 dir.path());
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.startsWith(
                 u"vCard 1枚から取り込める項目がなかったので、ファイルには何も書き込んでいません。\n"_qs),
             qPrintable(r.err));
    QCOMPARE(ReadTestFile(book), before);
    // A card with a name but no number gives no entry, so the output must not come into being.
    WriteTestFile(dir.filePath(u"none.vcf"_qs), "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nEND:VCARD\r\n");
    r = pelvcard({u"--import"_qs, u"none.vcf"_qs, u"new.dat"_qs}, dir.path());
    QCOMPARE(r.status, 1);
    QVERIFY(!QFile::exists(dir.filePath(u"new.dat"_qs)));
}

// Cards with a number that could not be taken are named, and the status says so; readings
// guessed from Latin letters are listed for checking.
void TestPelvcard::someLeftOut() {
    QTemporaryDir dir;
    // The two files are joined into one input, and the card numbers in the messages count through
    // the whole of it.
    WriteTestFile(dir.filePath(u"in.vcf"_qs),
                  ReadTestFile(QStringLiteral(TEST_DATA "vcard/shape_latin30.vcf")) +
                      ReadTestFile(QStringLiteral(TEST_DATA "vcard/sortas40.vcf")));
    const Run r = pelvcard({u"--import"_qs, u"in.vcf"_qs, u"out.dat"_qs}, dir.path());
    // Status 3 is not a refusal: the book is written with what could be taken, the 2 entries
    // checked at the end.
    QCOMPARE(r.status, 3);
    QVERIFY2(r.err.contains(u"ふりがなを英字の綴りから推測したもの（確かめて下さい） 1件:\n"
                            u"  1枚目「John Smith」: じょんすみす\n"_qs),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(u"  3枚目（名前なし、電話番号 03-4000-0001）: 名前がありません\n"_qs),
             qPrintable(r.err));
    PhoneBook loaded;
    QCOMPARE(ReadBook(ReadTestFile(dir.filePath(u"out.dat"_qs)), loaded).outcome, LoadOutcome::Loaded);
    QCOMPARE(loaded.Count(), int16_t(2));
}

// A book with entries is never replaced unseen: the refusal counts them and names both ways on.
void TestPelvcard::bookWithEntriesNeedsIntoOrForce() {
    // The same book goes through five runs: it is made with 4 entries, two refusals leave it
    // alone, --into brings it to 5, and --force replaces it with 1.
    QTemporaryDir dir;
    const QString sortAs = QStringLiteral(TEST_DATA "vcard/sortas40.vcf");
    Run r = pelvcard({u"--import"_qs, QStringLiteral(TEST_DATA "vcard/smartphone30.vcf"), u"book.dat"_qs},
                     dir.path());
    QCOMPARE(r.status, 0);
    const QByteArray four = ReadTestFile(dir.filePath(u"book.dat"_qs));

    r = pelvcard({u"--import"_qs, sortAs, u"book.dat"_qs}, dir.path());
    QCOMPARE(r.status, 1);
    QCOMPARE(r.err,
             u"book.dat には既に4件の項目があります。カードを追加するには --into book.dat を付けて下さい"
             u"（--force を付けると置き換え、4件の項目はなくなります）。\n"_qs);
    // Compared byte for byte, as a rewrite with the same entries would also break the promise of a
    // refusal.
    QCOMPARE(ReadTestFile(dir.filePath(u"book.dat"_qs)), four);
    // Into another book, the output's own entries would be lost as well.
    r = pelvcard({u"--import"_qs, sortAs, u"--into"_qs, u"missing.dat"_qs, u"book.dat"_qs}, dir.path());
    // The book named after --into does not exist, but the refusal about the output is expected
    // first.
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.startsWith(u"book.dat には既に4件の項目があります。"_qs), qPrintable(r.err));

    // No --force is needed when the output is the book added to: its entries are carried along, 4
    // + 1 = 5.
    r = pelvcard({u"--import"_qs, sortAs, u"--into"_qs, u"book.dat"_qs, u"book.dat"_qs}, dir.path());
    QCOMPARE(r.status, 0);
    PhoneBook loaded;
    QCOMPARE(ReadBook(ReadTestFile(dir.filePath(u"book.dat"_qs)), loaded).outcome, LoadOutcome::Loaded);
    QCOMPARE(loaded.Count(), int16_t(5));

    r = pelvcard({u"--import"_qs, sortAs, u"book.dat"_qs, u"--force"_qs}, dir.path());
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.startsWith(u"book.dat にあった5件の項目は置き換えたのでなくなりました。\n"
                              u"vCard 1枚から1件の項目を取り込みました"_qs),
             qPrintable(r.out));
    QCOMPARE(ReadBook(ReadTestFile(dir.filePath(u"book.dat"_qs)), loaded).outcome, LoadOutcome::Loaded);
    // Without --into, --force drops the 5 old entries and leaves the card's one. The count also
    // relies on ReadBook replacing what loaded held before.
    QCOMPARE(loaded.Count(), int16_t(1));
}

// The README's first command in a new program folder: the book there is empty, and the cards are
// added to it in its own capacity.
void TestPelvcard::addsToTheShippedEmptyBook() {
    QTemporaryDir dir;
    const QByteArray shipped = ReadTestFile(QStringLiteral(TEST_DATA "../../resources/data/pelnova210.dat"));
    PhoneBook loaded;
    QCOMPARE(ReadBook(shipped, loaded).outcome, LoadOutcome::Loaded);
    QCOMPARE(loaded.Count(), int16_t(0));
    // Taken now because loaded is read into again after the import.
    const int16_t capacity = loaded.Capacity();
    WriteTestFile(dir.filePath(u"pelnova210.dat"_qs), shipped);
    WriteTestFile(dir.filePath(u"phone.vcf"_qs),
                  ReadTestFile(QStringLiteral(TEST_DATA "vcard/phone21_sjis.vcf")));
    // Neither --into nor --force is given: a book without entries has nothing to lose, so the
    // import may write to it.
    const Run r = pelvcard({u"--import"_qs, u"phone.vcf"_qs, u"pelnova210.dat"_qs}, dir.path());
    QCOMPARE(r.status, 0);
    QVERIFY2(
        r.out.startsWith(u"vCard 3枚から3件の項目を取り込みました（データーファイルの項目は全部で3件）。"_qs),
        qPrintable(r.err));
    QCOMPARE(ReadBook(ReadTestFile(dir.filePath(u"pelnova210.dat"_qs)), loaded).outcome, LoadOutcome::Loaded);
    QCOMPARE(loaded.Count(), int16_t(3));
    // Fails if the import put a new book of another size in place of the shipped one.
    QCOMPARE(loaded.Capacity(), capacity);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestPelvcard)
#include "test_pelvcard.moc"
