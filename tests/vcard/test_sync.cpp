// The sync against address books in memory: books and state files are real files.
#include "storage/BookFile.h"
#include "tests/support/TestFiles.h"
#include "tests/vcard/SyncFixture.h"
#include "vcard/Sync.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

using Status = SyncOutcome::Status;

// One string for each entry, so that a failed QCOMPARE shows the whole entry that differs, for
// example John Smith|じょんすみす|090-2222-0001.
QString Line(const CardEntry& e) {
    return e.name + u'|' + e.reading + u'|' + e.number;
}

QStringList Lines(const std::vector<CardEntry>& entries) {
    QStringList lines;
    for (const CardEntry& e : entries) {
        lines << Line(e);
    }
    // The book keeps its own order, which the tests do not fix. Sorted lists compare equal
    // whatever the order, yet an entry that is missing or doubled still shows, since duplicates
    // are kept.
    lines.sort();
    return lines;
}

// Writes a real book file in place of whatever is at the path and leaves any state file beside it
// alone. To a later sync that looks like the user's own editing. Callers give a capacity no
// smaller than the number of entries.
void WriteBook(const QString& path, const std::vector<CardEntry>& entries, int capacity = 100) {
    PhoneBook book;
    book.SetWhole(int16_t(capacity), 0);
    for (const CardEntry& e : entries) {
        book.InsertOrdered(e.name, e.reading, e.number);
    }
    WriteTestFile(path, BookBytes(book));
}

// Reads the book back from disk, so the tests judge what a sync really wrote. A book that does not
// load gives one marker entry instead of an empty list, which would pass for an empty book. In
// that case capacity is left as the caller set it.
std::vector<CardEntry> BookEntries(const QString& path, int* capacity = nullptr) {
    PhoneBook book;
    if (ReadBook(ReadTestFile(path), book).outcome != LoadOutcome::Loaded) {
        return {{u"unreadable"_qs, {}, {}}};
    }
    if (capacity) {
        *capacity = book.Capacity();
    }
    std::vector<CardEntry> entries;
    // Entries of a PhoneBook are numbered from 1 to Count(), not from 0.
    for (int i = 1; i <= book.Count(); ++i) {
        entries.push_back({book.Names(i), book.Readings(i), book.Numbers(i)});
    }
    return entries;
}

// The entries a card gives, through the import's mapping.
std::vector<CardEntry> Gives(const QByteArray& card) {
    // Expected entries are made by the same mapping the sync uses, so the tests check what the
    // sync does with entries and not how a card is read. A card with two numbers gives two
    // entries, in the order of its numbers.
    return CardEntriesForSync(card, nullptr).entries;
}

// Puts the lists one after another and keeps duplicates, so an expected list must name an entry
// just as often as the book should hold it.
std::vector<CardEntry> Joined(std::initializer_list<std::vector<CardEntry>> parts) {
    std::vector<CardEntry> all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// Runs one sync inside the test's process. With yes at its default of false, a question about
// removals is answered with no, so a test that expects entries to go must pass true.
SyncOutcome Sync(const QString& book, AddressBookSource& source, bool yes = false, bool dryRun = false,
                 const SyncAccount& account = fakeAccount) {
    SyncOptions options;
    options.dryRun = dryRun;
    options.confirmRemovals = [yes](const std::vector<CardEntry>&) { return yes; };
    return RunSync(book, account, source, options, nullptr);
}

// Every file of a folder and its bytes; the lock files, which a sync leaves, only when asked for.
std::map<QString, QByteArray> Snapshot(const QString& folder, bool locks = false) {
    std::map<QString, QByteArray> files;
    // Hidden files are listed too, so a leftover file whose name begins with a dot would make two
    // snapshots differ. Subfolders are not entered.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        // The ending matches both lock names used here, .lock and .sync.lock.
        if (!locks && name.endsWith(u".lock")) {
            continue;
        }
        files[name] = ReadTestFile(folder + u'/' + name);
    }
    return files;
}

