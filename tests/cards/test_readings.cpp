/*
 * Tests how names in Latin letters get a kana reading, and how characters outside code page 932
 * are replaced or left out. The table-driven tests pair a _data slot, which fills the rows, with a
 * slot of the same name that runs once per row. Two helpers judge readings: one finds the kana row
 * a reading is filed under, the other refuses old kana. The fold table is pinned by count and
 * hash, and an exported card file is imported end to end, where both rules meet in the entries and
 * notes.
 */
#include "book/EntryRules.h"
#include "cards/BookCards.h"
#include "cards/LatinReading.h"
#include "cards/NameFold.h"
#include "cp932/Cp932.h"
#include "cp932/Repertoire.h"
#include "tests/support/TestFiles.h"

#include <QCryptographicHash>
#include <QTest>

namespace {

// The kana a person writes today: the reading rule's range without ゐ and ゑ, which it also holds.
// The row of the kana table a reading is looked up under: its first kana without voicing marks.
QChar Row(QStringView reading) {
    static const QStringList rows{
        u"あいうえおぁぃぅぇぉ"_qs, u"かきくけこ"_qs, u"さしすせそ"_qs, u"たちつてとっ"_qs,
        u"なにぬねの"_qs,           u"はひふへほ"_qs, u"まみむめも"_qs, u"やゆよゃゅょ"_qs,
        u"らりるれろ"_qs,           u"わをん"_qs};
    // Form D splits a voiced kana into base and mark, and left(1) keeps the base: じょんすみす gives じ,
    // then し, and so the row さ. Small kana do not decompose to large ones, which is why the rows
    // list them. The reading must have at least one character.
    const QString plain = reading.first(1).toString().normalized(QString::NormalizationForm_D).left(1);
    for (const QString& row : rows) {
        if (row.contains(plain)) {
            return row[0];
        }
    }
    // A first character in no row, such as ー or a katakana, gives a null QChar. That equals no
    // expected row, so the calling test fails.
    return {};
}

// Stricter than ReadingIsValid: a reading may be valid and still fail here for ゐ, ゑ or a leading
// ー, which has no kana before it to lengthen.
bool ModernReading(QStringView reading) {
    return ReadingIsValid(reading) && !reading.contains(u'ゐ') && !reading.contains(u'ゑ') &&
           !reading.startsWith(u'ー');
}

} // namespace

class TestReadings : public QObject {
    Q_OBJECT
private slots:
    void romaji_data();
    void romaji();
    void otherNamesByRow_data();
    void otherNamesByRow();
    void notLatin_data();
    void notLatin();
    void folds_data();
    void folds();
    void foldTablePinned();
    void realExports_data();
    void realExports();
};

