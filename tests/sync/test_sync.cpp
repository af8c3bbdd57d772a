// The sync against address books in memory: books and state files are real files.
#include "storage/BookFile.h"
#include "storage/FileLock.h"
#include "storage/SafeFile.h"
#include "sync/Sync.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestFiles.h"
#include "tests/sync/SyncFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <functional>

namespace {

using Status = SyncOutcome::Status;

// Joins the three fields with a bar, so a test can also state an entry as one literal, such as
// "John Smith|じょんすみす|090-2222-0001".
QString Line(const CardEntry& e) {
    return e.name + u'|' + e.reading + u'|' + e.number;
}

// Sorted, so two lists compare equal whatever order the book keeps its entries in. Duplicates are
// not dropped: an entry that a sync doubled makes the list one longer and the comparison fails.
QStringList Lines(const std::vector<CardEntry>& entries) {
    QStringList lines;
    for (const CardEntry& e : entries) {
        lines << Line(e);
    }
    lines.sort();
    return lines;
}

// Builds the book in memory and writes its bytes over whatever is at path, with no state file and
// no lock. A test uses it both for the first book and to play the user who saved an edited one.
// The capacity is narrowed to 16 bits, so it must stay within 32767.
void WriteBook(const QString& path, const std::vector<CardEntry>& entries, int capacity = 100) {
    PhoneBook book;
    book.SetWhole(int16_t(capacity), 0);
    for (const CardEntry& e : entries) {
        book.InsertOrdered(e.name, e.reading, e.number);
    }
    WriteTestFile(path, BookBytes(book));
}

// Reads a book back as plain entries. A file that does not load gives one entry named "unreadable"
// instead of an empty list, so it cannot pass for an empty book in a comparison; capacity is then
// left as the caller set it.
std::vector<CardEntry> BookEntries(const QString& path, int* capacity = nullptr) {
    PhoneBook book;
    if (ReadBook(ReadTestFile(path), book).outcome != LoadOutcome::Loaded) {
        return {{u"unreadable"_qs, {}, {}}};
    }
    if (capacity) {
        *capacity = book.Capacity();
    }
    std::vector<CardEntry> entries;
    // The book's entries are numbered from 1 to Count(), both included.
    for (int i = 1; i <= book.Count(); ++i) {
        entries.push_back({book.Names(i), book.Readings(i), book.Numbers(i)});
    }
    return entries;
}

// The entries a card gives, through the import's mapping.
std::vector<CardEntry> Gives(const QByteArray& card) {
    // Expected values come from the program's own mapping, so these tests check what the sync does
    // with entries, not how a card is read. Where the mapping itself matters,
    // latinNamesAndLeftOutAtEverySync compares it with literals.
    return CardEntriesForSync(card, nullptr).entries;
}

// Plain concatenation, in order and without removing duplicates. The expected lists made with it
// go through Lines before they are compared, so the order of the parts does not matter, but a part
// named twice does.
std::vector<CardEntry> Joined(std::initializer_list<std::vector<CardEntry>> parts) {
    std::vector<CardEntry> all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// yes to the removals; force to a sweep of the book as well.
SyncOutcome Sync(const QString& book, AddressBookSource& source, bool yes = false, bool dryRun = false,
                 const SyncAccount& account = fakeAccount, bool force = false) {
    // The callbacks give a fixed answer whatever they are shown. A plain Sync(book, source)
    // therefore refuses both questions, and Done from it also says that no removal was left
    // waiting, since a refused one gives Kept.
    SyncOptions options;
    options.dryRun = dryRun;
    options.confirmRemovals = [yes](const std::vector<CardEntry>&) { return yes; };
    options.confirmSweep = [force](const SweepingChange&) { return force; };
    return RunSync(book, account, source, options, nullptr);
}

// Every file of a folder and its bytes; the lock files, which a sync leaves, only when asked for.
std::map<QString, QByteArray> Snapshot(const QString& folder, bool locks = false) {
    // Hidden files are listed too, so a leftover with a leading dot would show up as a difference.
    // Subfolders are not entered: a folder of cards beside the book is no part of the snapshot.
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        if (!locks && name.endsWith(u".lock")) {
            continue;
        }
        files[name] = ReadTestFile(folder + u'/' + name);
    }
    return files;
}

// Entries that belong to no card: number 7 is 利用者7 with 0120-000007. The 0120 prefix keeps them
// apart from the 090 and 080 numbers that Person gives.
std::vector<CardEntry> UserEntries(int n, int from = 0) {
    std::vector<CardEntry> entries;
    for (int i = from; i < from + n; ++i) {
        entries.push_back({QStringLiteral("利用者%1").arg(i), u"りようしゃ"_qs,
                           QStringLiteral("0120-%1").arg(i, 6, 10, QChar(u'0'))});
    }
    return entries;
}

// Card i under a fixed UID and name: Person(3) has the number 090-00000003. With a number given,
// UID, name and reading stay the same, so putting it at the same href is a change to that card and
// not a new one.
QByteArray Person(int i, const QString& number = {}) {
    // Card writes each string after "TEL;TYPE=", so the type and its colon are part of it:
    // "CELL:090-00000003" becomes the line TEL;TYPE=CELL:090-00000003.
    return Card(
        QStringLiteral("uid-%1").arg(i), QStringLiteral("相手%1").arg(i), u"あいて"_qs,
        {u"CELL:"_qs + (number.isEmpty() ? QStringLiteral("090-%1").arg(i, 8, 10, QChar(u'0')) : number)});
}

const QByteArray sato = Card(u"uid-sato"_qs, u"佐藤 花子"_qs, u"さとうはなこ"_qs, {u"CELL:090-1111-2222"_qs});
// Two numbers, so two entries in the book. Tests use this where one card must count twice, or lose
// one entry and keep the other.
const QByteArray suzuki = Card(u"uid-suzuki"_qs, u"鈴木 一朗"_qs, u"すずきいちろう"_qs,
                               {u"CELL:090-3333-4444"_qs, u"HOME:03-5555-6666"_qs});
const QByteArray tanaka =
    Card(u"uid-tanaka"_qs, u"田中 太郎"_qs, u"たなかたろう"_qs, {u"WORK:06-7777-8888"_qs});
// The user's own entry, given by none of the cards here: a sync has to leave it in the book.
const CardEntry typed{u"山田 次郎"_qs, u"やまだじろう"_qs, u"045-123-4567"_qs};

// A book holding the user's own entry, and an address book of Sato and Tanaka.
struct TwoCards {
    // Declared before book, whose initializer asks it for a path; members are initialized in the
    // order of declaration. The folder and all in it go when the struct is destroyed.
    QTemporaryDir dir;
    QString book = dir.filePath(u"pelnova210.dat"_qs);
    FakeAddressBook server;
    TwoCards() {
        WriteBook(book, {typed});
        server.Put(u"/sato.vcf"_qs, sato);
        server.Put(u"/tanaka.vcf"_qs, tanaka);
    }
};

// A book of the user's entries, and an address book of people, one number each.
struct People {
    QTemporaryDir dir;
    QString book = dir.filePath(u"pelnova210.dat"_qs);
    FakeAddressBook server;
    // Card i lies at /i.vcf, so a test can change or delete a person by its index. Users and cards
    // together have to fit the default capacity of 300 unless the test is about growth.
    People(int users, int cards, int capacity = 300) {
        WriteBook(book, UserEntries(users), capacity);
        for (int i = 0; i < cards; ++i) {
            server.Put(QStringLiteral("/%1.vcf").arg(i), Person(i));
        }
    }
};

} // namespace

// Each test makes its own temporary folder and its own address book, so the tests share no files
// and can run alone or in any order. A slot ending in _data fills the table for the slot of the
// same name, which then runs once per row.
class TestSync : public QObject {
    Q_OBJECT
private slots:
    void firstSync_data();
    void firstSync();
    void serverAddChangeDelete();
    void changeOnBothSides();
    void groupsAndCardsWithoutNumbers();
    void latinNamesAndLeftOutAtEverySync();
    void groupsKnownToTheNextListing();
    void deletionGuards_data();
    void deletionGuards();
    void emptyForOneListing_data();
    void emptyForOneListing();
    void everyCardReplaced();
    void twoCardsGiveTheSameEntry();
    void deletedCardPutBack();
    void backupsOfTheLastSyncs();
    void finalStateWriteFails();
    void thousandEntries();
    void capacityGrows();
    void stops_data();
    void stops();
    void dryRunChangesNothing();
    void lockHeldByAnotherProcess_data();
    void lockHeldByAnotherProcess();
    void serverAnswersWithoutTheBookLocked_data();
    void serverAnswersWithoutTheBookLocked();
    void interruptedBetweenTheFiles_data();
    void interruptedBetweenTheFiles();
    void killedAtRandomMoments();
};

