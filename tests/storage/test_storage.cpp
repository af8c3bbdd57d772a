/*
 * Checks how phone book and settings files are turned into bytes and back: the code page 932
 * converter, the line splitters, the number readers, and then loading, saving, replacing and
 * locking whole files. The converter is held both to fixed byte tables and to ICU's converter,
 * while the file cases work in a QTemporaryDir and mostly compare raw bytes, so a change of
 * spacing or line ending shows up as well as a changed value. A function whose name ends in _data
 * builds the rows and the slot of the same name runs once per row. Cases share no members; the
 * flush function replaced in failedFlushKeepsOldFile outlives its caller and has to be put back
 * there.
 */
#include "cp932/Cp932.h"
#include "cp932/Repertoire.h"
#include "storage/AppFolder.h"
#include "storage/BookFile.h"
#include "storage/FileLock.h"
#include "storage/FileSystem.h"
#include "storage/Lines.h"
#include "storage/NumberText.h"
#include "storage/ReadFile.h"
#include "storage/SafeFile.h"
#include "storage/Settings.h"
#include "tests/support/HostilePaths.h"
#include "tests/support/IcuCp932.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

// Lets the outcome enums serve as columns of a data table, which QtTest carries as QVariant. The
// macro specialises a template of the global namespace, so both lines stay outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(LoadOutcome)
Q_DECLARE_METATYPE(SaveOutcome)

namespace {

// Encode gives no sign when a character cannot be held (see cp932Dropped), so pass only text the
// code page has; otherwise the expected bytes would be wrong without notice.
QByteArray sjis(const QString& text) {
    return Cp932::Encode(text);
}

// A failed QVERIFY returns from this helper only: the case is marked failed but its caller runs
// on. The file is opened without QIODevice::Text so that CR LF stays as given on every system, and
// it is closed on return, before the code under test reads it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened and an empty file both give an empty array. The callers compare
// with bytes that are not empty, so a missing file still fails them.
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll();
}

// A complete settings file: twelve place lines and then the dial mode line. The numbers are 1000,
// 1015 and so on up to 1165, each with the space before and after that saved numbers have.
QByteArray optionLines(const QByteArray& last = "USEDIAL") {
    QByteArray s;
    for (int i = 0; i < 12; ++i) {
        s += " " + QByteArray::number(1000 + i * 15) + " \r\n";
    }
    return s + last + "\r\n";
}

} // namespace

// QtTest finds the cases through the private slots, in the order declared here, and pairs each
// with its _data slot by name. A function left out of this section, or a _data name that does not
// match, is simply not run as a case or not used for rows.
class TestStorage : public QObject {
    Q_OBJECT
private slots:
    void bookLockOutlivesItsFiles();
    void cp932RoundTrip_data();
    void cp932RoundTrip();
    void cp932AllSingleBytes();
    void cp932Unencodable();
    void cp932Dropped_data();
    void cp932Dropped();
    void cp932CanEncodeIsRoundTrip();
    void cp932LoneBytes();
    void untouchedEntryKeepsEveryByte();
    void cp932TableAgreesWithIcu();
    void cp932EncodeAgreesWithIcuForEveryCharacter();
    void cp932EncodeAgreesWithIcuAroundSurrogates_data();
    void cp932EncodeAgreesWithIcuAroundSurrogates();
    void lines_data();
    void lines();
    void lenientNumbers_data();
    void lenientNumbers();
    void numberForms();
    void loadBook_data();
    void loadBook();
    void loadKeepsEntriesAsRead();
    void loadedValuesBehaveAsOwnStrings();
    void loadMissingFile();
    void saveBookBytes();
    void saveThenLoad();
    void startBookBecomesOwnAfterSave();
    void saveRefusesLineBreaks_data();
    void saveRefusesLineBreaks();
    void settingsRoundTrip();
    void settingsDialMode_data();
    void settingsDialMode();
    void settingsShortFile();
    void appFolderSeparator_data();
    void appFolderSeparator();
    void filesThatAreNoFilesAreRefused_data();
    void filesThatAreNoFilesAreRefused();
    void linkedFilesAreRead();
    void readLimit();
    void folderNameNotInLocaleEncoding();
    void openBookSave_data();
    void openBookSave();
    void replaceFollowsLinkChains_data();
    void replaceFollowsLinkChains();
    void failedFlushKeepsOldFile();
    void newFileTakesOldRights();
};

// Rows where tables for Shift_JIS are known to differ, so that a swap of the converter's table is
// noticed. Each row has to hold in both directions, which also fixes the byte form chosen when a
// character has more than one.
void TestStorage::cp932RoundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Windows reads 81 60 as the full-width tilde U+FF5E, where the JIS tables give the wave dash
    // U+301C.
    QTest::newRow("wave dash") << QByteArray("\x81\x60") << QString(QChar(0xFF5E));
    QTest::newRow("full-width reverse solidus") << QByteArray("\x81\x5f") << QString(QChar(0xFF3C));
    QTest::newRow("backslash") << QByteArray("\x5c") << u"\\"_qs;
    QTest::newRow("NEC circled one") << QByteArray("\x87\x40") << u"①"_qs;
    QTest::newRow("NEC kabushiki") << QByteArray("\x87\x8a") << u"㈱"_qs;
    // This character has two codes in the code page, one in the NEC rows and one in the IBM rows.
    // Decoding accepts both, but encoding has to choose the IBM one, FB FC.
    QTest::newRow("IBM taka") << QByteArray("\xfb\xfc") << u"髙"_qs;
    // Half-width katakana take one byte each, and the voiced mark is a character of its own: six
    // bytes become six characters, with C0 read as U+FF80 and DE as U+FF9E.
    QTest::newRow("half-width katakana") << QByteArray("\xc0\xde\xb2\xd4\xd7\xb0") << u"ﾀﾞｲﾔﾗｰ"_qs;
    QTest::newRow("name") << QByteArray("\x8e\x52\x93\x63\x91\xbe\x98\x59") << u"山田太郎"_qs;
    // Some conversion tables exchange these three control codes among themselves; here each has to
    // stay itself.
    QTest::newRow("control codes kept") << QByteArray("\x1a\x1c\x7f") << QString::fromLatin1("\x1a\x1c\x7f");
}

void TestStorage::cp932RoundTrip() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(Cp932::Decode(bytes), text);
    QCOMPARE(Cp932::Encode(text), bytes);
    QVERIFY(Cp932::CanEncode(text));
}

void TestStorage::cp932AllSingleBytes() {
    for (int b = 0; b < 0x80; ++b) {
        // Built from a length and a character, so that the zero byte is a real one-byte input and
        // not the end of a literal.
        const QByteArray one(1, char(b));
        QCOMPARE(Cp932::Decode(one), QString(QChar(b)));
        QCOMPARE(Cp932::Encode(QString(QChar(b))), one);
    }
    // A lead byte without its trail byte is not a character.
    QCOMPARE(Cp932::Decode("\x82"), QString(QChar(0xFFFD)));
    // CR cannot be a trail byte, so the decoder gives U+FFFD for 82 alone and then reads CR
    // afresh. If it swallowed the CR, a damaged value would join the next line and shift every
    // later line of a book.
    QCOMPARE(Cp932::Decode("\x82\r\nA"), QString(QChar(0xFFFD)) + QStringLiteral("\r\nA"));
}