void TestReadings::romaji_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reading");
    QTest::newRow("Hepburn, family name first") << u"Matsui Hideki"_qs << u"まついひでき"_qs;
    QTest::newRow("Hepburn, given name first") << u"Hideki Matsui"_qs << u"ひできまつい"_qs;
    QTest::newRow("capitals") << u"YAMADA Taro"_qs << u"やまだたろう"_qs;
    QTest::newRow("full-width letters") << u"Ｙａｍａｄａ"_qs << u"やまだ"_qs;
    QTest::newRow("macron") << u"Satō"_qs << u"さとう"_qs;
    // A long o is written by position: おお at the start of a name (Ōno), おう later in it (Satō gives
    // さとう). The "oh" spellings below follow the same split, Ohno against Satoh.
    QTest::newRow("macron at the start") << u"Ōno Yūko"_qs << u"おおのゆうこ"_qs;
    QTest::newRow("circumflex") << u"Satô Kôji"_qs << u"さとうこうじ"_qs;
    QTest::newRow("ou") << u"Satou"_qs << u"さとう"_qs;
    QTest::newRow("oo") << u"Oono"_qs << u"おおの"_qs;
    QTest::newRow("oh at the end") << u"Satoh"_qs << u"さとう"_qs;
    QTest::newRow("oh at the start") << u"Ohno"_qs << u"おおの"_qs;
    QTest::newRow("oh inside") << u"Kohno Yohko"_qs << u"こうのようこ"_qs;
    // Nothing in the spelling shows the long vowels here, so they have to be supplied: Sato
    // becomes さとう and Ichiro いちろう. The Takahiro row guards the other side, where a final -ro after
    // "hi" must not be lengthened.
    QTest::newRow("long vowel left out, known") << u"Sato Yuko"_qs << u"さとうゆうこ"_qs;
    QTest::newRow("long vowel left out, -ro") << u"Suzuki Ichiro"_qs << u"すずきいちろう"_qs;
    QTest::newRow("-hiro stays short") << u"Takahiro"_qs << u"たかひろ"_qs;
    QTest::newRow("n apostrophe") << u"Shin'ichi"_qs << u"しんいち"_qs;
    QTest::newRow("n right quote") << u"Ken’ichi"_qs << u"けんいち"_qs;
    QTest::newRow("n hyphen") << u"Ken-ichi"_qs << u"けんいち"_qs;
    // Read letter by letter, "ni" would give けにち. Before "ichi" the n has to close the syllable
    // instead, while in Kanako below it still joins its vowel.
    QTest::newRow("n plain before ichi") << u"Kenichi"_qs << u"けんいち"_qs;
    QTest::newRow("n plain, -ichiro") << u"Junichiro"_qs << u"じゅんいちろう"_qs;
    QTest::newRow("n before y") << u"Shinya"_qs << u"しんや"_qs;
    QTest::newRow("n before a vowel is na") << u"Kanako"_qs << u"かなこ"_qs;
    // Both uses of m for ん: before b in Shimbashi and before another m in Homma.
    QTest::newRow("Hepburn m before b") << u"Shimbashi Homma"_qs << u"しんばしほんま"_qs;
    QTest::newRow("double consonants") << u"Hattori Issei"_qs << u"はっとりいっせい"_qs;
    QTest::newRow("tch") << u"Matchida"_qs << u"まっちだ"_qs;
    QTest::newRow("Kunrei") << u"Syun'iti Tanaka"_qs << u"しゅんいちたなか"_qs;
    QTest::newRow("Kunrei si, ti, tu, hu, zi")
        << u"Sitisaburo Hukuzawa Tutomu Zirou"_qs << u"しちさぶろうふくざわつとむじろう"_qs;
    // The spelling du keeps づ and is not turned into ず, although the two sound alike today.
    QTest::newRow("Nihon-shiki di, du") << u"Tiduru Tuduki"_qs << u"ちづるつづき"_qs;
    QTest::newRow("Kunrei sya, tya, zya") << u"Syouta Tyouzya"_qs << u"しょうたちょうじゃ"_qs;
    // Straight kana would be をゐゑ, but ModernReading refuses two of these, so the modern sounds おいえ
    // are expected.
    QTest::newRow("wo and wi as today's kana") << u"Wo Wi We"_qs << u"おいえ"_qs;
    QTest::newRow("fu and f rows") << u"Fumika"_qs << u"ふみか"_qs;
    QTest::newRow("ky, ry, gy") << u"Kyoko Ryoko Gyoda"_qs << u"きょうこりょうこぎょだ"_qs;
    // The comma, space and full stop leave no trace in the reading; the single letter is spelled
    // out as えいち.
    QTest::newRow("an initial by its name") << u"Tanaka, H."_qs << u"たなかえいち"_qs;
}

void TestReadings::romaji() {
    QFETCH(QString, name);
    QFETCH(QString, reading);
    QVERIFY(IsLatinName(name));
    const std::optional<QString> r = LatinReading(name);
    // QVERIFY returns from the slot on failure, so the dereferences below are reached only with a
    // value.
    QVERIFY(r);
    QCOMPARE(*r, reading);
    QVERIFY(ModernReading(*r));
}