void TestSync::firstSync_data() {
    // Tells a missing file from a book without entries; "before" is empty in both rows.
    QTest::addColumn<bool>("bookExists");
    QTest::addColumn<std::vector<CardEntry>>("before");
    QTest::newRow("no book yet") << false << std::vector<CardEntry>{};
    QTest::newRow("empty book") << true << std::vector<CardEntry>{};
    // One of the user's entries is a card's already: it is not doubled.
    QTest::newRow("full book") << true << Joined({UserEntries(30), {typed}, Gives(sato)});
}

void TestSync::firstSync() {
    QFETCH(bool, bookExists);
    QFETCH(std::vector<CardEntry>, before);
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    // Without a book the path is left empty, and the sync has to make the file itself.
    if (bookExists) {
        WriteBook(book, before);
    }
    FakeAddressBook server;
    server.Put(u"/sato.vcf"_qs, sato);
    server.Put(u"/suzuki.vcf"_qs, suzuki);
    server.Put(u"/tanaka.vcf"_qs, tanaka);
    const SyncOutcome first = Sync(book, server);
    QCOMPARE(first.status, Status::Done);
    // With the full book, Sato's entry is among the 32 from before, so Suzuki's two and Tanaka's
    // one make 35. When there was nothing before, Sato's has to be added as well, which makes 4.
    std::vector<CardEntry> expected = before;
    if (before.empty()) {
        expected = Gives(sato);
    }
    expected = Joined({expected, Gives(suzuki), Gives(tanaka)});
    QCOMPARE(Lines(BookEntries(book)), Lines(expected));
    QVERIFY2(first.report.contains(u"加えた項目"_qs), qPrintable(first.report));
    // The user's entry that equals Sato's card is named as the card's now.
    const bool adopted = before.size() > 1;
    // Compared with adopted and not just looked for, so the row also fails when the report speaks
    // of adopted entries although the book had none.
    QCOMPARE(first.report.contains(u"データーファイルに既にあったので、カードの項目としたもの 1件:\n  "
                                   u"佐藤 花子（さとうはなこ） 090-1111-2222"_qs),
             adopted);

    // The state names the account and the book, and never a password.
    const QByteArray state = ReadTestFile(SyncStatePath(book));
    QVERIFY(state.contains("https://dav.example") && state.contains("hanako") &&
            state.contains("/suzuki.vcf"));
    QVERIFY(!state.contains("password"));

    // The server has not changed since the first sync. Comparing bytes is stricter than comparing
    // entries: the order and the capacity must be untouched too.
    const QByteArray bookBytes = ReadTestFile(book);
    const SyncOutcome second = Sync(book, server);
    QCOMPARE(second.status, Status::Done);
    QVERIFY2(second.report.startsWith(u"データーファイルはアドレス帳と同じです"_qs),
             qPrintable(second.report));
    QCOMPARE(ReadTestFile(book), bookBytes);
}

void TestSync::serverAddChangeDelete() {
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    // Large enough that two removals stay within what a sync may leave without asking.
    const std::vector<CardEntry> users = Joined({UserEntries(30), {typed}});
    WriteBook(book, users);
    FakeAddressBook server;
    server.Put(u"/sato.vcf"_qs, sato);
    server.Put(u"/suzuki.vcf"_qs, suzuki);
    server.Put(u"/tanaka.vcf"_qs, tanaka);
    QCOMPARE(Sync(book, server).status, Status::Done);

    const QByteArray satoMoved =
        Card(u"uid-sato"_qs, u"佐藤 花子"_qs, u"さとうはなこ"_qs, {u"CELL:090-9999-0000"_qs});
    const QByteArray suzukiCellOnly =
        Card(u"uid-suzuki"_qs, u"鈴木 一朗"_qs, u"すずきいちろう"_qs, {u"CELL:090-3333-4444"_qs});
    const QByteArray ito =
        Card(u"uid-ito"_qs, u"伊藤 三郎"_qs, u"いとうさぶろう"_qs, {u"CELL:080-1212-3434"_qs});
    // One change of each kind: Sato's number changes, Suzuki loses the second number, Ito is new
    // and Tanaka is deleted. Just two of these take an entry away, which is the count of 2 in the
    // reports below.
    server.Put(u"/sato.vcf"_qs, satoMoved);
    server.Put(u"/suzuki.vcf"_qs, suzukiCellOnly);
    server.Put(u"/ito.vcf"_qs, ito);
    server.Remove(u"/tanaka.vcf"_qs);

    // Refused: the removals are named and left; they come up again at the next sync.
    const std::vector<CardEntry> kept = {Gives(suzuki)[1], Gives(tanaka)[0]};
    // The book once the removals are allowed: 31 users, Sato, Suzuki's one and Ito, 34 in all. As
    // long as they are refused, the two kept entries stay on top of these, 36.
    const std::vector<CardEntry> now = Joined({users, Gives(satoMoved), Gives(suzukiCellOnly), Gives(ito)});
    // The server does not change between the two rounds. The second checks that refused removals
    // are neither forgotten nor carried out, and that the additions of the first are not made
    // again.
    for (int run = 0; run < 2; ++run) {
        const SyncOutcome refused = Sync(book, server, false);
        QCOMPARE(refused.status, Status::Kept);
        QCOMPARE(Lines(BookEntries(book)), Lines(Joined({now, kept})));
        QVERIFY2(refused.report.contains(u"削除の確認がないので残した項目 2件"_qs),
                 qPrintable(refused.report));
        QVERIFY2(refused.report.contains(u"田中 太郎（たなかたろう） 06-7777-8888"_qs),
                 qPrintable(refused.report));
    }
    const SyncOutcome confirmed = Sync(book, server, true);
    QCOMPARE(confirmed.status, Status::Done);
    QCOMPARE(Lines(BookEntries(book)), Lines(now));
    QVERIFY2(confirmed.report.contains(u"サーバーで削除されたので削除した項目 2件"_qs),
             qPrintable(confirmed.report));
    // Without a yes, and still Done instead of Kept: the confirmed removals are settled and no
    // longer asked about.
    QCOMPARE(Sync(book, server).status, Status::Done);
    QCOMPARE(Lines(BookEntries(book)), Lines(now));
}

void TestSync::changeOnBothSides() {
    TwoCards f;
    const QString& book = f.book;
    FakeAddressBook& server = f.server;
    QCOMPARE(Sync(book, server).status, Status::Done);

    // The user corrects Sato's number in the book; the phone corrects it otherwise.
    const CardEntry usersSato{u"佐藤 花子"_qs, u"さとうはなこ"_qs, u"090-1111-2223"_qs};
    // Sato's entry now differs from both sides: 2222 at the last sync, 2223 in the book, 2224 on
    // the server. Tanaka's is written back exactly as synced, so it counts as untouched and may
    // follow its card.
    WriteBook(book, Joined({{typed, usersSato}, Gives(tanaka)}));
    const QByteArray serversSato =
        Card(u"uid-sato"_qs, u"佐藤 花子"_qs, u"さとうはなこ"_qs, {u"CELL:090-1111-2224"_qs});
    const QByteArray serversTanaka =
        Card(u"uid-tanaka"_qs, u"田中 太郎"_qs, u"たなかたろう"_qs, {u"WORK:06-7777-9999"_qs});
    server.Put(u"/sato.vcf"_qs, serversSato);
    server.Put(u"/tanaka.vcf"_qs, serversTanaka);
    const SyncOutcome r = Sync(book, server);
    QCOMPARE(r.status, Status::Done);
    // Four entries: the user's own, Sato's 2223 and 2224 side by side, and Tanaka's new number.
    // The old 2222 must not come back.
    QCOMPARE(Lines(BookEntries(book)),
             Lines(Joined({{typed, usersSato}, Gives(serversSato), Gives(serversTanaka)})));
    QVERIFY2(r.report.contains(u"サーバーの版を別の項目として加えたもの 1件"_qs), qPrintable(r.report));
    QVERIFY2(r.report.contains(
                 u"佐藤 花子（さとうはなこ） 090-1111-2222 は同期の後に変えられていたのでそのままにし"_qs),
             qPrintable(r.report));
    // The one changed entry is Tanaka's; Sato's new number is counted among the added ones.
    QVERIFY2(r.report.contains(u"変えた項目 1件"_qs), qPrintable(r.report));

    // The next change to the card follows the server's entry; the user's stays.
    const QByteArray again =
        Card(u"uid-sato"_qs, u"佐藤 花子"_qs, u"さとうはなこ"_qs, {u"CELL:090-1111-2225"_qs});
    server.Put(u"/sato.vcf"_qs, again);
    QCOMPARE(Sync(book, server).status, Status::Done);
    // 2225 takes the place of 2224, the entry added for the card, so the book does not gain
    // another entry with each change on the server.
    QCOMPARE(Lines(BookEntries(book)),
             Lines(Joined({{typed, usersSato}, Gives(again), Gives(serversTanaka)})));
}