// An accented letter, a currency sign and a character that needs a surrogate pair are all refused.
// The last line is the counterpart, so that a CanEncode that refuses everything does not pass.
void TestStorage::cp932Unencodable() {
    QVERIFY(!Cp932::CanEncode(u"caf\u00e9"_qs));
    QVERIFY(!Cp932::CanEncode(u"\u20ac"_qs));
    QVERIFY(!Cp932::CanEncode(u"😀"_qs));
    QVERIFY(Cp932::CanEncode(u"やまだ 03-1234-5678"_qs));
}

// The converter writes nothing for these, and says nothing; so they are not held.
void TestStorage::cp932Dropped_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("zero-width space") << u"山\u200B田"_qs;
    QTest::newRow("zero-width non-joiner") << u"a\u200Cb"_qs;
    QTest::newRow("zero-width joiner") << u"a\u200Db"_qs;
    QTest::newRow("byte order mark") << u"\uFEFF山田"_qs;
    QTest::newRow("variation selector 1") << u"葛\uFE00"_qs;
    QTest::newRow("variation selector 16") << u"a\uFE0F"_qs;
    QTest::newRow("soft hyphen") << u"a\u00ADb"_qs;
    QTest::newRow("word joiner") << u"a\u2060b"_qs;
    QTest::newRow("left-to-right mark") << u"a\u200Eb"_qs;
    QTest::newRow("ideographic variation selector") << u"葛\U000E0100"_qs;
    QTest::newRow("one-way private use") << u"\uF86F"_qs;
}

void TestStorage::cp932Dropped() {
    QFETCH(QString, text);
    // First shows that the loss is real, then that CanEncode reports it: a name with a zero-width
    // space between its two characters comes back without it, so code that only looked at Encode's
    // result would store a different name.
    QVERIFY(Cp932::Decode(Cp932::Encode(text)) != text);
    QVERIFY(!Cp932::CanEncode(text));
}

// Held means written and read back unchanged, for every character (U+FFFD, which stands for bytes
// that were no character, aside).
void TestStorage::cp932CanEncodeIsRoundTrip() {
    for (char32_t c = 0; c < 0x30000; ++c) {
        // Surrogates are not characters on their own and U+FFFD is set aside. Of plane 2 only the
        // last sixteen code points, 2FFF0 to 2FFFF, are tried, which keeps the loop short.
        if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFD || (c >= 0x20000 && c < 0x2FFF0)) {
            continue;
        }
        const QString text = QString::fromUcs4(&c, 1);
        const bool kept = Cp932::Decode(Cp932::Encode(text)) == text;
        QVERIFY2(Cp932::CanEncode(text) == kept, qPrintable(QString::number(uint(c), 16)));
    }
    // The tags and the supplementary variation selectors, E0000 to E01EF, lie beyond the loop
    // above. Here the answer is fixed as not held, rather than compared with a round trip.
    for (char32_t c = 0xE0000; c < 0xE01F0; ++c) {
        QVERIFY2(!Cp932::CanEncode(QString::fromUcs4(&c, 1)), qPrintable(QString::number(uint(c), 16)));
    }
}

// Windows reads these single bytes as characters of their own and writes them back.
void TestStorage::cp932LoneBytes() {
    // 80 becomes U+0080 and the other four become private use characters, A0 as U+F8F0 and FD, FE
    // and FF as U+F8F1 to U+F8F3. Each byte needs a character of its own, or saving could not tell
    // which byte to write back.
    const std::pair<char, char16_t> lone[] = {
        {'\x80', 0x0080}, {'\xa0', 0xF8F0}, {'\xfd', 0xF8F1}, {'\xfe', 0xF8F2}, {'\xff', 0xF8F3}};
    for (const auto& [byte, ch] : lone) {
        const QByteArray one(1, byte);
        QCOMPARE(Cp932::Decode(one), QString(QChar(ch)));
        QCOMPARE(IcuCp932::Decode(one), QString(QChar(ch)));
        QCOMPARE(Cp932::Encode(QString(QChar(ch))), one);
        QVERIFY(Cp932::CanEncode(QString(QChar(ch))));
        // Between a two-byte character and a letter the lone byte still takes exactly one byte:
        // for U+F8F0 the result is 8E 52 A0 61.
        QCOMPARE(Cp932::Encode(u"山"_qs + QChar(ch) + u"a"_qs), QByteArray("\x8e\x52") + byte + 'a');
    }
}

// An entry the user never touched is written back byte for byte, the lone bytes included.
void TestStorage::untouchedEntryKeepsEveryByte() {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    // The first name is cut into several literals because a hex escape takes in every hex digit
    // after it: \x80 followed directly by B would be read as one longer escape. A0 appears in both
    // its roles, alone in the names and as the trail byte of 82 A0 in the first reading. The
    // header and the numbers already have the form a save writes, so the whole file can be
    // compared.
    const QByteArray file = QByteArray("PELNOVA210\r\n 10 \r\n 2 \r\n") +
                            "A\x80"
                            "B\xa0"
                            "C\xfd\xfe\xff\r\n" +
                            "\x82\xa0\r\n03\r\n" + "\x8e\x52\x93\x63\xa0\r\n\x82\xe2\r\n\x80\r\n";
    writeFile(dir.filePath("pelnova210.dat"), file);
    PhoneBook book;
    QCOMPARE(LoadBook(book, folder).outcome, LoadOutcome::Loaded);
    QVERIFY(SaveBook(book, folder));
    QCOMPARE(readFile(dir.filePath("pelnova210.dat")), file);
}

// The fast decoder must read every byte sequence exactly as ICU's converter does (which is told
// only how Windows reads its five lone single bytes).
// Every character, a surrogate on its own included, is written as ICU's converter writes it (with
// the lone bytes as themselves), and is held exactly when ICU's converters bring it back.
void TestStorage::cp932EncodeAgreesWithIcuForEveryCharacter() {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Up to FFFF the text is made from the code unit itself, which lets a lone surrogate
        // through; above that fromUcs4 makes the pair.
        const QString text = c <= 0xFFFF ? QString(QChar(char16_t(c))) : QString::fromUcs4(&c, 1);
        const QString shown = QString::number(uint(c), 16);
        QVERIFY2(Cp932::Encode(text) == IcuCp932::Encode(text), qPrintable(shown));
        QVERIFY2(FirstCharOutsideCp932(text) == IcuCp932::FirstCharOutside(text), qPrintable(shown));
    }
}