// Entries that come from no card. They differ in name and number and share one reading: i = 7
// gives 利用者7 with 0120-000007.
std::vector<CardEntry> UserEntries(int n, int from = 0) {
    std::vector<CardEntry> entries;
    for (int i = from; i < from + n; ++i) {
        entries.push_back({QStringLiteral("利用者%1").arg(i), u"りようしゃ"_qs,
                           QStringLiteral("0120-%1").arg(i, 6, 10, QChar(u'0'))});
    }
    return entries;
}

// The uid and the name depend on i alone. Person(3) has the number 090-00000003, and Person(3,
// other) is the same card with its number changed, which is how the tests make a change on the
// server.
QByteArray Person(int i, const QString& number = {}) {
    return Card(
        QStringLiteral("uid-%1").arg(i), QStringLiteral("相手%1").arg(i), u"あいて"_qs,
        {u"CELL:"_qs + (number.isEmpty() ? QStringLiteral("090-%1").arg(i, 8, 10, QChar(u'0')) : number)});
}

const QByteArray sato = Card(u"uid-sato"_qs, u"佐藤 花子"_qs, u"さとうはなこ"_qs, {u"CELL:090-1111-2222"_qs});
// The one shared card with two numbers. It gives two entries, and several of the counts below
// depend on that.
const QByteArray suzuki = Card(u"uid-suzuki"_qs, u"鈴木 一朗"_qs, u"すずきいちろう"_qs,
                               {u"CELL:090-3333-4444"_qs, u"HOME:03-5555-6666"_qs});
const QByteArray tanaka =
    Card(u"uid-tanaka"_qs, u"田中 太郎"_qs, u"たなかたろう"_qs, {u"WORK:06-7777-8888"_qs});
// The entry the user typed. No card gives it, so it must outlast every sync.
const CardEntry typed{u"山田 次郎"_qs, u"やまだじろう"_qs, u"045-123-4567"_qs};

// A book holding the user's own entry, and an address book of Sato and Tanaka.
struct TwoCards {
    // The folder must be declared before the book: members are initialised in the order of their
    // declaration, and the book's path is made from the folder.
    QTemporaryDir dir;
    QString book = dir.filePath(u"pelnova210.dat"_qs);
    FakeAddressBook server;
    // Only sets the scene. No sync has run yet, so there is no state file until the test runs one.
    TwoCards() {
        WriteBook(book, {typed});
        server.Put(u"/sato.vcf"_qs, sato);
        server.Put(u"/tanaka.vcf"_qs, tanaka);
    }
};

} // namespace

// Qt Test runs the private slots one by one, and a slot whose name ends in _data supplies the rows
// for the slot named before the ending. Each test works in a temporary folder of its own, so none
// depends on what another left behind.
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
    void removalGuard_data();
    void removalGuard();
    void thousandEntries();
    void capacityGrows();
    void stops_data();
    void stops();
    void dryRunChangesNothing();
    void lockHeldByAnotherProcess_data();
    void lockHeldByAnotherProcess();
    void interruptedBetweenTheFiles_data();
    void interruptedBetweenTheFiles();
    void killedAtRandomMoments();
};