void TestSync::groupsAndCardsWithoutNumbers() {
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    FakeAddressBook server;
    // A group marked by the X-ADDRESSBOOKSERVER properties; the next one uses the KIND property.
    // Both spellings have to be recognised.
    server.Put(
        u"/group.vcf"_qs,
        Card(u"g1"_qs, u"家族"_qs, u"かぞく"_qs, {},
             u"X-ADDRESSBOOKSERVER-KIND:group\r\nX-ADDRESSBOOKSERVER-MEMBER:urn:uuid:uid-sato\r\n"_qs));
    // A group that carries a number is still a group.
    server.Put(u"/group4.vcf"_qs,
               Card(u"g2"_qs, u"会社"_qs, u"かいしゃ"_qs, {u"WORK:03-0000-0000"_qs}, u"KIND:group\r\n"_qs));
    const QByteArray noNumber =
        Card(u"uid-nonumber"_qs, u"番号 なし"_qs, u"ばんごうなし"_qs, {}, u"EMAIL:a@example.jp\r\n"_qs);
    server.Put(u"/nonumber.vcf"_qs, noNumber);
    server.Put(u"/sato.vcf"_qs, sato);
    const SyncOutcome r = Sync(book, server);
    QCOMPARE(r.status, Status::Done);
    QCOMPARE(Lines(BookEntries(book)), Lines(Gives(sato)));
    // The server holds four cards: two groups, one without a number, and Sato. Just Sato's counts,
    // and the card without a number is not reported as something that could not be taken in.
    QVERIFY2(r.report.contains(u"カード1枚"_qs), qPrintable(r.report));
    QVERIFY2(!r.report.contains(u"取り込めなかった"_qs), qPrintable(r.report));

    // A number added on the phone brings the card in.
    const QByteArray withNumber =
        Card(u"uid-nonumber"_qs, u"番号 なし"_qs, u"ばんごうなし"_qs, {u"CELL:070-1234-5678"_qs});
    server.Put(u"/nonumber.vcf"_qs, withNumber);
    QCOMPARE(Sync(book, server).status, Status::Done);
    QCOMPARE(Lines(BookEntries(book)), Lines(Joined({Gives(sato), Gives(withNumber)})));
}

// Cards in Latin letters come in as the import takes them; what the import leaves out is named
// at every sync, not only the one that first fetched the card.
void TestSync::latinNamesAndLeftOutAtEverySync() {
    TwoCards t;
    const QByteArray latin = Card(u"uid-smith"_qs, u"John Smith"_qs, {}, {u"CELL:090-2222-0001"_qs});
    const QByteArray folded = Card(u"uid-zoe"_qs, u"Zoë Müller"_qs, {}, {u"CELL:090-2222-0002"_qs});
    const QByteArray korean = Card(u"uid-kim"_qs, u"김철수"_qs, {}, {u"CELL:090-2222-0003"_qs});
    // The letters in this number keep it out of the book, as the Korean name does the card before
    // it. These two make the count of 2 in the reports below.
    const QByteArray letters =
        Card(u"uid-letters"_qs, u"文字 入り"_qs, u"もじいり"_qs, {u"WORK:0120-ABC-DEF"_qs});
    t.server.Put(u"/smith.vcf"_qs, latin);
    t.server.Put(u"/zoe.vcf"_qs, folded);
    t.server.Put(u"/kim.vcf"_qs, korean);
    t.server.Put(u"/letters.vcf"_qs, letters);
    // Gives is the yardstick for the book below, so it is first held against literal values here;
    // otherwise a wrong reading would be on both sides of the comparison and go unseen.
    QCOMPARE(Lines(Gives(latin)), QStringList{u"John Smith|じょんすみす|090-2222-0001"_qs});
    QCOMPARE(Gives(folded).size(), size_t(1));
    QCOMPARE(Gives(folded)[0].name, u"Zoe Muller"_qs);
    const SyncOutcome first = Sync(t.book, t.server);
    QCOMPARE(first.status, Status::Done);
    QCOMPARE(Lines(BookEntries(t.book)),
             Lines(Joined({{typed}, Gives(sato), Gives(tanaka), Gives(latin), Gives(folded)})));
    // The guesses and the changed names are listed for checking when their cards come in.
    QVERIFY2(first.report.contains(u"ふりがなを英字の綴りから推測したもの（確かめて下さい） 2件:\n"
                                   u"  「John Smith」: じょんすみす\n"_qs),
             qPrintable(first.report));
    QVERIFY2(first.report.contains(u"「Zoë Müller」を「Zoe Muller」としました"_qs), qPrintable(first.report));
    // A braced list is evaluated from left to right, and wholly before the loop starts, so both
    // further syncs have run by the time the first report is checked. Given its latest token the
    // fake lists no cards, so the names have to come from what an earlier sync kept.
    for (const SyncOutcome& r : {first, Sync(t.book, t.server), Sync(t.book, t.server)}) {
        QCOMPARE(r.status, Status::Done);
        QVERIFY2(r.report.contains(u"取り込めなかった電話番号 2件:\n"_qs), qPrintable(r.report));
        QVERIFY2(r.report.contains(u"「김철수」"_qs), qPrintable(r.report));
        QVERIFY2(r.report.contains(u"「文字 入り」"_qs), qPrintable(r.report));
        // While numbers are left out, the report must not say that the book equals the address
        // book.
        QVERIFY2(!r.report.contains(u"アドレス帳と同じです"_qs), qPrintable(r.report));
    }
    // Once the card can be taken, it is no longer named.
    t.server.Put(u"/kim.vcf"_qs,
                 Card(u"uid-kim"_qs, u"金 哲洙"_qs, u"きむちょるす"_qs, {u"CELL:090-2222-0003"_qs}));
    const SyncOutcome fixed = Sync(t.book, t.server);
    QVERIFY2(!fixed.report.contains(u"「김철수」"_qs), qPrintable(fixed.report));
    // One is left: the card whose number has letters in it.
    QVERIFY2(fixed.report.contains(u"取り込めなかった電話番号 1件:\n"_qs), qPrintable(fixed.report));
}

// As the CardDAV client gives them: groups among the cards, known to the next listing.
class GroupListing : public AddressBookSource {
public:
    // What the latest call was told is known, by href and ETag. The test reads it after the sync
    // to see what the state remembered.
    std::map<QString, QByteArray> lastKnown;
    RemoteChanges Changes(const QByteArray&, const std::map<QString, QByteArray>& known) override {
        lastKnown = known;
        RemoteChanges r;
        r.complete = true;
        // Full just for a caller that knows nothing; after that the listing holds the cards
        // missing from known. A sync that forgot the group would get it sent again each time. No
        // token is set, so known is all there is to go by.
        r.fullListing = known.empty();
        if (!known.contains(u"/sato.vcf"_qs)) {
            r.cards.push_back({u"/sato.vcf"_qs, ETagOf(sato), sato});
        }
        if (!known.contains(u"/family.vcf"_qs)) {
            r.cards.push_back({u"/family.vcf"_qs, "\"g1\"",
                               Card(u"g1"_qs, u"家族"_qs, u"かぞく"_qs, {}, u"KIND:group\r\n"_qs)});
        }
        return r;
    }
};