// Encoding one character at a time cannot show faults in how neighbours are handled, so these rows
// put whole and broken pairs next to kana, to each other and to characters that are written as one
// lone byte.
void TestStorage::cp932EncodeAgreesWithIcuAroundSurrogates_data() {
    QTest::addColumn<QString>("text");
    // The two halves of U+1F600: D83D gives 3D as its upper ten bits and DE00 gives 200 as its
    // lower ten, so 10000 + F400 + 200, all in hex.
    const QChar high(char16_t(0xD83D));
    const QChar low(char16_t(0xDE00));
    const QChar lone(char16_t(0xF8F0)); // written as the single byte 0xA0
    QTest::newRow("pair") << QString(high) + low;
    QTest::newRow("pair between kana") << u"あ"_qs + high + low + u"い"_qs;
    QTest::newRow("high at the end") << u"山田"_qs + high;
    QTest::newRow("low at the start") << QString(low) + u"山田"_qs;
    QTest::newRow("low then high") << QString(low) + high + u"a"_qs;
    // The first high half has no partner and counts alone; the second one pairs with the low half.
    // Pairing from the wrong end would leave a different character over.
    QTest::newRow("two highs then low") << QString(high) + high + low;
    QTest::newRow("high before a lone byte") << QString(high) + lone + u"a"_qs;
    // The two halves would form a pair if the character between them were taken out before
    // pairing; they have to stay two lone surrogates.
    QTest::newRow("pair split by a lone byte") << QString(high) + lone + low;
    // The literal holds an invisible variation selector after its first character. An editor that
    // strips it would leave a row of two ordinary characters that tests nothing.
    QTest::newRow("ignorable pair") << u"葛󠄀山"_qs;
    QTest::newRow("controls and wave dash")
        << QString::fromLatin1("\x1a\x1c\x7f") + QChar(0xFF5E) + QChar(0x301C);
    QTest::newRow("every lone byte") << u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3"_qs;
    QTest::newRow("extensions and substitutions") << u"①㈱髙\u00e9\u20ac\u200b\uFEFF\uF86F\uFFFD"_qs;
}

void TestStorage::cp932EncodeAgreesWithIcuAroundSurrogates() {
    QFETCH(QString, text);
    QCOMPARE(Cp932::Encode(text), IcuCp932::Encode(text));
    QCOMPARE(FirstCharOutsideCp932(text), IcuCp932::FirstCharOutside(text));
}

void TestStorage::cp932TableAgreesWithIcu() {
    QByteArray all;
    // All 65536 pairs of bytes, each followed by CR LF, 262144 bytes in one text. The line ending
    // brings both decoders back into step after a pair that ends in an open lead byte, so one pair
    // cannot hide the next.
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            all += char(lead);
            all += char(trail);
            all += "\r\n";
        }
    }
    QCOMPARE(Cp932::Decode(all), IcuCp932::Decode(all));
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. Only the top
    // eight bits of each step are used, as the low bits of such a generator repeat after a short
    // cycle.
    uint32_t seed = 12345;
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes;
        for (int i = 0; i < 64; ++i) {
            seed = seed * 1103515245u + 12345u;
            bytes += char(seed >> 24);
        }
        QCOMPARE(Cp932::Decode(bytes), IcuCp932::Decode(bytes));
    }
    // From the other side: the bytes ICU writes for each character of the basic plane it can hold.
    UErrorCode status = U_ZERO_ERROR;
    // The deleter closes the converter on every way out, including a QVERIFY that returns early.
    // Should the open fail, status holds the error and the check after the next call reports it.
    const std::unique_ptr<UConverter, void (*)(UConverter*)> to(ucnv_open("windows-932", &status),
                                                                ucnv_close);
    // ICU would otherwise write a substitute for a character it lacks. With the stop callback the
    // conversion fails instead, which is how the loop tells held characters from the rest.
    ucnv_setFromUCallBack(to.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    QVERIFY(U_SUCCESS(status));
    int held = 0;
    // UChar has 16 bits, so after FFFF the counter wraps to 0 and the loop ends. A test for c <=
    // 0xFFFF would never become false.
    for (UChar c = 1; c != 0; ++c) {
        char bytes[4];
        // ICU functions return at once when handed a status that already holds an error, so
        // without this reset the first character not held would make all later ones look not held
        // too.
        status = U_ZERO_ERROR;
        const int32_t n = ucnv_fromUChars(to.get(), bytes, sizeof bytes, &c, 1, &status);
        if (U_FAILURE(status) || n <= 0) {
            continue;
        }
        const QByteArrayView written(bytes, n);
        // The two decoders are compared with each other and not with c, so a character whose bytes
        // decode to a different one is no failure here.
        QVERIFY2(Cp932::Decode(written) == IcuCp932::Decode(written), qPrintable(QString::number(c, 16)));
        ++held;
    }
    // Guards against an empty run: if ICU refused nearly everything, the loop would skip its
    // comparisons and the case would pass without having checked anything.
    QVERIFY(held > 7000);
}

// The rule behind the rows: CR ends a line and takes a following LF with it, while an LF without a
// CR before it belongs to the value. So a CR CR LF ends two lines, the second of them empty, and a
// text with LF only is one single line.
void TestStorage::lines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("expected");
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QList<QByteArray>{"a", "b"};
    QTest::newRow("lone CR") << QByteArray("a\rb\r") << QList<QByteArray>{"a", "b"};
    QTest::newRow("lone LF inside a value") << QByteArray("a\nb\r\nc") << QList<QByteArray>{"a\nb", "c"};
    QTest::newRow("last line without ending") << QByteArray("a\r\nb") << QList<QByteArray>{"a", "b"};
    QTest::newRow("empty lines") << QByteArray("\r\n\r\n") << QList<QByteArray>{"", ""};
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\n") << QList<QByteArray>{"a", ""};
    // No bytes means no lines at all, unlike a lone CR LF, which is one empty line.
    QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{};
    QTest::newRow("LF only") << QByteArray("a\nb\n") << QList<QByteArray>{"a\nb\n"};
}

void TestStorage::lines() {
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, expected);
    ByteLines lines(bytes);
    QList<QByteArray> got;
    QByteArrayView line;
    while (lines.Next(line)) {
        got << line.toByteArray();
    }
    QCOMPARE(got, expected);
    // Once at the end, Next keeps answering false; a loop may ask again without getting the last
    // line twice.
    QVERIFY(!lines.Next(line));

    // Latin-1 turns each byte into one character, so the text splitter can be held to the same
    // expected rows as the byte splitter. The count at the end catches lines it left out.
    const QString text = QString::fromLatin1(bytes);
    TextLines textLines(text);
    QStringView textLine;
    qsizetype n = 0;
    while (textLines.Next(textLine)) {
        QCOMPARE(textLine.toLatin1(), expected[n++]);
    }
    QCOMPARE(n, expected.size());
}