// The three starting points of a first sync: nothing at the path, a book without entries, and a
// book that already shares an entry with a card.
void TestSync::firstSync_data() {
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
    if (bookExists) {
        WriteBook(book, before);
    }
    FakeAddressBook server;
    server.Put(u"/sato.vcf"_qs, sato);
    server.Put(u"/suzuki.vcf"_qs, suzuki);
    server.Put(u"/tanaka.vcf"_qs, tanaka);
    const SyncOutcome first = Sync(book, server);
    QCOMPARE(first.status, Status::Done);
    std::vector<CardEntry> expected = before;
    // In the full book Sato's entry is already among the 30 + 1 + 1 = 32 entries, so only Suzuki's
    // two and Tanaka's one are added, which makes 35. In the other rows the book starts with none,
    // and Sato's entry has to come in as well.
    if (before.empty()) {
        expected = Gives(sato);
    }
    expected = Joined({expected, Gives(suzuki), Gives(tanaka)});
    QCOMPARE(Lines(BookEntries(book)), Lines(expected));
    QVERIFY2(first.report.contains(u"加えた項目"_qs), qPrintable(first.report));

    // The state names the account and the book, and never a password.
    const QByteArray state = ReadTestFile(SyncStatePath(book));
    QVERIFY(state.contains("https://dav.example") && state.contains("hanako") &&
            state.contains("/suzuki.vcf"));
    QVERIFY(!state.contains("password"));

    // A second sync with nothing changed on either side must leave the book the same byte for
    // byte, not merely with equal entries.
    const QByteArray bookBytes = ReadTestFile(book);
    const SyncOutcome second = Sync(book, server);
    QCOMPARE(second.status, Status::Done);
    QVERIFY2(second.report.startsWith(u"データーファイルはアドレス帳と同じです"_qs),
             qPrintable(second.report));
    QCOMPARE(ReadTestFile(book), bookBytes);
}

// Follows the four things a server can do to cards: change a number, drop one of two numbers, add
// a card and delete a card. Removals are refused twice and then confirmed.
void TestSync::serverAddChangeDelete() {
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    // Large enough that two removals stay within what a sync may leave without asking.
    const std::vector<CardEntry> users = Joined({UserEntries(30), {typed}});
    // With the 4 entries from the cards the book comes to 35, and the 2 removals are under 6
    // percent of it.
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
    server.Put(u"/sato.vcf"_qs, satoMoved);
    server.Put(u"/suzuki.vcf"_qs, suzukiCellOnly);
    server.Put(u"/ito.vcf"_qs, ito);
    server.Remove(u"/tanaka.vcf"_qs);

    // Refused: the removals are named and left; they come up again at the next sync.
    const std::vector<CardEntry> kept = {Gives(suzuki)[1], Gives(tanaka)[0]};
    const std::vector<CardEntry> now = Joined({users, Gives(satoMoved), Gives(suzukiCellOnly), Gives(ito)});
    // The second run finds nothing new on the server. It must still report Kept with the same two
    // entries, so a refused removal may not be forgotten when the state is saved.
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
    // After the confirmed removal a sync that would refuse removals ends in Done, which shows that
    // none is still waiting.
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
    // The state still describes the book as the last sync left it. Sato's recorded entry is
    // therefore no longer found in the book, while Tanaka's still is.
    WriteBook(book, Joined({{typed, usersSato}, Gives(tanaka)}));
    const QByteArray serversSato =
        Card(u"uid-sato"_qs, u"佐藤 花子"_qs, u"さとうはなこ"_qs, {u"CELL:090-1111-2224"_qs});
    const QByteArray serversTanaka =
        Card(u"uid-tanaka"_qs, u"田中 太郎"_qs, u"たなかたろう"_qs, {u"WORK:06-7777-9999"_qs});
    server.Put(u"/sato.vcf"_qs, serversSato);
    server.Put(u"/tanaka.vcf"_qs, serversTanaka);
    const SyncOutcome r = Sync(book, server);
    QCOMPARE(r.status, Status::Done);
    // Tanaka's entry was not touched by the user, so it is changed in place. Sato's was, so the
    // user's 2223 stays and the server's 2224 comes in beside it. The book goes from three entries
    // to four.
    QCOMPARE(Lines(BookEntries(book)),
             Lines(Joined({{typed, usersSato}, Gives(serversSato), Gives(serversTanaka)})));
    QVERIFY2(r.report.contains(u"サーバーの版を別の項目として加えたもの 1件"_qs), qPrintable(r.report));
    // The report names the number of the last sync, 2222, which by now neither the book nor the
    // card holds.
    QVERIFY2(r.report.contains(
                 u"佐藤 花子（さとうはなこ） 090-1111-2222 は同期の後に変えられていたのでそのままにし"_qs),
             qPrintable(r.report));
    QVERIFY2(r.report.contains(u"変えた項目 1件"_qs), qPrintable(r.report));

    // The next change to the card follows the server's entry; the user's stays.
    const QByteArray again =
        Card(u"uid-sato"_qs, u"佐藤 花子"_qs, u"さとうはなこ"_qs, {u"CELL:090-1111-2225"_qs});
    server.Put(u"/sato.vcf"_qs, again);
    QCOMPARE(Sync(book, server).status, Status::Done);
    QCOMPARE(Lines(BookEntries(book)),
             Lines(Joined({{typed, usersSato}, Gives(again), Gives(serversTanaka)})));
}