void TestSync::groupsKnownToTheNextListing() {
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    GroupListing server;
    const SyncOutcome first = Sync(book, server);
    QCOMPARE(first.status, Status::Done);
    QVERIFY2(first.report.contains(u"カード1枚"_qs), qPrintable(first.report));
    QCOMPARE(Sync(book, server).status, Status::Done);
    // The group is remembered with its ETag like Sato's card, although it gives the book no entry.
    const std::map<QString, QByteArray> known{{u"/family.vcf"_qs, "\"g1\""}, {u"/sato.vcf"_qs, ETagOf(sato)}};
    QCOMPARE(server.lastKnown, known);
    QCOMPARE(Lines(BookEntries(book)), Lines(Gives(sato)));
}

void TestSync::deletionGuards_data() {
    QTest::addColumn<int>("cards");
    // Deleted cards are the first ones by index, changed cards those that follow, so a row could
    // use both without touching a card twice.
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("changed");
    QTest::addColumn<QString>("answer"); // no, yes, force, or dry (a dry run with a yes)
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("says");
    // Without a yes the removals stay, named, however many, and the rest of the sync is applied.
    QTest::newRow("16 of 30 deleted, no")
        << 30 << 16 << 0 << u"no"_qs << Status::Kept << u"削除の確認がないので残した項目 16件"_qs;
    // Kept, not Stopped: with the removals refused nothing leaves the book, so losing all the
    // cards does not stop the sync as it does in the rows with a yes.
    QTest::newRow("all deleted, no") << 30 << 30 << 0 << u"no"_qs << Status::Kept
                                     << u"削除の確認がないので残した項目 30件"_qs;
    // 11 of 30 is a share that a yes alone covers; the 16 of 30 in the next row, more than half,
    // needs the second consent too.
    QTest::newRow("11 of 30 deleted, yes")
        << 30 << 11 << 0 << u"yes"_qs << Status::Done << u"サーバーで削除されたので削除した項目 11件"_qs;
    // A yes is not enough to take most of the book, nor to empty it.
    QTest::newRow("16 of 30 deleted, yes")
        << 30 << 16 << 0 << u"yes"_qs << Status::Stopped
        << u"カードから取り込んだ項目30件のうち16件が一度に削除されます"_qs;
    QTest::newRow("16 of 30 deleted, forced")
        << 30 << 16 << 0 << u"force"_qs << Status::Done << u"サーバーで削除されたので削除した項目 16件"_qs;
    QTest::newRow("all of 5 deleted, yes")
        << 5 << 5 << 0 << u"yes"_qs << Status::Stopped << u"項目になるカードが一枚も残っていない"_qs;
    QTest::newRow("all of 5 deleted, forced")
        << 5 << 5 << 0 << u"force"_qs << Status::Done << u"サーバーで削除されたので削除した項目 5件"_qs;
    // Changes take no entry away and so need no yes, as the row with 11 shows. Sixteen at once are
    // held back all the same, and consent to the sweep lets them through.
    QTest::newRow("16 of 30 changed") << 30 << 0 << 16 << u"no"_qs << Status::Stopped
                                      << u"カードから取り込んだ項目30件のうち16件が一度に変わります"_qs;
    QTest::newRow("16 of 30 changed, forced")
        << 30 << 0 << 16 << u"force"_qs << Status::Done << u"変えた項目 16件"_qs;
    QTest::newRow("11 of 30 changed") << 30 << 0 << 11 << u"no"_qs << Status::Done << u"変えた項目 11件"_qs;
    // A dry run names the stop and what the sync would have done.
    QTest::newRow("16 of 30 deleted, dry run")
        << 30 << 16 << 0 << u"dry"_qs << Status::Stopped << u"16件が一度に削除されます"_qs;
}

void TestSync::deletionGuards() {
    QFETCH(int, cards);
    QFETCH(int, deleted);
    QFETCH(int, changed);
    QFETCH(QString, answer);
    QFETCH(Status, status);
    QFETCH(QString, says);
    // Each person has one number, so the cards and their entries are equal in number, and the
    // figures in the table are both.
    People f(20, cards);
    const QString& book = f.book;
    FakeAddressBook& server = f.server;
    QCOMPARE(Sync(book, server).status, Status::Done);
    for (int i = 0; i < deleted; ++i) {
        server.Remove(QStringLiteral("/%1.vcf").arg(i));
    }
    for (int i = deleted; i < deleted + changed; ++i) {
        // The same person with an 080 number in place of the 090 one: an entry that changes, not
        // one that goes and another that comes.
        server.Put(QStringLiteral("/%1.vcf").arg(i),
                   Person(i, QStringLiteral("080-%1").arg(i, 8, 10, QChar(u'0'))));
    }
    // A new card in each row. It shows that the rest of the sync is applied when removals are
    // refused, and that not even an addition is written when the sync stops.
    server.Put(u"/new.vcf"_qs, Person(100));
    // Taken after the first sync, so it holds the state file as well as the book.
    const auto before = Snapshot(f.dir.path());
    // "force" and "dry" count as a yes to the removals too; just "no" refuses them.
    const bool yes = answer != u"no";
    const SyncOutcome r = Sync(book, server, yes, answer == u"dry", fakeAccount, answer == u"force");
    QCOMPARE(r.status, status);
    QVERIFY2(r.report.contains(says), qPrintable(r.report));
    if (status == Status::Stopped) {
        // The book, its state and the set of files are as before: a stopped sync leaves no backup
        // either.
        QCOMPARE(Snapshot(f.dir.path()), before);
        QVERIFY2(r.report.contains(u"何も書き換えていません"_qs), qPrintable(r.report));
        QVERIFY(r.sweep.has_value());
        // The list of what would be removed belongs to the dry run; in the other rows that stop it
        // must be missing.
        QCOMPARE(r.report.contains(u"削除する項目 16件"_qs), answer == u"dry");
        return;
    }
    const bool removing = answer == u"yes" || answer == u"force";
    // For 30 cards with 11 deleted and a yes: 20 + 30 + 1 - 11 = 40. With 16 deletions refused
    // nothing is taken off, which gives 51. Changed cards do not alter the count.
    QCOMPARE(BookEntries(book).size(), size_t(20 + cards + 1 - (removing ? deleted : 0)));
    const std::vector<CardEntry> added = Gives(Person(100));
    QVERIFY(Lines(BookEntries(book)).contains(Line(added.at(0))));
}

// A refused token followed by an empty listing, once: the book keeps its 205 entries.
void TestSync::emptyForOneListing_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("deletions allowed") << true;
    QTest::newRow("deletions not allowed") << false;
}

void TestSync::emptyForOneListing() {
    QFETCH(bool, yes);
    // 5 users and 200 cards of one number each, 205 entries, within the capacity of 300.
    People f(5, 200);
    const QString& book = f.book;
    FakeAddressBook& server = f.server;
    QCOMPARE(Sync(book, server, yes).status, Status::Done);
    const QStringList synced = Lines(BookEntries(book));
    QCOMPARE(synced.size(), 205);
    // The next call answers with a complete, full listing of no cards and the token "empty". That
    // token lacks the "0:" the fake looks for, so if it is handed back, the call after it is a
    // full listing of all 200 cards.
    server.emptyListings = 1;
    const SyncOutcome glitch = Sync(book, server, yes);
    // The empty listing looks like the deletion of all 200 cards. With a yes the guard against a
    // sweep has to stop it; without one the removals are merely refused. The book is the same
    // either way.
    QCOMPARE(glitch.status, yes ? Status::Stopped : Status::Kept);
    QVERIFY2(glitch.report.contains(yes ? u"一枚も残っていない"_qs : u"残した項目 200件"_qs),
             qPrintable(glitch.report));
    QCOMPARE(Lines(BookEntries(book)), synced);
    // The address book is back: nothing was lost, nothing doubled, nothing left to remove.
    const SyncOutcome back = Sync(book, server, yes);
    QCOMPARE(back.status, Status::Done);
    QVERIFY2(!back.report.contains(u"削除"_qs) && !back.report.contains(u"カードの項目としたもの"_qs),
             qPrintable(back.report));
    QCOMPARE(Lines(BookEntries(book)), synced);
    // One real deletion at the end shows that the entries still belong to their cards after the
    // glitch: 205 - 1 = 204.
    server.Remove(u"/0.vcf"_qs);
    QCOMPARE(Sync(book, server, true).status, Status::Done);
    QCOMPARE(BookEntries(book).size(), size_t(204));
}