// Spaces, tabs and LF are skipped wherever they stand, reading stops at the first character that
// does not fit, and text without digits is 0. Halves go to the even neighbour. A result outside
// -32768 to 32767 gives no value, and the value column of such a row is not looked at.
void TestStorage::lenientNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "3" << true << 3;
    QTest::newRow("spaces around") << " 3 " << true << 3;
    QTest::newRow("spaces inside") << "1 2" << true << 12;
    QTest::newRow("tab and LF") << "\t1\n0" << true << 10;
    QTest::newRow("half up to even") << "3.5" << true << 4;
    QTest::newRow("half down to even") << "2.5" << true << 2;
    QTest::newRow("negative half") << "-2.5" << true << -2;
    QTest::newRow("just below half") << "2.49" << true << 2;
    QTest::newRow("plus sign") << "+7" << true << 7;
    QTest::newRow("negative") << "-5" << true << -5;
    QTest::newRow("hex") << "&H1F" << true << 31;
    QTest::newRow("hex lower case") << "&hff" << true << 255;
    QTest::newRow("octal") << "&O17" << true << 15;
    QTest::newRow("exponent E") << "1E2" << true << 100;
    // D works as an exponent sign like E: 15D-1 is 1.5, which rounds to 2.
    QTest::newRow("exponent D") << "15D-1" << true << 2;
    QTest::newRow("exponent without digits") << "5E" << true << 5;
    QTest::newRow("junk after digits") << "12abc" << true << 12;
    // The number ends before the second point: 1.5 is read and rounded to 2.
    QTest::newRow("second point ends") << "1.5.9" << true << 2;
    QTest::newRow("empty") << "" << true << 0;
    QTest::newRow("letters only") << "abc" << true << 0;
    QTest::newRow("ampersand alone") << "&" << true << 0;
    QTest::newRow("largest") << "32767" << true << 32767;
    QTest::newRow("smallest") << "-32768" << true << -32768;
    QTest::newRow("overflow") << "32768" << false << 0;
    // The range is checked after rounding: 32767.5 goes to the even 32768, one too many.
    QTest::newRow("overflow after rounding") << "32767.5" << false << 0;
    QTest::newRow("below range") << "-32769" << false << 0;
    QTest::newRow("huge exponent") << "1E999" << false << 0;
    QTest::newRow("tiny exponent") << "1E-999" << true << 0;
    // &H8000 is taken as 32768 and refused; it does not wrap round to -32768.
    QTest::newRow("hex overflow") << "&H8000" << false << 0;
    QTest::newRow("full-width digits are not digits") << "１２" << true << 0;
}

void TestStorage::lenientNumbers() {
    QFETCH(QString, text);
    QFETCH(bool, fits);
    QFETCH(int, value);
    const auto n = NumberText::ReadInt16(text);
    QCOMPARE(n.has_value(), fits);
    if (fits) {
        QCOMPARE(int(*n), value);
    }
}

// A number that is not negative gets a space in the place of the minus sign. FileForm adds a space
// after the number, as saved files have it, and SignedForm does not, so the two are not
// interchangeable where bytes are compared.
void TestStorage::numberForms() {
    QCOMPARE(NumberText::FileForm(100), u" 100 "_qs);
    QCOMPARE(NumberText::FileForm(0), u" 0 "_qs);
    QCOMPARE(NumberText::FileForm(-5), u"-5 "_qs);
    QCOMPARE(NumberText::FileForm(1845.0f), u" 1845 "_qs);
    QCOMPARE(NumberText::FileForm(-300.0f), u"-300 "_qs);
    QCOMPARE(NumberText::FileForm(12.5f), u" 12.5 "_qs);
    QCOMPARE(NumberText::SignedForm(5), u" 5"_qs);
    QCOMPARE(NumberText::SignedForm(-5), u"-5"_qs);
    // ReadWholeNumber puts up with spaces around the number but is otherwise strict: it gives
    // nothing for 12px or for empty text, where ReadInt16 would make do with 12 and 0.
    QCOMPARE(NumberText::ReadWholeNumber(u" 1845 "), std::optional<double>(1845));
    QCOMPARE(NumberText::ReadWholeNumber(u"-15"), std::optional<double>(-15));
    QVERIFY(!NumberText::ReadWholeNumber(u"abc"));
    QVERIFY(!NumberText::ReadWholeNumber(u""));
    QVERIFY(!NumberText::ReadWholeNumber(u"12px"));
}

// A book is a header line, the capacity, the count, and then three lines for each entry. The
// header alone decides between WrongHeader and the rest and also sets welcome. Capacity and count
// are compared for Loaded rows only, so the zeros in the other rows are fillers.
void TestStorage::loadBook_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<LoadOutcome>("outcome");
    QTest::addColumn<bool>("welcome");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("count");
    const QByteArray entry = sjis(u"山田\r\nやまだ\r\n03-1234-5678\r\n"_qs);

    QTest::newRow("START empty") << QByteArray("START\r\n 100 \r\n 0 \r\n") << LoadOutcome::Loaded << true
                                 << 100 << 0;
    QTest::newRow("own header") << QByteArray("PELNOVA210\r\n 100 \r\n 1 \r\n") + entry << LoadOutcome::Loaded
                                << false << 100 << 1;
    QTest::newRow("count plain") << QByteArray("PELNOVA210\r\n10\r\n1\r\n") + entry << LoadOutcome::Loaded
                                 << false << 10 << 1;
    QTest::newRow("lone CR lines") << QByteArray("PELNOVA210\r10\r1\r") + sjis(u"山田\rやまだ\r03\r"_qs)
                                   << LoadOutcome::Loaded << false << 10 << 1;
    QTest::newRow("last line without ending")
        << QByteArray("PELNOVA210\r\n10\r\n1\r\nA\r\nあ\r\n0") << LoadOutcome::Loaded << false << 10 << 1;
    QTest::newRow("capacity above 1000")
        << QByteArray("PELNOVA210\r\n 2000 \r\n 0 \r\n") << LoadOutcome::Loaded << false << 2000 << 0;
    // A count below zero is no error: the book loads without entries and keeps -3 as its count.
    QTest::newRow("negative count") << QByteArray("PELNOVA210\r\n 10 \r\n-3 \r\n") << LoadOutcome::Loaded
                                    << false << 10 << -3;
    QTest::newRow("lines after the entries")
        << QByteArray("PELNOVA210\r\n 10 \r\n 0 \r\nrest\r\n") << LoadOutcome::Loaded << false << 10 << 0;
    QTest::newRow("lower-case header")
        << QByteArray("pelnova210\r\n 10 \r\n 0 \r\n") << LoadOutcome::WrongHeader << false << 0 << 0;
    QTest::newRow("old header") << QByteArray("PELNOVA200\r\n 10 \r\n 0 \r\n") << LoadOutcome::WrongHeader
                                << false << 0 << 0;
    QTest::newRow("header with a space")
        << QByteArray("START \r\n 10 \r\n 0 \r\n") << LoadOutcome::WrongHeader << false << 0 << 0;
    // Without a CR the whole file is one line, and that line is not START; hence WrongHeader and
    // not a missing capacity.
    QTest::newRow("LF-only file") << QByteArray("START\n 10 \n 0 \n") << LoadOutcome::WrongHeader << false
                                  << 0 << 0;
    QTest::newRow("empty file") << QByteArray() << LoadOutcome::Failed << false << 0 << 0;
    // Welcome is true although the load fails: it follows from the START header, which was read
    // before the count was found missing. Callers have to look at the outcome as well.
    QTest::newRow("no count line") << QByteArray("START\r\n 10 \r\n") << LoadOutcome::Failed << true << 0
                                   << 0;
    QTest::newRow("entry cut after two lines")
        << QByteArray("PELNOVA210\r\n 10 \r\n 1 \r\nA\r\nあ\r\n") << LoadOutcome::Failed << false << 0 << 0;
    QTest::newRow("largest capacity")
        << QByteArray("PELNOVA210\r\n 32767 \r\n 0 \r\n") << LoadOutcome::Loaded << false << 32767 << 0;
    QTest::newRow("capacity too large")
        << QByteArray("PELNOVA210\r\n 32768 \r\n 0 \r\n") << LoadOutcome::TooLarge << false << 0 << 0;
    QTest::newRow("count too large") << QByteArray("START\r\n 10 \r\n 99999 \r\n") << LoadOutcome::TooLarge
                                     << true << 0 << 0;
    // 32767.5 rounds to 32768 and only then is found too large, as in lenientNumbers.
    QTest::newRow("count too large after rounding")
        << QByteArray("PELNOVA210\r\n 10 \r\n 32767.5 \r\n") << LoadOutcome::TooLarge << false << 0 << 0;
    // Only numbers past the upper end count as TooLarge; one below the range is a plain failure,
    // like the zero and negative capacities further down.
    QTest::newRow("capacity too far below zero")
        << QByteArray("PELNOVA210\r\n-40000 \r\n 0 \r\n") << LoadOutcome::Failed << false << 0 << 0;
    QTest::newRow("capacity zero") << QByteArray("START\r\n 0 \r\n 0 \r\n") << LoadOutcome::Failed << true
                                   << 0 << 0;
    QTest::newRow("capacity negative")
        << QByteArray("PELNOVA210\r\n-1 \r\n 0 \r\n") << LoadOutcome::Failed << false << 0 << 0;
    QTest::newRow("more entries than capacity")
        << QByteArray("PELNOVA210\r\n 1 \r\n 2 \r\na\r\nあ\r\n1\r\nb\r\nい\r\n2\r\n") << LoadOutcome::Failed
        << false << 0 << 0;
}