// Groups in two spellings and a card without a number give no entries, are not counted as cards
// and are not reported as failures.
void TestSync::groupsAndCardsWithoutNumbers() {
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    FakeAddressBook server;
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
    // Of the four items on the server only Sato's card counts.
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
    // Four kinds of card: a plain Latin name, a Latin name with accents that are dropped, a name
    // the import cannot take, and a number with letters in it. The first two give entries, the
    // last two are left out and named.
    const QByteArray latin = Card(u"uid-smith"_qs, u"John Smith"_qs, {}, {u"CELL:090-2222-0001"_qs});
    const QByteArray folded = Card(u"uid-zoe"_qs, u"Zoë Müller"_qs, {}, {u"CELL:090-2222-0002"_qs});
    const QByteArray korean = Card(u"uid-kim"_qs, u"김철수"_qs, {}, {u"CELL:090-2222-0003"_qs});
    const QByteArray letters =
        Card(u"uid-letters"_qs, u"文字 入り"_qs, u"もじいり"_qs, {u"WORK:0120-ABC-DEF"_qs});
    t.server.Put(u"/smith.vcf"_qs, latin);
    t.server.Put(u"/zoe.vcf"_qs, folded);
    t.server.Put(u"/kim.vcf"_qs, korean);
    t.server.Put(u"/letters.vcf"_qs, letters);
    // The expected text is spelled out here, since Gives alone would agree with any reading the
    // mapping happened to guess.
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
    // The list in braces is built before the loop begins, so both further syncs have run by the
    // time the first report is checked. Nothing changes on the server between the three.
    for (const SyncOutcome& r : {first, Sync(t.book, t.server), Sync(t.book, t.server)}) {
        QCOMPARE(r.status, Status::Done);
        QVERIFY2(r.report.contains(u"取り込めなかった電話番号 2件:\n"_qs), qPrintable(r.report));
        QVERIFY2(r.report.contains(u"「김철수」"_qs), qPrintable(r.report));
        QVERIFY2(r.report.contains(u"「文字 入り」"_qs), qPrintable(r.report));
        // As long as a card is left out, the report may not claim that the book and the address
        // book are the same, even when there is nothing to write.
        QVERIFY2(!r.report.contains(u"アドレス帳と同じです"_qs), qPrintable(r.report));
    }
    // Once the card can be taken, it is no longer named.
    t.server.Put(u"/kim.vcf"_qs,
                 Card(u"uid-kim"_qs, u"金 哲洙"_qs, u"きむちょるす"_qs, {u"CELL:090-2222-0003"_qs}));
    const SyncOutcome fixed = Sync(t.book, t.server);
    QVERIFY2(!fixed.report.contains(u"「김철수」"_qs), qPrintable(fixed.report));
    QVERIFY2(fixed.report.contains(u"取り込めなかった電話番号 1件:\n"_qs), qPrintable(fixed.report));
}