// The address book re-created: the same cards under new names. The entries stay, and belong to
// the new cards.
void TestSync::everyCardReplaced() {
    People f(5, 30);
    const QString& book = f.book;
    FakeAddressBook& server = f.server;
    QCOMPARE(Sync(book, server).status, Status::Done);
    const QByteArray bookBytes = ReadTestFile(book);
    // The epoch goes from 0 to 1, so the token "0:30" of the first sync no longer fits the prefix
    // "1:" and the next listing is full. Such a listing names no deletions: that the old hrefs are
    // gone shows just by their absence.
    server.ForgetTokens();
    for (int i = 0; i < 30; ++i) {
        server.Remove(QStringLiteral("/%1.vcf").arg(i));
        server.Put(QStringLiteral("/new-%1.vcf").arg(i), Person(i));
    }
    // The removals have a yes, so it is not a refusal that keeps the 30 entries: the new cards
    // give the same ones.
    const SyncOutcome r = Sync(book, server, true);
    QCOMPARE(r.status, Status::Done);
    QVERIFY2(r.report.startsWith(u"データーファイルはアドレス帳と同じです"_qs), qPrintable(r.report));
    QCOMPARE(ReadTestFile(book), bookBytes);
    // Person 3 now belongs to /new-3.vcf. Deleting that card has to take the entry with it, 35 - 1
    // = 34, which it would not if the entry had become the user's own.
    server.Remove(u"/new-3.vcf"_qs);
    const SyncOutcome removed = Sync(book, server, true);
    QVERIFY2(removed.report.contains(u"削除した項目 1件"_qs), qPrintable(removed.report));
    QCOMPARE(BookEntries(book).size(), size_t(34));
}

// One entry for both; it goes only when neither card gives it.
void TestSync::twoCardsGiveTheSameEntry() {
    TwoCards f;
    const QByteArray satoAgain =
        Card(u"uid-sato-2"_qs, u"佐藤 花子"_qs, u"さとうはなこ"_qs, {u"HOME:090-1111-2222"_qs});
    // The test rests on this: another UID and another phone type, but the same name, reading and
    // number, so the two cards ask for one and the same entry.
    QCOMPARE(Gives(satoAgain), Gives(sato));
    f.server.Put(u"/sato2.vcf"_qs, satoAgain);
    const SyncOutcome first = Sync(f.book, f.server);
    QCOMPARE(first.status, Status::Done);
    QVERIFY2(!first.report.contains(u"カードの項目としたもの"_qs), qPrintable(first.report));
    const QStringList both = Lines(Joined({{typed}, Gives(sato), Gives(tanaka)}));
    QCOMPARE(Lines(BookEntries(f.book)), both);
    // The removal would have been allowed, so the entry stays for no other reason than that the
    // second card still gives it.
    f.server.Remove(u"/sato.vcf"_qs);
    const SyncOutcome one = Sync(f.book, f.server, true);
    QCOMPARE(one.status, Status::Done);
    QVERIFY2(!one.report.contains(u"削除"_qs), qPrintable(one.report));
    QCOMPARE(Lines(BookEntries(f.book)), both);
    f.server.Remove(u"/sato2.vcf"_qs);
    const SyncOutcome none = Sync(f.book, f.server, true);
    QVERIFY2(none.report.contains(u"削除した項目 1件"_qs), qPrintable(none.report));
    QCOMPARE(Lines(BookEntries(f.book)), Lines(Joined({{typed}, Gives(tanaka)})));
}

// Deleted, its entries left without a yes, then put back as it was: the card's again, once.
void TestSync::deletedCardPutBack() {
    TwoCards f;
    f.server.Put(u"/suzuki.vcf"_qs, suzuki);
    QCOMPARE(Sync(f.book, f.server).status, Status::Done);
    const QStringList synced = Lines(BookEntries(f.book));
    f.server.Remove(u"/tanaka.vcf"_qs);
    QCOMPARE(Sync(f.book, f.server).status, Status::Kept);
    // The same bytes at the same href, so the ETag is the old one, but the fake gives the card a
    // new version and lists it again. The entry is still in the book and must be neither doubled
    // nor reported as the user's.
    f.server.Put(u"/tanaka.vcf"_qs, tanaka);
    const SyncOutcome back = Sync(f.book, f.server);
    QCOMPARE(back.status, Status::Done);
    QVERIFY2(!back.report.contains(u"カードの項目としたもの"_qs) && !back.report.contains(u"残した"_qs),
             qPrintable(back.report));
    QCOMPARE(Lines(BookEntries(f.book)), synced);
    // Deleted once more, this time with a yes: the entry goes, which shows that the card had owned
    // it again.
    f.server.Remove(u"/tanaka.vcf"_qs);
    QCOMPARE(Sync(f.book, f.server, true).status, Status::Done);
    QCOMPARE(Lines(BookEntries(f.book)), Lines(Joined({{typed}, Gives(sato), Gives(suzuki)})));
}

// Each sync that changes the book first keeps the book and its state as they were, as a pair that
// can be put back; the last three such syncs.
void TestSync::backupsOfTheLastSyncs() {
    TwoCards f;
    const QString state = SyncStatePath(f.book);
    // The book and its state before each sync. The state is optional because there is none before
    // the first sync.
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> before;
    for (int run = 0; run < 5; ++run) {
        before.emplace_back(ReadTestFile(f.book),
                            QFileInfo::exists(state) ? std::optional(ReadTestFile(state)) : std::nullopt);
        f.server.Put(QStringLiteral("/%1.vcf").arg(run), Person(run));
        QCOMPARE(Sync(f.book, f.server).status, Status::Done);
    }
    const auto backups = [&] {
        QStringList names;
        for (const auto& [name, bytes] : Snapshot(f.dir.path())) {
            if (name.contains(u".backup-")) {
                names << name;
            }
        }
        return names;
    };
    // Five syncs changed the book, so generations 1 and 2 are gone. Snapshot is an ordered map,
    // which puts the names in this order.
    const QStringList kept{u"pelnova210.dat.backup-3"_qs, u"pelnova210.dat.backup-3.sync"_qs,
                           u"pelnova210.dat.backup-4"_qs, u"pelnova210.dat.backup-4.sync"_qs,
                           u"pelnova210.dat.backup-5"_qs, u"pelnova210.dat.backup-5.sync"_qs};
    QCOMPARE(backups(), kept);
    for (int generation = 3; generation <= 5; ++generation) {
        const QString backup = f.book + QStringLiteral(".backup-%1").arg(generation);
        // Generation n holds the files as they were before sync n, counted from 1, hence the index
        // n - 1. The state of generation 3 and later exists, so value() has something to give.
        QCOMPARE(ReadTestFile(backup), before[size_t(generation - 1)].first);
        QCOMPARE(ReadTestFile(SyncStatePath(backup)), before[size_t(generation - 1)].second.value());
    }
    // A sync that leaves the book as it is keeps nothing more.
    QCOMPARE(Sync(f.book, f.server).status, Status::Done);
    QCOMPARE(backups(), kept);
    // Put back, the pair is a book and its state as any other: the next sync takes up from there.
    const QByteArray now = ReadTestFile(f.book);
    // Generation 5 is the book before the fifth sync, without Person(4). The token of that time is
    // "0:6": two cards from TwoCards and four from the first rounds. /4.vcf has version 7, so it
    // is listed again and the book ends with the same bytes as before.
    WriteTestFile(f.book, ReadTestFile(f.book + u".backup-5"_qs));
    WriteTestFile(state, ReadTestFile(f.book + u".backup-5.sync"_qs));
    const SyncOutcome r = Sync(f.book, f.server);
    QCOMPARE(r.status, Status::Done);
    QVERIFY2(!r.report.contains(u"別の項目"_qs), qPrintable(r.report));
    QCOMPARE(ReadTestFile(f.book), now);
}