void TestStorage::loadBook() {
    QFETCH(QByteArray, bytes);
    QFETCH(LoadOutcome, outcome);
    QFETCH(bool, welcome);
    QFETCH(int, capacity);
    QFETCH(int, count);
    QTemporaryDir dir;
    writeFile(dir.filePath("pelnova210.dat"), bytes);
    PhoneBook book;
    const LoadResult result = LoadBook(book, dir.path() + u'/');
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.welcome, welcome);
    if (outcome == LoadOutcome::Loaded) {
        QCOMPARE(int(book.Capacity()), capacity);
        QCOMPARE(int(book.Count()), count);
    }
}

// The entries stay in the order of the file, although their readings are not in order: loading
// does not sort. Katakana readings, an empty number and an LF inside a name are kept as well, so
// BookBytes gives the same bytes back.
void TestStorage::loadKeepsEntriesAsRead() {
    const QByteArray bytes = "PELNOVA210\r\n 5 \r\n 3 \r\n" +
                             sjis(u"ん\r\nん\r\n\r\n髙橋①\r\nタカハシ\r\n(03)1234\r\nA\nB\r\nあ\r\n1\r\n"_qs);
    PhoneBook book;
    QCOMPARE(ReadBook(bytes, book).outcome, LoadOutcome::Loaded);
    QCOMPARE(book.Names(1), u"ん"_qs);
    QCOMPARE(book.Numbers(1), QString());
    QCOMPARE(book.Names(2), u"髙橋①"_qs);
    QCOMPARE(book.Readings(2), u"タカハシ"_qs);
    QCOMPARE(book.Numbers(2), u"(03)1234"_qs);
    QCOMPARE(book.Names(3), u"A\nB"_qs);
    QCOMPARE(BookBytes(book), bytes);
}

// The loaded values may share their storage; each must still read as a terminated string and
// change alone, whoever else still holds the text it came from.
void TestStorage::loadedValuesBehaveAsOwnStrings() {
    // Mixes CR with CR LF, has an empty number and ends without a line ending, so that values lie
    // one or two characters apart in the text and the last one reaches its very end.
    const QByteArray bytes = "PELNOVA210\r\n 5 \r\n 3 \r\n" +
                             sjis(u"青木\r\nあおき\r\n03-1\r鈴木\rすずき\r\n\r\n山田\r\nやまだ\r\n9"_qs);
    PhoneBook book;
    QCOMPARE(ReadBook(bytes, book).outcome, LoadOutcome::Loaded);
    for (int slot = 1; slot <= 3; ++slot) {
        for (const QString& value : {book.Names(slot), book.Readings(slot), book.Numbers(slot)}) {
            // In the file a CR follows the value, or nothing at all. Code that hands the
            // characters to a function expecting a terminated string relies on finding a zero
            // there instead.
            QCOMPARE(value.utf16()[value.size()], u'\0');
        }
    }
    QString number = book.Numbers(1);
    // Appending has to give this copy storage of its own. Written in place, the two new digits
    // would run over the line ending and into the name of entry 2, which the next lines check.
    number.append(u"23"_qs);
    QCOMPARE(book.Numbers(1), u"03-1"_qs);
    QCOMPARE(book.Names(2), u"鈴木"_qs);
    // The new reading still sorts between the other two, so the entry keeps slot 2, and its
    // neighbours on both sides must be unchanged.
    QCOMPARE(book.ChangeEntry(2, u"佐藤"_qs, u"さとう"_qs, u"2"_qs), 2);
    QCOMPARE(book.Names(1), u"青木"_qs);
    QCOMPARE(book.Names(3), u"山田"_qs);

    // The last holder of the text grows its value in place without touching what followed it.
    QString reading = book.Readings(1);
    // Empties the book, so that reading is left as a holder of the loaded text when it grows.
    // number got its own storage through the append above and must not notice.
    book.SetWhole(5, 0);
    reading.append(u"たろう"_qs);
    QCOMPARE(reading, u"あおきたろう"_qs);
    QCOMPARE(number, u"03-123"_qs);
    reading.clear();
    QCOMPARE(number, u"03-123"_qs);
}

void TestStorage::loadMissingFile() {
    QTemporaryDir dir;
    PhoneBook book;
    const LoadResult result = LoadBook(book, dir.path() + u'/');
    QCOMPARE(result.outcome, LoadOutcome::Failed);
    QVERIFY(!result.welcome);
}

void TestStorage::saveBookBytes() {
    PhoneBook book;
    book.SetWhole(100, 0);
    QCOMPARE(BookBytes(book), QByteArray("PELNOVA210\r\n 100 \r\n 0 \r\n"));
    // An empty number is still written as an empty line. Each entry has to take three lines, or
    // the reader would take the next name for the number.
    book.InsertOrdered(u"山田"_qs, u"やまだ"_qs, QString());
    QCOMPARE(BookBytes(book),
             QByteArray("PELNOVA210\r\n 100 \r\n 1 \r\n") + sjis(u"山田\r\nやまだ\r\n\r\n"_qs));
}