// Names of other languages: under the row a Japanese reader looks them up in (the kana before
// any voicing decides it), in modern kana.
void TestReadings::otherNamesByRow_data() {
    QTest::addColumn<QString>("name");
    // The row (one kana), or the start of the reading where the table knows the name.
    QTest::addColumn<QString>("first");
    QTest::newRow("John Smith") << u"John Smith"_qs << u"じょんすみす"_qs;
    QTest::newRow("Thomas") << u"Thomas Anderson"_qs << u"た"_qs;
    QTest::newRow("Christopher") << u"Christopher Lee"_qs << u"くりすとふぁーりー"_qs;
    QTest::newRow("Chris") << u"Chris Evans"_qs << u"か"_qs;
    // One kana names the row and not the first sound: a reading that starts with ち is filed under
    // た. In the same way Jennifer's じ loses its mark and falls under さ.
    QTest::newRow("Charlotte") << u"Charlotte"_qs << u"た"_qs;
    QTest::newRow("David, not だゐ゙で") << u"David"_qs << u"でいびっど"_qs;
    QTest::newRow("William, not ゐっりあむ") << u"William"_qs << u"うぃりあむ"_qs;
    QTest::newRow("Müller, no mark left") << u"Müller"_qs << u"みゅらー"_qs;
    QTest::newRow("Mike, Kate, Anne as English") << u"Mike Kate Anne"_qs << u"まいくけいとあん"_qs;
    QTest::newRow("Jennifer") << u"Jennifer"_qs << u"さ"_qs;
    QTest::newRow("George") << u"George"_qs << u"じょーじ"_qs;
    QTest::newRow("Gary") << u"Gary"_qs << u"か"_qs;
    QTest::newRow("Cynthia") << u"Cynthia"_qs << u"さ"_qs;
    QTest::newRow("Knight") << u"Knight"_qs << u"な"_qs;
    QTest::newRow("Wright") << u"Wright"_qs << u"らいと"_qs;
    QTest::newRow("Philip") << u"Philip"_qs << u"は"_qs;
    // The row は asks for a reading in び. One starting with ゔ would decompose to う and land under
    // あ, so this row also settles how v is written.
    QTest::newRow("Victor") << u"Victor"_qs << u"は"_qs;
    QTest::newRow("Lucy") << u"Lucy"_qs << u"ら"_qs;
    QTest::newRow("Robert") << u"Robert"_qs << u"ろばーと"_qs;
    QTest::newRow("Walter") << u"Walter"_qs << u"あ"_qs;
    QTest::newRow("Xavier") << u"Xavier"_qs << u"さ"_qs;
    QTest::newRow("Quentin") << u"Quentin"_qs << u"か"_qs;
    QTest::newRow("Hugh") << u"Hugh"_qs << u"は"_qs;
    QTest::newRow("Blake") << u"Blake"_qs << u"ぶれいく"_qs;
    QTest::newRow("l after a vowel is る, r lengthens") << u"Paul Hill Carter"_qs << u"ぽーるひるかーたー"_qs;
    QTest::newRow("Jones, a plural s") << u"Jones"_qs << u"じょーんず"_qs;
    QTest::newRow("O'Brien") << u"O'Brien"_qs << u"あ"_qs;
    QTest::newRow("Jean-Pierre") << u"Jean-Pierre"_qs << u"じゃんぴえーる"_qs;
    QTest::newRow("Ségolène") << u"Ségolène"_qs << u"さ"_qs;
    QTest::newRow("Øyvind") << u"Øyvind"_qs << u"あ"_qs;
    QTest::newRow("Straße") << u"Straße"_qs << u"さ"_qs;
    QTest::newRow("Zoë") << u"Zoë"_qs << u"ぞーい"_qs;
    QTest::newRow("Nguyen") << u"Nguyen Van"_qs << u"ぐえん"_qs;
    // Each word is read by its own rule: Mike as English gives まいく, where plain romaji would give
    // みけ, and Tanaka stays romaji.
    QTest::newRow("Mixed: Mike Tanaka") << u"Mike Tanaka"_qs << u"まいくたなか"_qs;
    QTest::newRow("Amy") << u"Amy"_qs << u"あ"_qs;
    QTest::newRow("Yvonne") << u"Yvonne"_qs << u"あ"_qs;
}