// As the CardDAV client gives them: groups apart from the cards, to be handed back among known.
class GroupListing : public AddressBookSource {
public:
    // What the latest call was given as known, kept so that the test can see what the sync
    // remembered from the call before.
    std::map<QString, QByteArray> lastKnown;
    RemoteChanges Changes(const QByteArray&, const std::map<QString, QByteArray>& known) override {
        lastKnown = known;
        RemoteChanges r;
        r.complete = true;
        // Only a call with nothing known is answered with everything. Later answers hold
        // differences alone, so a card that is absent from them has not been deleted.
        r.fullListing = known.empty();
        if (!known.contains(u"/sato.vcf"_qs)) {
            r.cards.push_back({u"/sato.vcf"_qs, ETagOf(sato), sato});
        }
        // A group is listed until the sync hands it back among known. The quotes are part of the
        // ETag's value and must come back unchanged.
        if (!known.contains(u"/family.vcf"_qs)) {
            r.groups.emplace(u"/family.vcf"_qs, "\"g1\"");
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
    // Card and group must both be in the map, each with its ETag. Sato's entry must also still be
    // in the book, although the second answer did not mention his card.
    const std::map<QString, QByteArray> known{{u"/family.vcf"_qs, "\"g1\""}, {u"/sato.vcf"_qs, ETagOf(sato)}};
    QCOMPARE(server.lastKnown, known);
    QCOMPARE(Lines(BookEntries(book)), Lines(Gives(sato)));
}

// The rows lie on both sides of two limits. By number, 10 removals go on and 11 stop, even though
// 11 of 200 is only 5.5 percent. By share, 10 percent goes on and 15 percent stops, even though
// that is only 3 entries. A yes lets either through.
void TestSync::removalGuard_data() {
    QTest::addColumn<int>("users");
    QTest::addColumn<int>("cards");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<Status>("status");
    QTest::newRow("11 of 200") << 189 << 11 << 11 << false << Status::Stopped;
    QTest::newRow("11 of 200, yes") << 189 << 11 << 11 << true << Status::Done;
    QTest::newRow("3 of 20 is 15 %") << 17 << 3 << 3 << false << Status::Stopped;
    QTest::newRow("3 of 20, yes") << 17 << 3 << 3 << true << Status::Done;
    QTest::newRow("2 of 40 is 5 %") << 38 << 2 << 2 << false << Status::Kept;
    QTest::newRow("10 of 100") << 90 << 10 << 10 << false << Status::Kept;
}

void TestSync::removalGuard() {
    QFETCH(int, users);
    QFETCH(int, cards);
    QFETCH(int, deleted);
    QFETCH(bool, yes);
    QFETCH(Status, status);
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    // The capacity of 300 has room for the largest row, 189 + 11 = 200, so that growing the book
    // plays no part here.
    WriteBook(book, UserEntries(users), 300);
    FakeAddressBook server;
    for (int i = 0; i < cards; ++i) {
        server.Put(QStringLiteral("/%1.vcf").arg(i), Person(i));
    }
    QCOMPARE(Sync(book, server).status, Status::Done);
    for (int i = 0; i < deleted; ++i) {
        server.Remove(QStringLiteral("/%1.vcf").arg(i));
    }
    // Taken after the first sync, so it covers the state file as well as the book.
    const auto before = Snapshot(dir.path());
    const SyncOutcome r = Sync(book, server, yes);
    QCOMPARE(r.status, status);
    if (status == Status::Stopped) {
        // A stopped sync may not record the deletions in the state either, or the next one would
        // not ask again.
        QCOMPARE(Snapshot(dir.path()), before);
        QVERIFY2(r.report.contains(QStringLiteral("項目が%1件あり").arg(deleted)), qPrintable(r.report));
    } else {
        // Without a yes the entries stay, as in 38 + 2 = 40. With a yes they go, as in 189 + 11 -
        // 11 = 189.
        QCOMPARE(BookEntries(book).size(), size_t(users + cards - (yes ? deleted : 0)));
    }
}

// Checks the limit of 1000 entries from both sides: 990 + 14 + 2 = 1006 is refused as 6 too many,
// and exactly 1000 is taken.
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
    QVERIFY2(r.report.contains(u"1000件を超え、6件多すぎる"_qs), qPrintable(r.report));
    QCOMPARE(Snapshot(dir.path()), before);

    // Suzuki's two entries and four of the persons go, which leaves 990 + 10 = 1000. The group
    // stays on the server and must still not count, although it carries a number.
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
    // Starts at 0, so that a book that cannot be read does not leave a plausible capacity behind.
    int capacity = 0;
    QCOMPARE(BookEntries(book, &capacity).size(), size_t(105));
    // 95 + 10 entries do not fit into 100, and the capacity becomes exactly what is needed.
    QCOMPARE(capacity, 105);
}

// The first column chooses what is spoiled before the second sync, the second is a piece of the
// reason that the report must give.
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
    // The six cards give the state entries of its own to look for in the book, which is how a
    // different book in the same place can be told apart.
    for (int i = 0; i < 6; ++i) {
        server.Put(QStringLiteral("/%1.vcf").arg(i), Person(i));
    }
    QCOMPARE(Sync(book, server).status, Status::Done);
    // A change waits on the server, so the sync has something to write. Unchanged files then mean
    // that it refused, not that there was nothing to do.
    server.Put(u"/sato.vcf"_qs, sato);
    SyncAccount account = fakeAccount;
    if (how == u"incomplete") {
        server.incomplete = true;
    } else if (how == u"replaced") {
        // The user's typed entry is in both books, but none of the six entries from the cards is
        // in this one. An entry of the user's in common must not be enough.
        WriteBook(book, Joined({UserEntries(20), {typed}}));
    } else if (how == u"moved") {
        QVERIFY(QDir(dir.path()).mkdir(u"copy"_qs));
        const QString copy = dir.filePath(u"copy/pelnova210.dat"_qs);
        // Book and state agree with each other here and only their place is new. The sync has to
        // stop all the same.
        QVERIFY(QFile::copy(book, copy) && QFile::copy(SyncStatePath(book), SyncStatePath(copy)));
        book = copy;
    } else if (how == u"account") {
        account.user = u"taro"_qs;
    } else {
        WriteTestFile(SyncStatePath(book), "{\"format\": \"pelvcard-sync\"");
    }
    // Worked out after the branches above, since one of them moves book to the copy. The snapshots
    // must cover the folder the sync is run on.
    const QString folder = QFileInfo(book).absolutePath();
    const auto before = Snapshot(folder);
    // Removals are confirmed in advance, so a stop cannot come from a missing yes.
    const SyncOutcome r = Sync(book, server, true, false, account);
    QVERIFY(r.status == Status::Stopped || r.status == Status::Failed);
    QVERIFY2(r.report.contains(says) && r.report.contains(u"何も書き換えていません"_qs),
             qPrintable(r.report));
    QCOMPARE(Snapshot(folder), before);
}