// The last write of the state fails after the book was written: the sync says the book is synced,
// and the next sync finds the book and its pending state.
void TestSync::finalStateWriteFails() {
    const QString strace = QStandardPaths::findExecutable(u"strace"_qs);
    // Finding strace is not enough: where tracing is forbidden, as in some containers, it fails on
    // any program. Tracing a trivial command first turns that into a skip.
    if (strace.isEmpty() ||
        QProcess::execute(strace, {u"-qq"_qs, u"-e"_qs, u"trace=none"_qs, u"true"_qs}) != 0) {
        QSKIP("strace is missing or may not trace here");
    }
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    const QString cards = dir.filePath(u"cards"_qs);
    QVERIFY(QDir(dir.path()).mkdir(u"cards"_qs));
    WriteBook(book, {typed});
    WriteTestFile(cards + u"/1.vcf"_qs, sato);
    FolderAddressBook source(cards);
    QCOMPARE(Sync(book, source).status, Status::Done);
    WriteTestFile(cards + u"/2.vcf"_qs, tanaka);
    // The starting point of both runs: a book synced with the first card, while the second card
    // already waits in the folder. The cards lie in a subfolder, which the snapshot leaves out and
    // run() does not touch.
    const auto start = Snapshot(dir.path());
    // Once to count the renames, once with the last of them failing.
    const auto run = [&](const QStringList& strace_options, QString* err = nullptr) {
        // Back to the starting point: files that came since, such as backups and the log, are
        // removed and the others rewritten. Both runs must start from the same files, or the
        // number of renames counted in the first would not point at the last one in the second.
        for (const auto& [name, bytes] : Snapshot(dir.path())) {
            if (!start.contains(name)) {
                QFile::remove(dir.filePath(name));
            }
        }
        for (const auto& [name, bytes] : start) {
            WriteTestFile(dir.filePath(name), bytes);
        }
        QProcess child;
        // LeakSanitizer cannot run under a tracer.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"ASAN_OPTIONS"_qs, environment.value(u"ASAN_OPTIONS"_qs) + u":detect_leaks=0"_qs);
        child.setProcessEnvironment(environment);
        // The log goes to a file, which leaves standard error to the child: sync_child prints its
        // report there, and the test reads it.
        child.start(
            strace,
            QStringList{u"-qq"_qs, u"-o"_qs, dir.filePath(u"calls.log"_qs), u"-e"_qs, u"trace=rename"_qs}
                << strace_options << QStringLiteral(SYNC_CHILD) << u"sync"_qs << book << cards);
        child.waitForFinished(120000);
        if (err) {
            *err = QString::fromUtf8(child.readAllStandardError());
        }
        // Normally strace ends with the exit code of the program it traced. -1 stands for an end
        // by a signal, which no expected code equals.
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    };
    QCOMPARE(run({}), 0);
    const QByteArray log = ReadTestFile(dir.filePath(u"calls.log"_qs));
    // The undisturbed run gives the position of the last rename, the one that puts the final state
    // in place. The pending state, the book and the final state need at least three.
    const qsizetype renames = log.count("rename(");
    QVERIFY2(renames >= 3, log.constData());
    const std::vector<CardEntry> synced = BookEntries(book);
    QString err;
    // With when=N just the Nth rename fails: it is not carried out and returns EIO. The exit code
    // has to be 0 even so, for the book itself was synced.
    QCOMPARE(run({u"-e"_qs, QStringLiteral("inject=rename:error=EIO:when=%1").arg(renames)}, &err), 0);
    QVERIFY2(err.contains(u"データーファイルは同期しましたが、同期の記録"_qs) &&
                 err.contains(u"次の同期で整います"_qs),
             qPrintable(err));
    QCOMPARE(Lines(BookEntries(book)), Lines(synced));
    // The state file still holds the plan written before the book, since its replacement never
    // came into place.
    QVERIFY(ReadStateFile(ReadTestFile(SyncStatePath(book)))->pending.has_value());
    // An ordinary sync, in this process and without the tracer. It has to recognise the book as
    // the outcome of the pending plan, leave it alone and settle the state.
    const SyncOutcome next = Sync(book, source);
    QCOMPARE(next.status, Status::Done);
    QVERIFY2(next.report.startsWith(u"データーファイルはアドレス帳と同じです"_qs), qPrintable(next.report));
    QCOMPARE(ReadStateFile(ReadTestFile(SyncStatePath(book)))->pending, std::nullopt);
}

void TestSync::thousandEntries() {
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    WriteBook(book, UserEntries(990), 1000);
    FakeAddressBook server;
    for (int i = 0; i < 14; ++i) {
        server.Put(QStringLiteral("/%1.vcf").arg(i), Person(i));
    }
    // A card of two numbers counts twice; groups and cards without numbers not at all.
    server.Put(u"/suzuki.vcf"_qs, suzuki);
    server.Put(u"/group.vcf"_qs,
               Card(u"g"_qs, u"家族"_qs, u"かぞく"_qs, {u"HOME:03-0000-0000"_qs}, u"KIND:group\r\n"_qs));
    const auto before = Snapshot(dir.path());
    const SyncOutcome r = Sync(book, server);
    QCOMPARE(r.status, Status::Stopped);
    // 990 users, 14 people and Suzuki's two numbers make 1006, so 6 are too many. The group is not
    // counted, although it carries a number.
    QVERIFY2(r.report.contains(u"1000件を超え、6件多すぎる"_qs) && r.report.contains(u"--addressbook"_qs),
             qPrintable(r.report));
    QCOMPARE(Snapshot(dir.path()), before);

    // Down to 990 + 10 = 1000, exactly the limit, which is allowed. No yes is needed: the sync
    // that stopped wrote nothing, so the cards removed here never had an entry in the book.
    server.Remove(u"/suzuki.vcf"_qs);
    for (int i = 10; i < 14; ++i) {
        server.Remove(QStringLiteral("/%1.vcf").arg(i));
    }
    QCOMPARE(Sync(book, server).status, Status::Done);
    QCOMPARE(BookEntries(book).size(), size_t(1000));
}

void TestSync::capacityGrows() {
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    WriteBook(book, UserEntries(95), 100);
    FakeAddressBook server;
    for (int i = 0; i < 10; ++i) {
        server.Put(QStringLiteral("/%1.vcf").arg(i), Person(i));
    }
    QCOMPARE(Sync(book, server).status, Status::Done);
    int capacity = 0;
    QCOMPARE(BookEntries(book, &capacity).size(), size_t(105));
    // 95 + 10 entries do not fit into 100. The capacity grows to just what is needed, 105, and not
    // to a rounded figure.
    QCOMPARE(capacity, 105);
}

void TestSync::stops_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("says");
    QTest::newRow("incomplete listing")
        << u"incomplete"_qs << u"サーバーから全部を受け取れませんでした: 507"_qs;
    QTest::newRow("another book in its place") << u"replaced"_qs << u"データーファイルではありません"_qs;
    QTest::newRow("book and state copied elsewhere") << u"moved"_qs << u"データーファイルではありません"_qs;
    QTest::newRow("another account") << u"account"_qs << u"別のアカウント"_qs;
    QTest::newRow("state file broken") << u"broken"_qs << u"同期の記録"_qs;
}