void TestReadings::otherNamesByRow() {
    QFETCH(QString, name);
    QFETCH(QString, first);
    const std::optional<QString> r = LatinReading(name);
    QVERIFY(r);
    // The length of the expected text picks the check: た compares the row alone, while じょーじ must
    // match the start of the reading. Whatever follows that start is not compared.
    if (first.size() == 1) {
        QVERIFY2(Row(*r) == first[0], qPrintable(*r));
    } else {
        QVERIFY2(r->startsWith(first), qPrintable(*r));
    }
    QVERIFY2(ModernReading(*r), qPrintable(*r));
}

// Mixed names keep the dictionary's path: they are not Latin names.
void TestReadings::notLatin_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("katakana beside letters") << u"NTTドコモ"_qs;
    QTest::newRow("a digit") << u"3代目"_qs;
    QTest::newRow("digits beside letters") << u"R2D2"_qs;
    QTest::newRow("kanji") << u"山田 太郎"_qs;
    // Punctuation and spaces may stand in a Latin name, as in "Tanaka, H.", but without a letter
    // there is nothing to read.
    QTest::newRow("no letter") << u" .-"_qs;
    QTest::newRow("empty") << QString();
    QTest::newRow("Cyrillic") << u"Иван"_qs;
}

void TestReadings::notLatin() {
    QFETCH(QString, name);
    QVERIFY(!IsLatinName(name));
    // Both functions have to agree on a refusal: LatinReading gives no value here, not an empty
    // string.
    QVERIFY(!LatinReading(name));
}

void TestReadings::folds_data() {
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("folded");
    QTest::addColumn<QStringList>("dropped");
    QTest::newRow("acute") << u"José"_qs << u"Jose"_qs << QStringList{u"「é」→「e」"_qs} << QStringList{};
    // The e and its separate accent come out as the same name, but nothing is listed as folded,
    // unlike the single character é above.
    QTest::newRow("decomposed acute") << u"Jose\u0301"_qs << u"Jose"_qs << QStringList{} << QStringList{};
    // One letter may become two (ß to ss), so the name can grow. The list follows the order of
    // first appearance, with capital and small letters as separate folds.
    QTest::newRow("stroke, sharp s, caron")
        << u"Søren Weiß Žižek"_qs << u"Soren Weiss Zizek"_qs
        << QStringList{u"「ø」→「o」"_qs, u"「ß」→「ss」"_qs, u"「Ž」→「Z」"_qs, u"「ž」→「z」"_qs}
        << QStringList{};
    QTest::newRow("every letter named once") << u"Müller-Lüdenscheidt"_qs << u"Muller-Ludenscheidt"_qs
                                             << QStringList{u"「ü」→「u」"_qs} << QStringList{};
    // 𠮷 takes two UTF-16 units, so the fold has to work on whole code points; handling each unit
    // alone would never find it.
    QTest::newRow("a kanji outside the code page")
        << u"𠮷田 太郎"_qs << u"吉田 太郎"_qs << QStringList{u"「𠮷」→「吉」"_qs} << QStringList{};
    QTest::newRow("variants the code page holds stay")
        << u"髙橋 﨑 德"_qs << u"髙橋 﨑 德"_qs << QStringList{} << QStringList{};
    QTest::newRow("Greek and Cyrillic stay")
        << u"Ωμέγα Иван"_qs << u"Ωμεγα Иван"_qs << QStringList{u"「έ」→「ε」"_qs} << QStringList{};
    // Dropping the sign would leave two spaces side by side; the expected name has one.
    QTest::newRow("a sign without a near form left out")
        << u"山田 🙂 花子"_qs << u"山田 花子"_qs << QStringList{}
        << QStringList{u"「🙂」（U+1F642）"_qs};
    // With every character dropped the name is empty. The code point in the list identifies a
    // character that may not be displayable.
    QTest::newRow("nothing usable") << u"김철수"_qs << QString() << QStringList{}
                                    << QStringList{u"「김」（U+AE40）"_qs, u"「철」（U+CCA0）"_qs,
                                                   u"「수」（U+C218）"_qs};
    QTest::newRow("ideographic space kept")
        << u"Zoë　山田"_qs << u"Zoe　山田"_qs << QStringList{u"「ë」→「e」"_qs} << QStringList{};
}