// Lock files are included in the snapshots here, because a dry run may not create even those.
void TestSync::dryRunChangesNothing() {
    TwoCards f;
    const QString& book = f.book;
    FakeAddressBook& server = f.server;

    // Before any sync: no state file, no lock files.
    auto before = Snapshot(f.dir.path(), true);
    SyncOutcome r = Sync(book, server, false, true);
    QCOMPARE(r.status, Status::Done);
    QCOMPARE(Snapshot(f.dir.path(), true), before);
    QVERIFY2(r.report.contains(u"何も書き換えていません"_qs) && r.report.contains(u"加わる項目 2件"_qs),
             qPrintable(r.report));

    QCOMPARE(Sync(book, server).status, Status::Done);
    server.Put(u"/suzuki.vcf"_qs, suzuki);
    server.Remove(u"/tanaka.vcf"_qs);
    // A new snapshot is needed, since the real sync has written the book, the state and its lock
    // files.
    before = Snapshot(f.dir.path(), true);
    // Even with a yes to removals a dry run only reports the deletion and carries nothing out.
    r = Sync(book, server, true, true);
    QCOMPARE(r.status, Status::Done);
    QCOMPARE(Snapshot(f.dir.path(), true), before);
    QVERIFY2(r.report.contains(u"削除する項目 1件"_qs), qPrintable(r.report));
    // The dry run left the server's changes for the real sync.
    QCOMPARE(Sync(book, server, true).status, Status::Done);
    QCOMPARE(Lines(BookEntries(book)), Lines(Joined({{typed}, Gives(sato), Gives(suzuki)})));
}