void TestSync::stops() {
    QFETCH(QString, how);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QString book = dir.filePath(u"pelnova210.dat"_qs);
    WriteBook(book, {typed});
    FakeAddressBook server;
    for (int i = 0; i < 6; ++i) {
        server.Put(QStringLiteral("/%1.vcf").arg(i), Person(i));
    }
    QCOMPARE(Sync(book, server).status, Status::Done);
    // Gives the next sync something to add. Without it the files could stay the same simply
    // because there was nothing to do.
    server.Put(u"/sato.vcf"_qs, sato);
    SyncAccount account = fakeAccount;
    if (how == u"incomplete") {
        server.incomplete = true;
    } else if (how == u"replaced") {
        // A readable book that holds none of the six synced entries, beside a state that expects
        // them.
        WriteBook(book, Joined({UserEntries(20), {typed}}));
    } else if (how == u"moved") {
        QVERIFY(QDir(dir.path()).mkdir(u"copy"_qs));
        const QString copy = dir.filePath(u"copy/pelnova210.dat"_qs);
        // The copied pair agrees in its contents; the difference is where it lies. From here on
        // book means the copy, and the sync has to refuse it.
        QVERIFY(QFile::copy(book, copy) && QFile::copy(SyncStatePath(book), SyncStatePath(copy)));
        book = copy;
    } else if (how == u"account") {
        account.user = u"taro"_qs;
    } else {
        // JSON cut off in the middle.
        WriteTestFile(SyncStatePath(book), "{\"format\": \"pelvcard-sync\"");
    }
    // Worked out after the cases above, so it is the folder of the copy when the book was moved.
    const QString folder = QFileInfo(book).absolutePath();
    const auto before = Snapshot(folder);
    // Removals are allowed, so a stop here is not owed to a question left without a yes.
    const SyncOutcome r = Sync(book, server, true, false, account);
    QVERIFY(r.status == Status::Stopped || r.status == Status::Failed);
    QVERIFY2(r.report.contains(says) && r.report.contains(u"何も書き換えていません"_qs),
             qPrintable(r.report));
    QCOMPARE(Snapshot(folder), before);
}

void TestSync::dryRunChangesNothing() {
    TwoCards f;
    const QString& book = f.book;
    FakeAddressBook& server = f.server;

    // Before any sync: no state file, no lock files.
    auto before = Snapshot(f.dir.path(), true);
    // The snapshots in this test include the lock files: a dry run may not leave even those
    // behind.
    SyncOutcome r = Sync(book, server, false, true);
    QCOMPARE(r.status, Status::Done);
    QCOMPARE(Snapshot(f.dir.path(), true), before);
    QVERIFY2(r.report.contains(u"何も書き換えていません"_qs) && r.report.contains(u"加わる項目 2件"_qs),
             qPrintable(r.report));

    QCOMPARE(Sync(book, server).status, Status::Done);
    server.Put(u"/suzuki.vcf"_qs, suzuki);
    server.Remove(u"/tanaka.vcf"_qs);
    before = Snapshot(f.dir.path(), true);
    // A yes together with the dry run: the removal is listed, and still not carried out.
    r = Sync(book, server, true, true);
    QCOMPARE(r.status, Status::Done);
    QCOMPARE(Snapshot(f.dir.path(), true), before);
    QVERIFY2(r.report.contains(u"削除する項目 1件"_qs), qPrintable(r.report));
    // The dry run left the server's changes for the real sync.
    QCOMPARE(Sync(book, server, true).status, Status::Done);
    QCOMPARE(Lines(BookEntries(book)), Lines(Joined({{typed}, Gives(sato), Gives(suzuki)})));
}

void TestSync::lockHeldByAnotherProcess_data() {
    QTest::addColumn<QString>("hold");
    // Added to the path of the book. It is empty for hold-book, which takes the path of the book
    // itself and not that of a lock file.
    QTest::addColumn<QString>("lock");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("filesReplaced");
    QTest::addColumn<QString>("says");
    QTest::newRow("open in PELNOVA210") << u"hold-book"_qs << QString() << u"shared"_qs << false
                                        << u"ＰＥＬＮＯＶＡVer2.10で開かれています"_qs;
    // Whatever lies beside the book is removed, and the book replaced: the lock is not lost.
    QTest::newRow("open in PELNOVA210, files replaced")
        << u"hold-book"_qs << QString() << u"shared"_qs << true
        << u"ＰＥＬＮＯＶＡVer2.10で開かれています"_qs;
    QTest::newRow("another sync") << u"hold"_qs << u".sync.lock"_qs << u"exclusive"_qs << false
                                  << u"別の同期が使っています"_qs;
}

void TestSync::lockHeldByAnotherProcess() {
    QFETCH(QString, hold);
    QFETCH(QString, lock);
    QFETCH(QString, mode);
    QFETCH(bool, filesReplaced);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    WriteBook(book, {typed});
    FakeAddressBook server;
    server.Put(u"/sato.vcf"_qs, sato);
    QProcess holder;
    ChildProcess::Start(holder, QStringLiteral(SYNC_CHILD), {hold, book + lock, mode});
    // The child prints its line once it has tried for the lock. Going on before that would be a
    // race, and "busy" in place of "held" would mean there is nothing to test.
    QVERIFY(holder.waitForReadyRead(120000));
    QCOMPARE(holder.readAllStandardOutput(), QByteArray("held\n"));
    if (filesReplaced) {
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) {
            // Hidden files go as well, so no lock file stays beside the book.
            QVERIFY(QFile::remove(dir.filePath(name)));
        }
        WriteBook(book + u".new"_qs, {typed});
        // The file now at this path is not the one that was there when the child took its lock.
        // The sync must find the lock held nonetheless.
        QVERIFY(std::rename(qPrintable(book + u".new"_qs), qPrintable(book)) == 0);
    }
    const QByteArray bookBytes = ReadTestFile(book);
    const SyncOutcome r = Sync(book, server);
    QCOMPARE(r.status, Status::Busy);
    QVERIFY2(r.report.contains(says), qPrintable(r.report));
    QCOMPARE(ReadTestFile(book), bookBytes);
    QVERIFY(!QFileInfo::exists(SyncStatePath(book)));
    // The lock is tried before the server is asked, so a busy book costs no request.
    QCOMPARE(server.calls, 0);
    // The child would sleep for a minute. Its end frees the lock, and the same sync then goes
    // through, which shows that the lock was all that stood in its way.
    holder.kill();
    QVERIFY(holder.waitForFinished(120000));
    QCOMPARE(Sync(book, server).status, Status::Done);
}

// A source that lets the test act while the server answers, as PELNOVA210 or its user would.
class WhileListing : public FakeAddressBook {
public:
    // Called from within the sync, before the listing is made. It must be set before the source is
    // used, since calling an empty std::function throws.
    std::function<void()> during;
    RemoteChanges Changes(const QByteArray& token, const std::map<QString, QByteArray>& known) override {
        during();
        return FakeAddressBook::Changes(token, known);
    }
};

void TestSync::serverAnswersWithoutTheBookLocked_data() {
    QTest::addColumn<bool>("saved");
    // PELNOVA210 starts (and ends) while the server answers: the sync goes on.
    QTest::newRow("opened meanwhile") << false;
    // The book was saved meanwhile: the sync writes nothing.
    QTest::newRow("saved meanwhile") << true;
}

void TestSync::serverAnswersWithoutTheBookLocked() {
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    WriteBook(book, {typed});
    WhileListing server;
    server.Put(u"/sato.vcf"_qs, sato);
    const std::vector<CardEntry> edited = Joined({{typed}, UserEntries(1)});
    // Starts as Failed, so the later check for Taken also proves that the callback ran.
    FileLock::Outcome opened = FileLock::Outcome::Failed;
    server.during = [&] {
        // The lock returned is a temporary and ends with this statement, so the book is opened and
        // closed again while the sync waits for its answer. It can be taken because the sync does
        // not hold the book during the request.
        FileLock::TakeBook(book, FileLock::Mode::Shared, &opened);
        if (saved) {
            WriteBook(book, edited);
        }
    };
    const SyncOutcome r = Sync(book, server);
    QCOMPARE(opened, FileLock::Outcome::Taken);
    if (!saved) {
        QCOMPARE(r.status, Status::Done);
        QCOMPARE(Lines(BookEntries(book)), Lines(Joined({{typed}, Gives(sato)})));
        return;
    }
    QCOMPARE(r.status, Status::Stopped);
    QVERIFY2(r.report.contains(u"同期の間に書き換えられました"_qs), qPrintable(r.report));
    QCOMPARE(Lines(BookEntries(book)), Lines(edited));
    // Just the book is left: neither a state file nor a backup was written. Snapshot leaves out
    // the lock files.
    QCOMPARE(Snapshot(dir.path()).size(), size_t(1));
}

void TestSync::interruptedBetweenTheFiles_data() {
    QTest::addColumn<QString>("left");
    // Killed after the pending state, before the book: the old book and the state with its plan.
    QTest::newRow("before the book") << u"old book, pending state"_qs;
    // Killed after the book, before the final state.
    QTest::newRow("after the book") << u"new book, pending state"_qs;
    // Killed after the book, and the book edited since: the old state and the entries recognised by
    // their values.
    QTest::newRow("after the book, then edited") << u"edited book, pending state"_qs;
    // Killed before the book, and the server changed again before the next sync.
    QTest::newRow("before the book, then another change") << u"old book, pending state, server changed"_qs;
}