void TestReadings::folds() {
    QFETCH(QString, written);
    QFETCH(QString, name);
    QFETCH(QStringList, folded);
    QFETCH(QStringList, dropped);
    const FoldedName f = FoldName(written);
    QCOMPARE(f.name, name);
    QCOMPARE(f.folded, folded);
    QCOMPARE(f.dropped, dropped);
    // FirstCharOutsideCp932 returns an index, and -1 when every character fits; an empty name
    // passes as well.
    QCOMPARE(FirstCharOutsideCp932(f.name), qsizetype(-1));
}

// The table may only grow by a decision: every card fetched again would give another entry.
void TestReadings::foldTablePinned() {
    QByteArray all;
    char32_t last = 0;
    for (const NameFold& f : NameFolds()) {
        // Starting from 0, the strict comparison demands ascending order and catches duplicates at
        // the same time.
        QVERIFY(f.from > last); // sorted, each once
        last = f.from;
        const QString from = QString::fromUcs4(&f.from, 1);
        const QString to = QString::fromUtf16(f.to);
        // Folded only from outside the code page, into it.
        QVERIFY2(FirstCharOutsideCp932(from) == 0, qPrintable(from));
        QVERIFY2(FirstCharOutsideCp932(to) < 0, qPrintable(from));
        // The hash runs over UTF-8 text, one "from, tab, to" line per fold, so it depends on the
        // content and order of the table and not on its layout in memory.
        all += from.toUtf8() + '\t' + to.toUtf8() + '\n';
    }
    // The count fails first when a fold is added or removed. A changed target leaves the count at
    // 733 and shows only in the hash, so a deliberate change has to update whichever of the two it
    // affects.
    QCOMPARE(NameFolds().size(), size_t(733));
    QCOMPARE(QCryptographicHash::hash(all, QCryptographicHash::Sha256).toHex(),
             QByteArray("6ce672aab1786599bbc654039bc85c0604b44fb5f927404fb072abf7e0581c51"));
}

// Real exports (tests/data/vcard/README.md): every person with a number arrives, under a reading
// from the name's letters and a name the book can hold, both named in the report.
void TestReadings::realExports_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("entries"); // name|reading, numbers aside
    QTest::addColumn<QStringList>("notes");
    // One person with two numbers gives two entries, told apart by the label after the name. The
    // reading leaves the label out, and the notes appear once for the person, not once per number.
    QTest::newRow("Roundcube, 2.1 in windows-1252")
        << "roundcube_johndoe21.vcf"
        << QStringList{u"John Doe（勤務先）|じょんどう"_qs, u"John Doe（携帯）|じょんどう"_qs}
        << QStringList{u"John Doe: 「John Doë」を「John Doe」としました（「ë」→「e」）"_qs,
                       u"John Doe: じょんどう"_qs};
}

void TestReadings::realExports() {
    QFETCH(QString, file);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, notes);
    const CardImport import =
        ImportCards(ReadTestFile(QStringLiteral(TEST_DATA "vcard/") + file), nullptr, nullptr);
    QStringList taken;
    for (const CardEntry& e : import.entries) {
        taken << e.name + u'|' + e.reading;
        QVERIFY(ModernReading(e.reading));
        QCOMPARE(FirstCharOutsideCp932(e.name), qsizetype(-1));
    }
    // Lists are compared whole, so a missing, extra or reordered entry fails, not just a wrong
    // one.
    QCOMPARE(taken, entries);
    QStringList noted;
    for (const CardNote& n : import.notes) {
        noted << n.name + u": "_qs + n.text;
    }
    QCOMPARE(noted, notes);
    QCOMPARE(import.lost, 0);
}

QTEST_GUILESS_MAIN(TestReadings)
#include "test_readings.moc"