void TestStorage::saveThenLoad() {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    PhoneBook book;
    book.SetWhole(50, 0);
    // Entered against the order of the readings: the second entry sorts first and comes back in
    // slot 1. Both names use characters beyond plain JIS, the full-width tilde and the bracketed
    // sign.
    book.InsertOrdered(u"鈴木～"_qs, u"すずき"_qs, u"090-0000-0000"_qs);
    book.InsertOrdered(u"㈱青木"_qs, u"あおき"_qs, QString());
    QVERIFY(SaveBook(book, folder));
    PhoneBook again;
    QCOMPARE(LoadBook(again, folder).outcome, LoadOutcome::Loaded);
    QCOMPARE(again.Count(), int16_t(2));
    QCOMPARE(again.Names(1), u"㈱青木"_qs);
    QCOMPARE(again.Names(2), u"鈴木～"_qs);
    QCOMPARE(again.Numbers(1), QString());
    QCOMPARE(readFile(dir.filePath("pelnova210.dat")), BookBytes(book));
    // The book is the only file left in the folder, so whatever a save used on the way is gone
    // again.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"pelnova210.dat"});
}

void TestStorage::startBookBecomesOwnAfterSave() {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    writeFile(dir.filePath("pelnova210.dat"), "START\r\n 100 \r\n 0 \r\n");
    PhoneBook book;
    QVERIFY(LoadBook(book, folder).welcome);
    book.InsertOrdered(u"a"_qs, u"あ"_qs, u"1"_qs);
    QVERIFY(SaveBook(book, folder));
    QVERIFY(readFile(dir.filePath("pelnova210.dat")).startsWith("PELNOVA210\r\n"));
    // The save wrote the program's own header in place of START, so the second load no longer asks
    // for a welcome.
    QVERIFY(!LoadBook(book, folder).welcome);
}

void TestStorage::saveRefusesLineBreaks_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("brk");
    for (const auto& [field, label] : {std::pair{0, "name"}, {1, "reading"}, {2, "number"}}) {
        for (const auto& [brk, kind] : {std::pair{u"\r\n"_qs, "CR LF"}, {u"\n"_qs, "LF"}, {u"\r"_qs, "CR"}}) {
            QTest::addRow("%s, %s", label, kind) << field << brk;
        }
    }
}

// A value with a line break would shift every later line of the file: the save fails instead,
// and the old file stays as it was.
void TestStorage::saveRefusesLineBreaks() {
    QFETCH(int, field);
    QFETCH(QString, brk);
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QByteArray old = "PELNOVA210\r\n 10 \r\n 0 \r\n";
    writeFile(dir.filePath("pelnova210.dat"), old);
    QString values[3] = {u"山田"_qs, u"やまだ"_qs, u"03"_qs};
    // The break goes after the first character, inside the value, so that trimming the ends could
    // not remove it.
    values[field].insert(1, brk);
    PhoneBook book;
    book.SetWhole(10, 0);
    // A faultless entry comes first in the book. The save must still refuse as a whole and not
    // leave a file with only the entries before the bad one.
    book.InsertOrdered(u"青木"_qs, u"あおき"_qs, u"1"_qs);
    book.InsertOrdered(values[0], values[1], values[2]);
    QVERIFY(!SaveBook(book, folder));
    QCOMPARE(readFile(dir.filePath("pelnova210.dat")), old);
    // Hidden files are listed too, so a temporary file with a leading dot would be found.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"pelnova210.dat"});
}

void TestStorage::settingsRoundTrip() {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QByteArray bytes;
    // Twelve lines, a top and a left for each window in turn: the first pair is Main's, the third
    // and fourth lines are Touroku's, and the sixth, 1e3, is Del's left, read as 1000. Spacing and
    // spelling differ on purpose, to show later that they survive a save.
    const QList<QByteArray> values{" 1800 ", "3000", "abc",  " 4200 ", "",    "1e3",
                                   " 10 ",   " 20 ", "-15 ", " 0 ",    " 5 ", " 6 "};
    for (const QByteArray& s : values) {
        bytes += s + "\r\n";
    }
    writeFile(dir.filePath("OPTION.dat"), bytes + "USEDIAL\r\n");
    WindowPlaces places;
    QCOMPARE(LoadSettings(places, folder), std::optional<bool>(true));
    QCOMPARE(places.Top(WindowSlot::Main).Twips(), std::optional<double>(1800));
    // abc is no number, so this place has no position; the text itself is still kept for saving.
    QVERIFY(!places.Top(WindowSlot::Touroku).Twips());
    QCOMPARE(places.Left(WindowSlot::Del).Twips(), std::optional<double>(1000));

    // Untouched slots go back as read; remembered ones in the number form.
    QVERIFY(SaveSettings(places, true, folder));
    QCOMPARE(readFile(dir.filePath("OPTION.dat")), bytes + "USEDIAL\r\n");
    places.Top(WindowSlot::Touroku).number = 1845.0f;
    places.Left(WindowSlot::Touroku).number = -300.0f;
    QVERIFY(SaveSettings(places, false, folder));
    QByteArray expected = bytes;
    // Only the two remembered lines change, abc to 1845 and 4200 to -300, both in FileForm's
    // spacing. The odd spellings in the other ten stay.
    expected.replace("abc\r\n 4200 \r\n", " 1845 \r\n-300 \r\n");
    QCOMPARE(readFile(dir.filePath("OPTION.dat")), expected + "NOTDIAL\r\n");
}

// Only the exact text NOTDIAL switches dialling off; anything else on the last line, even nothing,
// leaves it on.
void TestStorage::settingsDialMode_data() {
    QTest::addColumn<QByteArray>("last");
    QTest::addColumn<bool>("dial");
    QTest::newRow("USEDIAL") << QByteArray("USEDIAL") << true;
    QTest::newRow("NOTDIAL") << QByteArray("NOTDIAL") << false;
    QTest::newRow("lower case stays on") << QByteArray("notdial") << true;
    QTest::newRow("trailing space stays on") << QByteArray("NOTDIAL ") << true;
    QTest::newRow("empty stays on") << QByteArray("") << true;
}

void TestStorage::settingsDialMode() {
    QFETCH(QByteArray, last);
    QFETCH(bool, dial);
    WindowPlaces places;
    QCOMPARE(ReadSettings(optionLines(last), places), std::optional<bool>(dial));
}

void TestStorage::settingsShortFile() {
    WindowPlaces places;
    QByteArray twelve = optionLines();
    // Cuts off the mode line. The twelve places are all there, yet without the thirteenth line the
    // settings count as not read.
    twelve.chop(QByteArray("USEDIAL\r\n").size());
    QVERIFY(!ReadSettings(twelve, places));
    QVERIFY(!ReadSettings({}, places));
    QTemporaryDir dir;
    QVERIFY(!LoadSettings(places, dir.path() + u'/'));
}

void TestStorage::appFolderSeparator_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "/opt/pelnova"
                           << "/opt/pelnova/";
    // The root already ends in a separator and must not become a double one. The drive root shows
    // that a backslash counts as a separator too, on every system.
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("drive root") << "C:\\"
                                << "C:\\";
    QTest::newRow("drive folder") << "C:/PELNOVA"
                                  << "C:/PELNOVA/";
}

void TestStorage::appFolderSeparator() {
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(WithTrailingSeparator(folder), expected);
}

void TestStorage::filesThatAreNoFilesAreRefused_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    for (const QString& file : {QString(bookFileName), QString(settingsFileName)}) {
        for (const QString& kind : HostilePaths::Kinds()) {
            QTest::addRow("%s: %s", qPrintable(file), qPrintable(kind)) << file << kind;
        }
    }
}

