/*
 * Checks the two steps that bring old book files up to date, first on bytes in memory and then on
 * files on disk. ConvertTo200 puts a START line in front of the old lines; ConvertTo210 replaces
 * the first line with START and cuts fields that are too long. ConvertFile runs either one from an
 * input path to an output path and must leave the output alone when it fails. The last tests chain
 * both steps and load the result with LoadBook, so the steps must agree on line ends and on the
 * ending Ctrl-Z.
 */
#include "converters/Conversions.h"
#include "storage/BookFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray times(const QByteArray& bytes, int n) {
    return bytes.repeated(n);
}

// An old 2.00 file with one entry; the header word is whatever 2.00 wrote.
QByteArray oneEntry(const QByteArray& name, const QByteArray& reading, const QByteArray& number) {
    return "PELNOVA200\r\n 100 \r\n 1 \r\n" + name + "\r\n" + reading + "\r\n" + number + "\r\n";
}
// What oneEntry must become: the same lines under START. A test passes the cut fields here and the
// full ones there.
QByteArray oneEntryOut(const QByteArray& name, const QByteArray& reading, const QByteArray& number) {
    return "START\r\n 100 \r\n 1 \r\n" + name + "\r\n" + reading + "\r\n" + number + "\r\n";
}

// One character each, in code page 932.
const QByteArray kanji = "\x88\x9f";     // 亜
const QByteArray hiragana = "\x82\xa0";  // あ
// One byte for one character, unlike its neighbours, so mixing it with them tells a limit in
// characters from a limit in bytes.
const QByteArray halfKana = "\xb1";      // ｱ
const QByteArray wideZero = "\x82\x4f";  // ０
const QByteArray waveDash = "\x81\x60";  // ～ (U+FF5E)
const QByteArray backslash = "\x81\x5f"; // ＼ (U+FF3C)

// Returns nothing because QVERIFY and QCOMPARE leave a function with a plain return. The file is
// closed, and so written out, when f goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // A null array stands for a file that cannot be opened; failedFileLeavesOutputAlone uses
        // it to tell whether there was an output before.
        return {};
    }
    return f.readAll();
}

QStringList entriesOf(const QString& folder) {
    // Hidden entries are listed too, so a temporary file left behind shows up whatever its name.
    // Sorting by name makes two listings comparable.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

Conversion conversionFor(int version) {
    return version == 200 ? ConvertTo200 : ConvertTo210;
}

} // namespace

class TestConversions : public QObject {
    Q_OBJECT
private slots:
    void to200_data();
    void to200();
    void to210_data();
    void to210();
    void to210Incomplete_data();
    void to210Incomplete();
    void fileReplacesOutputWhole();
    void fileOutputMayBeInput();
    void failedFileLeavesOutputAlone_data();
    void failedFileLeavesOutputAlone();
    void chainLoadsWithWelcome();
    void chainThroughEndingCtrlZ();
};