// The first column is the ending added to the book's path to name the lock, the second the mode in
// which the child takes it.
void TestSync::lockHeldByAnotherProcess_data() {
    QTest::addColumn<QString>("lock");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("says");
    QTest::newRow("open in PELNOVA210")
        << u".lock"_qs << u"shared"_qs << u"ＰＥＬＮＯＶＡVer2.10で開かれています"_qs;
    QTest::newRow("another sync") << u".sync.lock"_qs << u"exclusive"_qs << u"別の同期が使っています"_qs;
}

void TestSync::lockHeldByAnotherProcess() {
    QFETCH(QString, lock);
    QFETCH(QString, mode);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    WriteBook(book, {typed});
    FakeAddressBook server;
    server.Put(u"/sato.vcf"_qs, sato);
    QProcess holder;
    holder.start(QStringLiteral(SYNC_CHILD), {u"hold"_qs, book + lock, mode});
    // The child prints one line after it has tried for the lock. Waiting for it keeps the sync
    // from starting before the lock is really held, and the comparison rules out a child that
    // found it busy.
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readAllStandardOutput(), QByteArray("held\n"));
    const QByteArray bookBytes = ReadTestFile(book);
    const SyncOutcome r = Sync(book, server);
    QCOMPARE(r.status, Status::Busy);
    QVERIFY2(r.report.contains(says), qPrintable(r.report));
    QCOMPARE(ReadTestFile(book), bookBytes);
    QVERIFY(!QFileInfo::exists(SyncStatePath(book)));
    // The locks come first: a busy book is reported before the server is asked for anything.
    QCOMPARE(server.calls, 0);
    // The child would sleep for a minute. Killing it also shows that a lock ends with its process:
    // the same sync then succeeds without any cleaning up.
    holder.kill();
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(Sync(book, server).status, Status::Done);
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
}

// No process is killed here. Two whole syncs run, and the files are then put together as an
// interruption of the second would have left them. A further sync must arrive at what the
// uninterrupted one produced.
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
    // The book and the state after the first sync are kept as bytes, because the second sync
    // overwrites both.
    const QByteArray oldBook = ReadTestFile(book);
    const QByteArray oldStateBytes = ReadTestFile(SyncStatePath(book));
    // More than half of the numbers change: only the pending state tells the book is its own.
    for (int i = 0; i < 4; ++i) {
        server.Put(QStringLiteral("/%1.vcf").arg(i), Person(i, QStringLiteral("080-0000-000%1").arg(i)));
    }
    server.Put(u"/sato.vcf"_qs, sato);
    server.Remove(u"/4.vcf"_qs);
    QCOMPARE(Sync(book, server, true).status, Status::Done);
    // The target is the book after the whole second sync: the user's entry, four persons with new
    // numbers and Sato, while the fifth person is gone.
    std::vector<CardEntry> expected = BookEntries(book);
    const std::optional<StateFile> oldState = ReadStateFile(oldStateBytes);
    const std::optional<StateFile> newState = ReadStateFile(ReadTestFile(SyncStatePath(book)));
    QVERIFY(oldState && newState);
    // The beginning of the row's text decides which book is on disk. Any other beginning leaves
    // the one the second sync wrote.
    if (left.startsWith(u"old book")) {
        WriteTestFile(book, oldBook);
    }
    WriteTestFile(SyncStatePath(book), left.endsWith(u"old state")
                                           ? oldStateBytes
                                           : StateFileBytes({oldState->state, newState->state}));
    const SyncOutcome r = Sync(book, server, true);
    QCOMPARE(r.status, Status::Done);
    QCOMPARE(Lines(BookEntries(book)), Lines(expected));
    // A sync that failed to recognise its own entries would take them for the user's changes and
    // add the server's versions beside them, which the report would call separate entries.
    QVERIFY2(!r.report.contains(u"別の項目"_qs), qPrintable(r.report));
    // Once the interrupted work is finished the plan must be gone, or the next sync would take it
    // up again.
    QCOMPARE(ReadStateFile(ReadTestFile(SyncStatePath(book)))->pending, std::nullopt);
}