// Each read ends at once as a failure to read, and nothing is grown from it.
void TestStorage::filesThatAreNoFilesAreRefused() {
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    // Place reports whether the path could be set up, so a kind the system cannot make fails here
    // and is not mistaken for a refusal by the loader.
    QVERIFY(HostilePaths::Place(kind, dir.filePath(file)));
    if (file == bookFileName) {
        PhoneBook book;
        const LoadResult result = LoadBook(book, dir.path() + u'/');
        QCOMPARE(result.outcome, LoadOutcome::Failed);
        QVERIFY(!result.welcome);
    } else {
        WindowPlaces places;
        QVERIFY(!LoadSettings(places, dir.path() + u'/'));
    }
}

// A link is followed to the regular file it names.
void TestStorage::linkedFilesAreRead() {
#if defined(Q_OS_UNIX)
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QVERIFY(HostilePaths::PlaceLinkToFile(folder + bookFileName,
                                          sjis(u"START\r\n 100 \r\n 1 \r\n山田\r\nやまだ\r\n1\r\n"_qs)));
    QVERIFY(HostilePaths::PlaceLinkToFile(folder + settingsFileName, optionLines("NOTDIAL")));
    PhoneBook book;
    const LoadResult result = LoadBook(book, folder);
    QCOMPARE(result.outcome, LoadOutcome::Loaded);
    // START sets welcome even for a book that already has an entry; the count plays no part.
    QVERIFY(result.welcome);
    QCOMPARE(book.Names(1), u"山田"_qs);
    WindowPlaces places;
    QCOMPARE(LoadSettings(places, folder), std::optional<bool>(false));
#else
    QSKIP("QFile::link makes shortcuts there, not links");
#endif
}

// The limit itself is still read; a byte more is refused.
void TestStorage::readLimit() {
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Sets the length without writing the contents. The name needs the leading colons because
        // this slot is itself called readLimit and would hide the constant.
        QVERIFY(f.resize(::readLimit));
    }
    QByteArray bytes;
    QVERIFY(ReadWholeFile(path, bytes));
    QCOMPARE(bytes.size(), ::readLimit);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        QCOMPARE(f.write("x"), 1);
    }
    bytes.clear();
    QVERIFY(!ReadWholeFile(path, bytes));
    // The caller's array is still empty after the refusal, so nothing of the oversized file is
    // handed over.
    QVERIFY(bytes.isEmpty());
}

// A folder named in Shift_JIS bytes, as an archive unpacked on Linux leaves it: its books are read
// and written there.
void TestStorage::folderNameNotInLocaleEncoding() {
#if defined(Q_OS_UNIX)
    QTemporaryDir dir;
    const QByteArray named = QFile::encodeName(dir.path()) + '/' + sjis(u"電話帳"_qs);
    QVERIFY(::mkdir(named.constData(), 0700) == 0);
    // Makes sure the case tests something: these bytes must not survive Qt's own decoding and
    // encoding of file names. Where they did, an ordinary QString path would work and FolderPath
    // would not be needed.
    QVERIFY(QFile::encodeName(QFile::decodeName(named)) != named);
    const QString folder = FolderPath(named);
    QVERIFY(folder.endsWith(u'/'));

    PhoneBook book;
    book.SetWhole(100, 0);
    book.InsertOrdered(u"山田"_qs, u"やまだ"_qs, u"1"_qs);
    QVERIFY(SaveBook(book, folder));
    QVERIFY(SaveSettings(WindowPlaces{}, true, folder));
    // The files are where the bytes say, under their plain names.
    const QByteArray bookPath = named + '/' + QByteArray(bookFileName.data(), bookFileName.size());
    struct stat s {};
    QVERIFY(::stat(bookPath.constData(), &s) == 0 && S_ISREG(s.st_mode));

    PhoneBook again;
    QCOMPARE(LoadBook(again, folder).outcome, LoadOutcome::Loaded);
    QCOMPARE(again.Names(1), u"山田"_qs);
    WindowPlaces places;
    QVERIFY(LoadSettings(places, folder));
    // QTemporaryDir cannot name what is inside to remove it.
    for (const QByteArrayView file :
         {QByteArrayView(bookFileName.data(), bookFileName.size()), QByteArrayView("OPTION.dat")}) {
        QVERIFY(::unlink((named + '/' + file.toByteArray()).constData()) == 0);
    }
    // rmdir only removes an empty folder, so this also shows that the two saves left nothing but
    // the two files.
    QVERIFY(::rmdir(named.constData()) == 0);
#else
    QSKIP("file names are UTF-16 there");
#endif
}

void TestStorage::openBookSave_data() {
    QTest::addColumn<QString>("onDisk"); // what another program left in the book's place
    QTest::addColumn<SaveOutcome>("outcome");
    QTest::newRow("the book as loaded") << u"loaded"_qs << SaveOutcome::Saved;
    QTest::newRow("nothing at all") << u"nothing"_qs << SaveOutcome::Saved;
    QTest::newRow("another book") << u"another"_qs << SaveOutcome::ChangedOnDisk;
#if defined(Q_OS_UNIX)
    // QFile::link makes a shortcut file on Windows, not a link.
    QTest::newRow("a link that leads nowhere") << u"dangling"_qs << SaveOutcome::Unreadable;
#endif
    for (const QString& kind : HostilePaths::Kinds()) {
        QTest::addRow("%s", qPrintable(kind)) << kind << SaveOutcome::Unreadable;
    }
}

// Only a book that is what was loaded, or nothing at all, is replaced unasked; overwriting
// replaces anything that is a file.
void TestStorage::openBookSave() {
    QFETCH(QString, onDisk);
    QFETCH(SaveOutcome, outcome);
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QString path = folder + bookFileName;
    writeFile(path, "PELNOVA210\r\n 10 \r\n 0 \r\n");
    // The OpenBook remembers what it loaded, and Save compares the disk with that. The file
    // therefore has to be loaded first and altered behind its back afterwards.
    OpenBook file(folder);
    PhoneBook book;
    QCOMPARE(file.Load(book).outcome, LoadOutcome::Loaded);
    book.InsertOrdered(u"山田"_qs, u"やまだ"_qs, u"1"_qs);
    if (onDisk != u"loaded") {
        QVERIFY(QFile::remove(path));
    }
    // A valid book that differs only in its capacity, 20 for 10: a well-formed file is not enough,
    // it has to be the one that was loaded.
    const QByteArray another = "PELNOVA210\r\n 20 \r\n 0 \r\n";
    if (onDisk == u"another") {
        writeFile(path, another);
    } else if (onDisk == u"dangling") {
        QVERIFY(QFile::link(folder + u"gone.dat"_qs, path));
    } else if (onDisk != u"loaded" && onDisk != u"nothing") {
        QVERIFY(HostilePaths::Place(onDisk, path));
    }
    // FIFOs and links that lead nowhere are listed only with QDir::System. Without that flag they
    // would be missing from both lists, and their removal would not show.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    QCOMPARE(file.Save(book), outcome);
    if (outcome == SaveOutcome::Saved) {
        QCOMPARE(readFile(path), BookBytes(book));
        // What it saved is what it holds now.
        book.InsertOrdered(u"青木"_qs, u"あおき"_qs, u"2"_qs);
        // The second save passes only if the first one updated what the OpenBook remembers;
        // otherwise it would take its own file for a foreign change.
        QCOMPARE(file.Save(book), SaveOutcome::Saved);
        QCOMPARE(readFile(path), BookBytes(book));
        return;
    }
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
    // Told to overwrite, the save still replaces only a file, never what a link leads to that is
    // none (a device is left out here: a fault would replace it for the whole machine).
    if (onDisk == u"FIFO" || onDisk == u"folder" || onDisk == u"link to a FIFO" ||
        onDisk == u"link to a folder") {
        QCOMPARE(file.Save(book, OpenBook::Check::Overwrite), SaveOutcome::Failed);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
        // Follows the link, if there is one, to what it leads to, and makes sure that no regular
        // file was put in its place.
        const QFileInfo target(QFileInfo(path).canonicalFilePath());
        QVERIFY(!target.isFile());
    }
    if (onDisk == u"another") {
        QCOMPARE(readFile(path), another);
        QCOMPARE(file.Save(book, OpenBook::Check::Overwrite), SaveOutcome::Saved);
        QCOMPARE(readFile(path), BookBytes(book));
    }
}