void TestSync::interruptedBetweenTheFiles() {
    QFETCH(QString, left);
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    WriteBook(book, {typed});
    FakeAddressBook server;
    for (int i = 0; i < 5; ++i) {
        server.Put(QStringLiteral("/%1.vcf").arg(i), Person(i));
    }
    QCOMPARE(Sync(book, server).status, Status::Done);
    // The book and its state as they were before the second sync. The test lets that sync finish
    // and then puts files back to build what an interruption would have left.
    const QByteArray oldBook = ReadTestFile(book);
    const QByteArray oldStateBytes = ReadTestFile(SyncStatePath(book));
    // More than half of the numbers change: only the pending state tells the book is its own.
    for (int i = 0; i < 4; ++i) {
        // Four of the five people get new numbers, 080-0000-0000 to 080-0000-0003.
        server.Put(QStringLiteral("/%1.vcf").arg(i), Person(i, QStringLiteral("080-0000-000%1").arg(i)));
    }
    server.Put(u"/sato.vcf"_qs, sato);
    server.Remove(u"/4.vcf"_qs);
    QCOMPARE(Sync(book, server, true).status, Status::Done);
    // Six entries: the user's own, the four changed ones and Sato's. The fifth person is deleted.
    std::vector<CardEntry> expected = BookEntries(book);
    const std::optional<StateFile> oldState = ReadStateFile(oldStateBytes);
    const std::optional<StateFile> newState = ReadStateFile(ReadTestFile(SyncStatePath(book)));
    QVERIFY(oldState && newState);
    if (left.startsWith(u"old book")) {
        WriteTestFile(book, oldBook);
    }
    // A state file in the middle of a sync: the old state still in force, the new one beside it as
    // pending.
    WriteTestFile(SyncStatePath(book), left.endsWith(u"old state")
                                           ? oldStateBytes
                                           : StateFileBytes({oldState->state, newState->state}));
    // The server moves on once more after the interruption. To the six expected entries Tanaka's
    // is added, and person 0 goes from 080-0000-0000 to 080-0000-1000, which makes seven.
    if (left.endsWith(u"server changed")) {
        server.Put(u"/tanaka.vcf"_qs, tanaka);
        server.Put(u"/0.vcf"_qs, Person(0, u"080-0000-1000"_qs));
        expected = Joined({expected, Gives(tanaka)});
        std::erase_if(expected, [](const CardEntry& e) { return e.number == u"080-0000-0000"; });
        expected = Joined({expected, Gives(Person(0, u"080-0000-1000"_qs))});
    }
    // With a yes, because after the old book is put back the deletion of the fifth person is still
    // to be done.
    const SyncOutcome r = Sync(book, server, true);
    QCOMPARE(r.status, Status::Done);
    QCOMPARE(Lines(BookEntries(book)), Lines(expected));
    // An entry that the interrupted sync had written must not be taken for a change by the user,
    // which would bring the server's version in as a second entry.
    QVERIFY2(!r.report.contains(u"別の項目"_qs), qPrintable(r.report));
    QCOMPARE(ReadStateFile(ReadTestFile(SyncStatePath(book)))->pending, std::nullopt);
}

void TestSync::killedAtRandomMoments() {
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    const QString cards = dir.filePath(u"cards"_qs);
    QVERIFY(QDir(dir.path()).mkdir(u"cards"_qs));
    const auto putCard = [&](int i, const QString& number = {}) {
        // Padded to four digits, as 0007.vcf, so the order by name in which the folder is listed
        // is also the order by number.
        WriteTestFile(QStringLiteral("%1/%2.vcf").arg(cards).arg(i, 4, 10, QChar(u'0')), Person(i, number));
    };
    const std::vector<CardEntry> users = UserEntries(400);
    // Sets the scene anew for each run: a book of 400 users synced with 300 cards, then the
    // server's changes on top. The state is deleted first, so that the sync in here is a first one
    // and does not meet what a killed child left.
    const auto prepare = [&] {
        QDir(cards).removeRecursively();
        QDir(dir.path()).mkdir(u"cards"_qs);
        QFile::remove(SyncStatePath(book));
        WriteBook(book, users, 1000);
        for (int i = 0; i < 300; ++i) {
            putCard(i);
        }
        FolderAddressBook source(cards);
        QCOMPARE(Sync(book, source).status, Status::Done);
        // The server's changes: cards added, changed and deleted; more than half of the numbers
        // change, so that the old state alone does not know the new book for its own.
        for (int i = 300; i < 340; ++i) {
            putCard(i);
        }
        // 180 of the 300 numbers change. With 40 cards added before this and 40 deleted after it,
        // 300 cards remain, and the book ends with 400 + 300 = 700 entries.
        for (int i = 0; i < 180; ++i) {
            putCard(i, QStringLiteral("080-%1").arg(i, 8, 10, QChar(u'0')));
        }
        for (int i = 260; i < 300; ++i) {
            QFile::remove(QStringLiteral("%1/%2.vcf").arg(cards).arg(i, 4, 10, QChar(u'0')));
        }
    };
    // Killed killAfter microseconds after its start-up, or never when negative; the time it took
    // from there when it ended by itself.
    const auto runChild = [&](qint64 killAfter, qint64* took = nullptr) {
        QProcess child;
        ChildProcess::Start(child, QStringLiteral(SYNC_CHILD), {u"sync"_qs, book, cards});
        // Waits for the line that sync_child prints right before it starts to sync. The clock
        // starts here, so the time a process needs to load does not count.
        const bool started = child.waitForReadyRead(120000);
        QElapsedTimer timer;
        timer.start();
        if (started && killAfter >= 0) {
            QThread::usleep(unsigned(killAfter));
            child.kill(); // SIGKILL
        }
        const ChildProcess::Status status = ChildProcess::Finish(child).status;
        if (took) {
            *took = timer.nsecsElapsed() / 1000;
        }
        return status;
    };

    prepare();
    qint64 whole = 0;
    // One undisturbed run first. It gives the time within which the kills are spread, and shows
    // that the child by itself reaches the expected book.
    QCOMPARE(runChild(-1, &whole), 0);
    std::vector<CardEntry> expected = users;
    {
        FolderAddressBook source(cards);
        // The cards are read straight from the folder, without a sync, so the expectation does not
        // depend on the code under test beyond the mapping of a card to its entries.
        for (const RemoteCard& c : source.Changes({}, {}).cards) {
            const auto e = Gives(c.data);
            expected.insert(expected.end(), e.begin(), e.end());
        }
    }
    QCOMPARE(Lines(BookEntries(book)), Lines(expected));

    int killed = 0;
    for (int run = 0; run < 20; ++run) {
        prepare();
        // From 0 to whole, both included, so a kill may fall anywhere from the first moment of the
        // sync to its usual end.
        const qint64 at = qint64(QRandomGenerator::global()->bounded(quint64(whole + 1)));
        // A child that finished before the kill reached it returns another status and is not
        // counted. The checks below hold for both cases.
        if (runChild(at) == -1) {
            ++killed;
        }
        FolderAddressBook source(cards);
        // Both questions are answered yes, as in the child: a sync that has to be done over again
        // changes more than half of the numbers and removes 40 entries.
        const SyncOutcome r = Sync(book, source, true, false, fakeAccount, true);
        QVERIFY2(r.status == Status::Done,
                 qPrintable(QStringLiteral("run %1, killed after %2 µs: %3").arg(run).arg(at).arg(r.report)));
        QCOMPARE(Lines(BookEntries(book)), Lines(expected));
        // Nothing the killed child wrote may be mistaken for the user's edit.
        QVERIFY2(!r.report.contains(u"別の項目"_qs), qPrintable(r.report));
    }
    qInfo("%d of 20 children killed before they ended (a whole sync took %lld µs)", killed, whole);
    // If all the children had ended in time, the runs would have shown nothing about
    // interruptions.
    QVERIFY(killed > 0);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSync)
#include "test_sync.moc"