// Kills a real child at random points of a sync and lets a second sync finish the work. However
// far the child got, the book must end up the same as after a sync that was not disturbed.
void TestSync::killedAtRandomMoments() {
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    const QString cards = dir.filePath(u"cards"_qs);
    QVERIFY(QDir(dir.path()).mkdir(u"cards"_qs));
    const auto putCard = [&](int i, const QString& number = {}) {
        WriteTestFile(QStringLiteral("%1/%2.vcf").arg(cards).arg(i, 4, 10, QChar(u'0')), Person(i, number));
    };
    const std::vector<CardEntry> users = UserEntries(400);
    // Rebuilds everything from nothing, so that no run inherits the cards, book or state of the
    // one before. It ends with a synced book of 400 + 300 entries and a folder that has moved on
    // since.
    const auto prepare = [&] {
        QDir(cards).removeRecursively();
        QDir(dir.path()).mkdir(u"cards"_qs);
        // The old state has to go along with the old book. Otherwise the first sync here would
        // measure the new book against the previous run's state.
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
        // 180 of the 300 synced cards get new numbers, which is 60 percent. With 40 added and 40
        // deleted the total stays at 400 + 300 = 700, so a count alone would not show a
        // half-finished sync.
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
        child.start(QStringLiteral(SYNC_CHILD), {u"sync"_qs, book, cards});
        // The child prints its line just before it begins to sync, so the clock and the delay
        // leave out the time it takes to start.
        if (!child.waitForReadyRead(10000)) {
            return -1;
        }
        QElapsedTimer timer;
        timer.start();
        if (killAfter >= 0) {
            QThread::usleep(unsigned(killAfter));
            child.kill(); // SIGKILL
        }
        child.waitForFinished(30000);
        if (took) {
            *took = timer.nsecsElapsed() / 1000;
        }
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -2;
    };

    prepare();
    qint64 whole = 0;
    // The undisturbed run proves that the child can finish, and its time sets the range for the
    // random moments.
    QCOMPARE(runChild(-1, &whole), 0);
    std::vector<CardEntry> expected = users;
    {
        FolderAddressBook source(cards);
        // With nothing known the folder gives its cards in full. The list belongs to a temporary,
        // which the loop keeps alive because it binds directly to a member of it.
        for (const RemoteCard& c : source.Changes({}, {}).cards) {
            const auto e = Gives(c.data);
            expected.insert(expected.end(), e.begin(), e.end());
        }
    }
    QCOMPARE(Lines(BookEntries(book)), Lines(expected));

    int killed = 0;
    for (int run = 0; run < 20; ++run) {
        prepare();
        // The upper bound is exclusive, so adding 1 makes whole itself possible: a kill may come
        // at the very start or about when the sync ends.
        const qint64 at = qint64(QRandomGenerator::global()->bounded(quint64(whole + 1)));
        // A child that finished before the kill does not count as killed, but its run is checked
        // like the others.
        if (runChild(at) == -2) {
            ++killed;
        }
        FolderAddressBook source(cards);
        // Removals are confirmed because 40 deletions are far beyond what a sync does without
        // asking. The interrupted child may have left all of them still to do.
        const SyncOutcome r = Sync(book, source, true);
        QVERIFY2(r.status == Status::Done,
                 qPrintable(QStringLiteral("run %1, killed after %2 µs: %3").arg(run).arg(at).arg(r.report)));
        QCOMPARE(Lines(BookEntries(book)), Lines(expected));
        QVERIFY2(!r.report.contains(u"別の項目"_qs), qPrintable(r.report));
    }
    qInfo("%d of 20 children killed before they ended (a whole sync took %lld µs)", killed, whole);
    // If every child had ended before its kill, the runs above would have tested no interruption
    // at all.
    QVERIFY(killed > 0);
}

// Supplies main with a QCoreApplication and no GUI, which is enough for QProcess. The moc output
// is included below because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestSync)
#include "test_sync.moc"