void TestConversions::to200_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    // Empty input is not an error here, unlike in ConvertTo210: the result is the START line
    // alone.
    QTest::newRow("no lines") << QByteArray() << QByteArray("START\r\n");
    QTest::newRow("one line") << QByteArray("abc\r\n") << QByteArray("START\r\nabc\r\n");
    QTest::newRow("three lines, the last unended")
        << QByteArray(" 100 \r\n 0 \r\nx") << QByteArray("START\r\n 100 \r\n 0 \r\nx\r\n");
    QTest::newRow("empty lines kept") << QByteArray("\r\n\r\n") << QByteArray("START\r\n\r\n\r\n");
    // The CR after b ends that line, and the CR LF behind it ends another, empty one. Each of them
    // is written as CR LF.
    QTest::newRow("lone CR ends a line") << QByteArray("a\rb\r\r\n") << QByteArray("START\r\na\r\nb\r\n\r\n");
    // The last LF does not end a line but is the whole text of an unended one, so it is kept and
    // followed by CR LF.
    QTest::newRow("lone LF stays in the line")
        << QByteArray("a\nb\r\n\n") << QByteArray("START\r\na\nb\r\n\n\r\n");
    // 81 and 82 are first bytes of double-byte characters. The CR after 81 must still end the line
    // and not be taken for the second half of a character.
    QTest::newRow("bytes that are not Shift_JIS")
        << QByteArray("\x80\xa0\xfd\xfe\xff\r\n\x81\r\n\x82")
        << QByteArray("START\r\n\x80\xa0\xfd\xfe\xff\r\n\x81\r\n\x82\r\n");
    // The length is given because the literal would otherwise stop at the NUL: 4 bytes, and 11
    // with the 7 of START and its line end. This Ctrl-Z is not the last byte of the file, so it
    // stays.
    QTest::newRow("NUL and Ctrl-Z") << QByteArray("a\0b\x1a", 4) + "\r\n"
                                    << QByteArray("START\r\na\0b\x1a", 11) + "\r\n";
    // The Ctrl-Z is removed before the lines are split; otherwise it would become a third line of
    // its own.
    QTest::newRow("Ctrl-Z ending the file")
        << QByteArray(" 100 \r\n 0 \r\n\x1a") << QByteArray("START\r\n 100 \r\n 0 \r\n");
    QTest::newRow("Ctrl-Z right after the last line")
        << QByteArray(" 100 \r\n 0\x1a") << QByteArray("START\r\n 100 \r\n 0\r\n");
    QTest::newRow("two Ctrl-Z: only the last ends the file")
        << QByteArray(" 100 \r\n 0\x1a\x1a") << QByteArray("START\r\n 100 \r\n 0\x1a\r\n");
    QTest::newRow("1.20 book") << " 100 \r\n 1 \r\n" + kanji + "\r\n" + hiragana + "\r\n03\r\n"
                               << "START\r\n 100 \r\n 1 \r\n" + kanji + "\r\n" + hiragana + "\r\n03\r\n";
}

void TestConversions::to200() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    // The expected bytes are wrapped in an optional, so a refused conversion fails the comparison
    // instead of being dereferenced.
    QCOMPARE(ConvertTo200(input), std::optional<QByteArray>(output));
}