void TestStorage::replaceFollowsLinkChains_data() {
    QTest::addColumn<bool>("settings");
    QTest::newRow("book") << false;
    QTest::newRow("settings") << true;
}

// name -> store/l2 -> real: real gets the new bytes and both links stay links; a loop of links is
// no file to write.
void TestStorage::replaceFollowsLinkChains() {
#if defined(Q_OS_UNIX)
    QFETCH(bool, settings);
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QVERIFY(QDir(folder).mkdir(u"store"_qs));
    const QString name = folder + (settings ? settingsFileName : bookFileName);
    writeFile(folder + u"store/real"_qs, "old");
    // A relative link is resolved from the folder it lies in: real is looked up in store, while
    // store/l2 is looked up in the outer folder.
    QVERIFY(::symlink("real", QFile::encodeName(folder + u"store/l2"_qs).constData()) == 0);
    QVERIFY(::symlink("store/l2", QFile::encodeName(name).constData()) == 0);
    PhoneBook book;
    book.SetWhole(10, 0);
    QVERIFY(settings ? SaveSettings(WindowPlaces{}, true, folder) : SaveBook(book, folder));
    QCOMPARE(readFile(folder + u"store/real"_qs),
             settings ? SettingsBytes(WindowPlaces{}, true) : BookBytes(book));
    QCOMPARE(QFileInfo(name).symLinkTarget(), folder + u"store/l2"_qs);
    QCOMPARE(QFileInfo(folder + u"store/l2"_qs).symLinkTarget(), folder + u"store/real"_qs);
    // The list must hold just the link and the real file, so no temporary file was left beside the
    // target.
    QCOMPARE(QDir(folder + u"store"_qs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{u"l2"_qs, u"real"_qs}));

    QVERIFY(QFile::remove(folder + u"store/real"_qs));
    // Closes the circle: the name leads to store/l2, that to store/real, and that back to the
    // name. The write has to fail, and the link must not be replaced by a file.
    QVERIFY(::symlink(QFile::encodeName(name).constData(),
                      QFile::encodeName(folder + u"store/real"_qs).constData()) == 0);
    QVERIFY(!ReplaceFile(name, "new"));
    QVERIFY(QFileInfo(folder + u"store/real"_qs).isSymLink());
#else
    QSKIP("QFile::link makes shortcuts there, not links");
#endif
}

// The new file must be on the disk before it takes the old one's place: when it cannot be
// flushed, the old file stays and the save fails, with nothing left beside it.
void TestStorage::failedFlushKeepsOldFile() {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QByteArray old = "PELNOVA210\r\n 10 \r\n 0 \r\n";
    writeFile(folder + bookFileName, old);
    PhoneBook book;
    book.SetWhole(10, 0);
    book.InsertOrdered(u"山田"_qs, u"やまだ"_qs, u"1"_qs);
    FileSystem::SetFlushForTests([](qintptr) { return false; });
    const bool saved = SaveBook(book, folder);
    // Put back before the first check: a failing QVERIFY returns from the slot, and every later
    // save in this run would then fail to flush.
    FileSystem::SetFlushForTests(nullptr);
    QVERIFY(!saved);
    QCOMPARE(readFile(folder + bookFileName), old);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{bookFileName});
    // The same book saves once flushing works again, so the failure above came from the flush and
    // nothing else.
    QVERIFY(SaveBook(book, folder));
}

// A book kept private stays private; a new one is readable by all, as before.
void TestStorage::newFileTakesOldRights() {
#if defined(Q_OS_UNIX)
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QByteArray path = QFile::encodeName(folder + bookFileName);
    // Gives the permission bits without the file type, read anew on each call because every save
    // puts a new file in place; -1 when there is no file, which matches none of the expected
    // modes.
    const auto mode = [&path] {
        struct stat s {};
        return ::stat(path.constData(), &s) == 0 ? int(s.st_mode & 07777) : -1;
    };
    PhoneBook book;
    book.SetWhole(10, 0);
    QVERIFY(SaveBook(book, folder));
    QCOMPARE(mode(), 0644);
    QVERIFY(::chmod(path.constData(), 0600) == 0);
    QVERIFY(SaveBook(book, folder));
    QCOMPARE(mode(), 0600);
    QVERIFY(::chmod(path.constData(), 0640) == 0);
    QVERIFY(SaveBook(book, folder));
    // A second mode that is neither private nor the default, so that a save that knew only those
    // two would be caught.
    QCOMPARE(mode(), 0640);
#else
    QSKIP("rights are the folder's there");
#endif
}

// A book held open: whatever lies beside it is removed where the system lets it, and the book is
// replaced; a sync still finds the book held.
void TestStorage::bookLockOutlivesItsFiles() {
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    QVERIFY(ReplaceFile(book, "old"));
    FileLock::Outcome outcome;
    // The returned lock has to stay in a variable: it is held for as long as that object lives,
    // here to the end of the case.
    const auto open = FileLock::TakeBook(book, FileLock::Mode::Shared, &outcome);
    QCOMPARE(outcome, FileLock::Outcome::Taken);
    // A second reader gets in beside the first. This lock is a temporary and is gone at the end of
    // the line, so only the first one stands in the way below.
    QVERIFY(FileLock::TakeBook(book, FileLock::Mode::Shared));
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) {
        // The result is ignored, because a system may refuse to remove a file that is held open.
        // The book itself is among the files removed.
        QFile::remove(dir.filePath(name));
    }
    QVERIFY(ReplaceFile(book, "new"));
    // Book and neighbours are now different files from those present when the lock was taken. A
    // lock tied to one of the removed files would let this exclusive request through; it must be
    // refused, and as Busy, not as some other failure.
    QVERIFY(!FileLock::TakeBook(book, FileLock::Mode::Exclusive, &outcome));
    QCOMPARE(outcome, FileLock::Outcome::Busy);
}

// Runs with a QCoreApplication only, so these cases need no display.
QTEST_GUILESS_MAIN(TestStorage)
#include "test_storage.moc"