void TestConversions::to210_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("no entries") << QByteArray("PELNOVA200\r\n 100 \r\n 0 \r\n")
                                << QByteArray("START\r\n 100 \r\n 0 \r\n");
    QTest::newRow("count is the last line, unended")
        << QByteArray("PELNOVA200\r\n 100 \r\n 0 ") << QByteArray("START\r\n 100 \r\n 0 \r\n");
    // The first line is dropped whatever it holds, even when it is empty, is not text or already
    // names the new format.
    for (const QByteArray& header :
         {QByteArray("START"), QByteArray("PELNOVA210"), QByteArray(), QByteArray("\xff\xfe?")}) {
        QTest::addRow("header \"%s\" dropped", header.constData()) << header + "\r\n 100 \r\n 0 \r\n"
                                                                   << QByteArray("START\r\n 100 \r\n 0 \r\n");
    }
    // Neither line is read as a number: 1e2 and a full-width zero come out as they went in.
    QTest::newRow("capacity and count copied as bytes") << "H\r\n1e2\r\n" + wideZero + " \r\n"
                                                        << "START\r\n1e2\r\n" + wideZero + " \r\n";
    // The count says 5 but one entry follows. The entries are taken to the end of the file, so
    // this is accepted and the 5 stays.
    QTest::newRow("count not checked against the entries")
        << QByteArray("H\r\n 100 \r\n 5 \r\na\r\nb\r\nc\r\n")
        << QByteArray("START\r\n 100 \r\n 5 \r\na\r\nb\r\nc\r\n");
    // The last line may also lack its end; the output gives each line a CR LF.
    QTest::newRow("lone CR line ends") << QByteArray("H\r 100 \r 1 \rname\rread\rnum")
                                       << QByteArray("START\r\n 100 \r\n 1 \r\nname\r\nread\r\nnum\r\n");
    QTest::newRow("empty fields") << oneEntry("", "", "") << oneEntryOut("", "", "");

    // The limit counts characters: 70 of two bytes are cut to 64, which is 128 bytes. A limit of
    // 64 bytes would leave only 32 of them.
    QTest::newRow("70 double-byte name cut to 64 characters")
        << oneEntry(times(kanji, 70), hiragana, "1") << oneEntryOut(times(kanji, 64), hiragana, "1");
    // 35 pairs are 70 characters in 105 bytes, and 32 pairs are 64 characters in 96 bytes. Cutting
    // at a fixed number of bytes could not satisfy both this row and the one above.
    QTest::newRow("70 mixed-width name cut to 64 characters")
        << oneEntry(times(halfKana + kanji, 35), "", "") << oneEntryOut(times(halfKana + kanji, 32), "", "");
    QTest::newRow("100 half-width name cut to 64")
        << oneEntry(times(halfKana, 100), "", "") << oneEntryOut(times(halfKana, 64), "", "");
    QTest::newRow("65 character reading cut to 64")
        << oneEntry("", times(hiragana, 65), "") << oneEntryOut("", times(hiragana, 64), "");
    QTest::newRow("40 character number cut to 32") << oneEntry("", "", times(wideZero + waveDash, 20))
                                                   << oneEntryOut("", "", times(wideZero + waveDash, 16));
    // Three full runs of ten digits make 30, and "01" brings the number to 32.
    QTest::newRow("40 ASCII number cut to 32")
        << oneEntry("", "", times("0123456789", 4)) << oneEntryOut("", "", times("0123456789", 3) + "01");
    // Some Shift_JIS tables read 81 5F as an ordinary backslash, which would be written back as
    // one byte. The characters that are kept must keep both bytes.
    QTest::newRow("backslash sign survives a cut")
        << oneEntry(times(backslash, 66), "", "") << oneEntryOut(times(backslash, 64), "", "");
    // Exactly 64, 64 and 32 characters: a field at its limit is not cut, only one beyond it.
    QTest::newRow("fields at the limits kept whole")
        << oneEntry(times(kanji, 64), times(hiragana, 64), times(wideZero, 32))
        << oneEntryOut(times(kanji, 64), times(hiragana, 64), times(wideZero, 32));
    // The same 33 characters pass whole as a name and lose one as a number.
    QTest::newRow("number limit is 32, not 64") << oneEntry(times(kanji, 33), "", times(kanji, 33))
                                                << oneEntryOut(times(kanji, 33), "", times(kanji, 32));
    // These bytes must survive unchanged although they are no valid text. The literal is split
    // after \x80 because a and b are hex digits and would be read as part of the escape.
    QTest::newRow("short fields keep bytes that are not Shift_JIS") << oneEntry("\xff\x80"
                                                                                "ab",
                                                                                "\x81", "\xa0\xfd")
                                                                    << oneEntryOut("\xff\x80"
                                                                                   "ab",
                                                                                   "\x81", "\xa0\xfd");
    QTest::newRow("lone LF stays in the field") << oneEntry("a\nb", "", "") << oneEntryOut("a\nb", "", "");

    const QByteArray second =
        times(kanji, 70) + "\r\n" + times(hiragana, 70) + "\r\n" + times(wideZero, 40) + "\r\n";
    const QByteArray secondCut =
        times(kanji, 64) + "\r\n" + times(hiragana, 64) + "\r\n" + times(wideZero, 32) + "\r\n";
    // Two long entries in a row show that the limits start again with each group of three lines:
    // 64, 64 and 32 for the second as for the first.
    QTest::newRow("every entry cut") << "H\r\n 100 \r\n 2 \r\n" + second + second
                                     << "START\r\n 100 \r\n 2 \r\n" + secondCut + secondCut;
}

void TestConversions::to210() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    const std::optional<QByteArray> converted = ConvertTo210(input);
    // Comes before the comparison because reading an empty optional is undefined.
    QVERIFY(converted);
    QCOMPARE(*converted, output);
}

// A complete file has a header, a capacity and a count, then whole groups of name, reading and
// number. These inputs stop short of that, and the answer must be nothing rather than a partly
// converted book.
void TestConversions::to210Incomplete_data() {
    QTest::addColumn<QByteArray>("input");
    const QByteArray entry = "name\r\nread\r\nnum\r\n";
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("header only") << QByteArray("H\r\n");
    QTest::newRow("no count line") << QByteArray("H\r\n 100 \r\n");
    QTest::newRow("ends after a name") << QByteArray("H\r\n 100 \r\n 1 \r\nname\r\n");
    QTest::newRow("ends after a reading") << QByteArray("H\r\n 100 \r\n 1 \r\nname\r\nread\r\n");
    QTest::newRow("second entry ends after its name") << "H\r\n 100 \r\n 2 \r\n" + entry + "name";
    // The blank line is the fourth after the count, so it is taken as the empty name of a second
    // entry whose reading and number are missing.
    QTest::newRow("blank line after the last entry starts another")
        << "H\r\n 100 \r\n 1 \r\n" + entry + "\r\n";
}

void TestConversions::to210Incomplete() {
    QFETCH(QByteArray, input);
    QCOMPARE(ConvertTo210(input), std::nullopt);
}

void TestConversions::fileReplacesOutputWhole() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString in = dir.filePath("pelnova200.dat");
    const QString out = dir.filePath("pelnova210.dat");
    writeFile(in, "H\r\n 100 \r\n 0 \r\n");
    // The old output is much longer than the new, so overwriting it in place without cutting it
    // off would leave a tail of x behind.
    writeFile(out, QByteArray(1000, 'x'));
    QVERIFY(ConvertFile(in, out, ConvertTo210));
    QCOMPARE(readFile(out), QByteArray("START\r\n 100 \r\n 0 \r\n"));
    QCOMPARE(readFile(in), QByteArray("H\r\n 100 \r\n 0 \r\n"));
    // Just the two files may remain, so a temporary file used for writing must be gone after a
    // success as well.
    QCOMPARE(entriesOf(dir.path()), QStringList({"pelnova200.dat", "pelnova210.dat"}));
}

void TestConversions::fileOutputMayBeInput() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("pelnova.dat");
    writeFile(path, " 100 \r\n 1 \r\na\r\nb\r\nc\r\n");
    // With the same path on both sides, the input must be read completely before the output is
    // replaced.
    QVERIFY(ConvertFile(path, path, ConvertTo200));
    QCOMPARE(readFile(path), QByteArray("START\r\n 100 \r\n 1 \r\na\r\nb\r\nc\r\n"));
    QVERIFY(ConvertFile(path, path, ConvertTo210));
    // The second step drops the START written by the first and writes its own, and the short
    // fields need no cut, so the bytes stay the same.
    QCOMPARE(readFile(path), QByteArray("START\r\n 100 \r\n 1 \r\na\r\nb\r\nc\r\n"));
}

// A conversion that fails leaves nothing half written: no new file, an existing one unchanged
// byte for byte, and no temporary file behind.
void TestConversions::failedFileLeavesOutputAlone_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("input");    // a name in the folder, or "" for a folder
    QTest::addColumn<QByteArray>("bytes"); // written to input unless null
    QTest::addColumn<QString>("output");
    QTest::newRow("2.10: ends after a name")
        << 210 << "in.dat" << QByteArray("H\r\n 100 \r\n 1 \r\nname\r\n") << "out.dat";
    QTest::newRow("2.10: ends after a reading")
        << 210 << "in.dat" << QByteArray("H\r\n 100 \r\n 1 \r\nname\r\nread") << "out.dat";
    // The failed conversion must not damage its own source: here the book being converted is also
    // the file that would be replaced.
    QTest::newRow("2.10: input is its own output")
        << 210 << "in.dat" << QByteArray("H\r\n 100 \r\n 1 \r\nname\r\n") << "in.dat";
    QTest::newRow("2.00: missing input") << 200 << "in.dat" << QByteArray() << "out.dat";
    QTest::newRow("2.00: input is a folder") << 200 << "" << QByteArray() << "out.dat";
    QTest::newRow("2.10: output folder missing")
        << 210 << "in.dat" << QByteArray("H\r\n 1 \r\n 0 \r\n") << "gone/out.dat";
}

void TestConversions::failedFileLeavesOutputAlone() {
    QFETCH(int, version);
    QFETCH(QString, input);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, output);
    const QByteArray old = "PELNOVA210\r\n 100 \r\n 0 \r\n\x82\xa0";
    // Each row runs twice in a new folder, first without an old output and then with one, since
    // failure must neither create a file nor change one.
    for (const bool existing : {false, true}) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString in = dir.filePath(input);
        const QString out = dir.filePath(output);
        // Rows with a null array have no input to write: the file is meant to be missing, or the
        // input is the folder itself.
        if (!bytes.isNull()) {
            writeFile(in, bytes);
        }
        // No old output is written where it would overwrite the input, nor in the folder that is
        // meant to be missing.
        if (existing && in != out && !output.contains(u'/')) {
            writeFile(out, old);
        }
        // Both snapshots are taken after the setup and before the conversion, so a difference
        // below can only come from ConvertFile.
        const QStringList before = entriesOf(dir.path());
        const QByteArray outBefore = readFile(out);

        QVERIFY(!ConvertFile(in, out, conversionFor(version)));
        QCOMPARE(entriesOf(dir.path()), before);
        // Existence is compared apart from the content because readFile gives an empty array both
        // for a missing file and for an empty one.
        QCOMPARE(QFile::exists(out), !outBefore.isNull());
        QCOMPARE(readFile(out), outBefore);
    }
}

// A 1.20 book taken through both steps is a 2.10 book that greets the user and holds the same
// entries in the same order.
void TestConversions::chainLoadsWithWelcome() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString v120 = dir.filePath("pelnova.dat");
    const QString v200 = dir.filePath("pelnova200.dat");
    const QString v210 = dir.filePath("pelnova210.dat");
    QVERIFY(QFile::copy(TEST_DATA "conv_pelnova.dat", v120));

    QVERIFY(ConvertFile(v120, v200, ConvertTo200));
    // The first step may only add a line: the rest must equal the old book byte for byte.
    QCOMPARE(readFile(v200), "START\r\n" + readFile(v120));
    QVERIFY(ConvertFile(v200, v210, ConvertTo210));

    PhoneBook book;
    // The folder is passed with its separator at the end, and the book is found there under the
    // name given to v210.
    const LoadResult result = LoadBook(book, dir.path() + QDir::separator());
    QCOMPARE(result.outcome, LoadOutcome::Loaded);
    QVERIFY(result.welcome);
    QCOMPARE(book.Capacity(), int16_t(100));
    QCOMPARE(book.Count(), int16_t(3));
    // Name, reading and number of each entry in turn. The second entry has no number, and the
    // third holds characters that are easily changed on the way through Unicode.
    const QStringList expected = {
        u"青木　一郎"_qs, u"あおきいちろう"_qs, u"03-1234-5678"_qs, u"ﾊﾝｶｸ ｶﾅｺ"_qs,      u"はんかくかなこ"_qs,
        QString(),        u"髙橋①～＼"_qs,      u"たかはし"_qs,     u"090-0000-1111"_qs,
    };
    for (int i = 1; i <= 3; ++i) {
        // Entry i starts at 3 * i - 3, so entry 2 uses the elements 3, 4 and 5.
        QCOMPARE(book.Names(i), expected[3 * i - 3]);
        QCOMPARE(book.Readings(i), expected[3 * i - 2]);
        QCOMPARE(book.Numbers(i), expected[3 * i - 1]);
    }
}

// A 1.x book that ends in Ctrl+Z goes through both steps and loads.
void TestConversions::chainThroughEndingCtrlZ() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString v120 = dir.filePath("pelnova.dat");
    const QString v200 = dir.filePath("pelnova200.dat");
    const QString v210 = dir.filePath("pelnova210.dat");
    // The Ctrl-Z stands behind the last line end. Kept as a line, it would be a name without a
    // reading, the kind of ending to210Incomplete expects to be refused.
    writeFile(v120, " 100 \r\n 1 \r\n" + kanji + "\r\n" + hiragana + "\r\n03\r\n\x1a");
    QVERIFY(ConvertFile(v120, v200, ConvertTo200));
    QVERIFY(ConvertFile(v200, v210, ConvertTo210));
    PhoneBook book;
    QCOMPARE(LoadBook(book, dir.path() + QDir::separator()).outcome, LoadOutcome::Loaded);
    // Exactly one entry, so the Ctrl-Z was not counted as a second; the number just before it must
    // be whole too.
    QCOMPARE(book.Count(), int16_t(1));
    QCOMPARE(book.Numbers(1), u"03"_qs);
}

QTEST_GUILESS_MAIN(TestConversions)
#include "test_conversions.moc"
