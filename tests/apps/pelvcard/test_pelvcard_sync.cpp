// pelvcard --sync, the real program, against real servers (Radicale, Xandikos, Sabre/DAV) through the
// tests' fault proxy; no sync writes anything to the server.
#include "storage/BookFile.h"
#include "sync/Sync.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DavServer.h"
#include "tests/support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSslCertificate>
#include <QTest>
#include <array>

namespace {

using ChildProcess::Run;

// A card as a phone keeps it, with its reading, so that no dictionary is needed to map it.
QByteArray Contact(int i, const QString& number, const QByteArray& extra = {}) {
    return DavServer::Card(QStringLiteral("c%1").arg(i), QStringLiteral("佐藤%1").arg(i), number,
                           "X-PHONETIC-LAST-NAME:さとう\r\n" + extra);
}

QString Number(int i, int version = 0) {
    return QStringLiteral("090-%1-%2").arg(version, 4, 10, QChar(u'0')).arg(i, 4, 10, QChar(u'0'));
}

// A message in English words (Qt's own, untranslated) inside a Japanese one.
const QRegularExpression english(QStringLiteral("[A-Za-z]{3,} [A-Za-z]{3,}"));

QString Line(const CardEntry& e) {
    return e.name + u'|' + e.reading + u'|' + e.number;
}

// The book's entries, sorted: doubles show.
QStringList BookLines(const QString& path) {
    PhoneBook book;
    if (ReadBook(ReadTestFile(path), book).outcome != LoadOutcome::Loaded) {
        return {QStringLiteral("unreadable")};
    }
    QStringList lines;
    for (int i = 1; i <= book.Count(); ++i) {
        lines << Line({book.Names(i), book.Readings(i), book.Numbers(i)});
    }
    lines.sort();
    return lines;
}

// The entries the server's cards give, and the user's own.
QStringList Expected(const std::map<int, QByteArray>& cards, const std::vector<CardEntry>& own = {}) {
    QStringList lines;
    for (const auto& [i, data] : cards) {
        for (const CardEntry& e : CardEntriesForSync(data, nullptr).entries) {
            lines << Line(e);
        }
    }
    for (const CardEntry& e : own) {
        lines << Line(e);
    }
    lines.sort();
    return lines;
}

QByteArray FingerprintOf(const QString& certificatePath) {
    return QSslCertificate::fromPath(certificatePath)
        .value(0)
        .digest(QCryptographicHash::Sha256)
        .toHex(':')
        .toUpper();
}

// The book and its state, as bytes.
std::pair<QByteArray, QByteArray> Files(const QString& book) {
    return {QFile::exists(book) ? ReadTestFile(book) : QByteArray(),
            QFile::exists(SyncStatePath(book)) ? ReadTestFile(SyncStatePath(book)) : QByteArray()};
}

// The most memory a sync may take against a hostile answer, in MiB. Under AddressSanitizer its
// quarantine of freed memory and its shadow grow with the machine's load (over 900 MiB seen on two
// busy cores), so only the plain build measures.
#if defined(__SANITIZE_ADDRESS__)
constexpr long mostMiB = 0;
#else
constexpr long mostMiB = 300;
#endif

// Runs the program given after the file named first, and writes there the largest resident size
// (KiB) that program reached: a test's own count of its children would hold every earlier child.
const QString peakWrapper = QStringLiteral(
    "import resource, subprocess, sys\n"
    "r = subprocess.run(sys.argv[2:])\n"
    "open(sys.argv[1], 'w').write(str(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))\n"
    "sys.exit(r.returncode if r.returncode >= 0 else 128 - r.returncode)\n");

// v with the value at path (keys of objects, indexes of arrays) replaced.
QJsonValue Replaced(const QJsonValue& v, QStringList path, const QJsonValue& with) {
    if (path.isEmpty()) {
        return with;
    }
    const QString key = path.takeFirst();
    if (v.isArray()) {
        QJsonArray array = v.toArray();
        array[key.toInt()] = Replaced(array[key.toInt()], path, with);
        return array;
    }
    QJsonObject object = v.toObject();
    object[key] = Replaced(object[key], path, with);
    return object;
}

} // namespace

class TestPelvcardSync : public QObject {
    Q_OBJECT

    DavServer::Server radicale;
    DavServer::Xandikos xandikos;
    DavServer::Sabre sabre;
    DavServer::Peer* server = &radicale; // the running case's, by its row's name
    mutable QString written;             // what a sync changed on the server
    int books = 0;
    QString bookPath; // the address book of the running test, on the server
    QString bookName;
    QString peakFile;                // set: the next syncs run under peakWrapper, which writes the peak there
    std::map<int, QByteArray> cards; // what the address book holds

    void NewAddressBook() {
        ++books;
        bookPath = server->Home() + QStringLiteral("book%1/").arg(books);
        bookName = QStringLiteral("本%1").arg(books);
        cards.clear();
        QCOMPARE(server->MakeBook(bookPath, bookName).status, 201);
    }

    // A new address book of count cards, and the path of a book in dir that has not synced yet.
    QString Prepare(const QTemporaryDir& dir, int count) {
        NewAddressBook();
        for (int i = 0; i < count; ++i) {
            Put(i);
        }
        return dir.filePath(QStringLiteral("pelnova210.dat"));
    }

    void Put(int i, const QByteArray& data) {
        const int status = server->Put(bookPath + QStringLiteral("c%1.vcf").arg(i), data);
        QVERIFY2(status == 201 || status == 204, qPrintable(QString::number(status)));
        cards[i] = data;
    }
    void Put(int i, int version = 0) { Put(i, Contact(i, Number(i, version))); }

    void Delete(int i) {
        const int status = server->Delete(bookPath + QStringLiteral("c%1.vcf").arg(i));
        QVERIFY2(status == 200 || status == 204, qPrintable(QString::number(status)));
        cards.erase(i);
    }

    QStringList Arguments(const QString& book, const QStringList& extra, const QString& root) const {
        return QStringList{QStringLiteral("--sync"),          book,
                           QStringLiteral("--server"),        root.isEmpty() ? server->ProxyRoot() : root,
                           QStringLiteral("--user"),          DavServer::user,
                           QStringLiteral("--addressbook"),   bookName,
                           QStringLiteral("--password-stdin")} +
               extra;
    }

    void Start(QProcess& p, const QString& book, const QStringList& extra, const QString& password,
               const QString& root) const {
        if (peakFile.isEmpty()) {
            ChildProcess::Start(p, QStringLiteral(PELVCARD), Arguments(book, extra, root));
        } else {
            ChildProcess::Start(
                p, DavServer::python,
                QStringList{QStringLiteral("-c"), peakWrapper, peakFile, QStringLiteral(PELVCARD)} +
                    Arguments(book, extra, root));
        }
        p.waitForStarted();
        p.write((password + u'\n').toUtf8());
        // Delivered now: a test that sleeps runs no event loop.
        p.waitForBytesWritten();
        p.closeWriteChannel();
    }

    Run Sync(const QString& book, const QStringList& extra = {},
             const QString& password = DavServer::password, const QString& root = {}) const {
        const QStringList before = server->Data();
        QProcess p;
        Start(p, book, extra, password, root);
        Run r = ChildProcess::Finish(p);
        Written(before);
        return r;
    }

    // Notes the first change on the server since before; cleanup() fails the case with it.
    void Written(const QStringList& before) const {
        const QStringList after = server->Data();
        if (written.isEmpty() && after != before) {
            QStringList changed;
            for (const QString& line : before) {
                if (!after.contains(line)) {
                    changed << u'-' + line;
                }
            }
            for (const QString& line : after) {
                if (!before.contains(line)) {
                    changed << u'+' + line;
                }
            }
            written = server->Name() + QStringLiteral(" changed: ") + changed.join(QStringLiteral(", "));
        }
    }

    std::array<const DavServer::Peer*, 3> Peers() const { return {&radicale, &xandikos, &sabre}; }

    // The servers a case runs against, a row each named after it; Xandikos takes any password.
    void PeerRows(bool checksPassword = false) {
        QTest::addColumn<QString>("peer");
        for (const DavServer::Peer* peer : Peers()) {
            if (!checksPassword || peer->ChecksPassword()) {
                QTest::newRow(qPrintable(peer->Name())) << peer->Name();
            }
        }
    }

    // A sync that finds the book as the address book is.
    void InStep(const QString& book) const {
        const Run r = Sync(book);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(QStringLiteral("同じです")), qPrintable(r.out));
    }

private slots:
    void initTestCase() {
        if (!DavServer::Available()) {
            QSKIP("Radicale is not installed (apt-get install radicale)");
        }
        QVERIFY(radicale.Start() && radicale.StartProxy());
    }

    // The row's server, started on its first case.
    void init() {
        const QString tag = QString::fromUtf8(QTest::currentDataTag());
        server = &radicale;
        if (tag.startsWith(xandikos.Name())) {
            if (!DavServer::Xandikos::Available()) {
                QSKIP("Xandikos is not installed (apt-get install xandikos)");
            }
            server = &xandikos;
            QVERIFY(xandikos.proxyPort != 0 || (xandikos.Start() && xandikos.StartProxy()));
        } else if (tag.startsWith(sabre.Name())) {
            if (!DavServer::Sabre::Available()) {
                QSKIP("Sabre/DAV is not installed (apt-get install php-sabre-dav php-cli php-sqlite3)");
            }
            server = &sabre;
            QVERIFY(sabre.proxyPort != 0 || (sabre.Start() && sabre.StartProxy()));
        }
        written.clear();
    }

    void cleanup() {
        if (server->proxyPort != 0) {
            server->Fault("clear");
        }
        QVERIFY2(written.isEmpty(), qPrintable(written));
    }

    // Into an empty book; then an add, a change and a delete on the server, the delete first
    // refused and then allowed. Groups and cards without a number are neither taken nor counted.
    void followsTheServer_data() { PeerRows(); }
    void followsTheServer() {
        QTemporaryDir dir;
        const QString book = Prepare(dir, 12);
        Put(100, Contact(100, Number(100), "X-ADDRESSBOOKSERVER-KIND:group\r\n"));
        Put(101, Contact(101, {}, "EMAIL:sato101@example.jp\r\n"));
        Run r = Sync(book);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(QStringLiteral("カード12枚")), qPrintable(r.out));
        QCOMPARE(BookLines(book).size(), 12);
        QCOMPARE(BookLines(book), Expected(cards));

        Put(12);
        Put(3, 1);
        const QByteArray deleted = cards[5];
        Delete(5);
        r = Sync(book);
        QCOMPARE(r.status, 5);
        const CardEntry left = CardEntriesForSync(deleted, nullptr).entries.at(0);
        QVERIFY2(r.out.contains(left.name) && r.out.contains(left.number) &&
                     r.out.contains(QStringLiteral("--allow-deletes")),
                 qPrintable(r.out));
        QCOMPARE(BookLines(book), Expected(cards, {left}));

        r = Sync(book, {QStringLiteral("--allow-deletes")});
        QCOMPARE(r.status, 0);
        QCOMPARE(BookLines(book), Expected(cards));
        InStep(book);
    }

    // The user's entry stays as the user changed it; the server's new version comes beside it.
    void changedOnBothSides_data() { PeerRows(); }
    void changedOnBothSides() {
        QTemporaryDir dir;
        const QString book = Prepare(dir, 12);
        QCOMPARE(Sync(book).status, 0);
        PhoneBook edited;
        QCOMPARE(ReadBook(ReadTestFile(book), edited).outcome, LoadOutcome::Loaded);
        const CardEntry before = CardEntriesForSync(cards[2], nullptr).entries.at(0);
        int slot = 0;
        for (int i = 1; i <= edited.Count(); ++i) {
            if (edited.Numbers(i) == before.number) {
                slot = i;
            }
        }
        QVERIFY(slot > 0);
        const CardEntry users{before.name, before.reading, QStringLiteral("03-1234-5678")};
        edited.ChangeEntry(slot, users.name, users.reading, users.number);
        WriteTestFile(book, BookBytes(edited));

        Put(2, 1);
        const Run r = Sync(book);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(QStringLiteral("別の項目として加えた")), qPrintable(r.out));
        QCOMPARE(BookLines(book), Expected(cards, {users}));
    }

    // With ETag listings only, a group card is fetched once: the next sync asks for no card.
    void groupFetchedOnce_data() { PeerRows(); }
    void groupFetchedOnce() {
        QTemporaryDir dir;
        const QString book = Prepare(dir, 1);
        Put(100, Contact(100, Number(100), "X-ADDRESSBOOKSERVER-KIND:group\r\n"));
        server->Fault("nosync -1");
        QCOMPARE(Sync(book).status, 0);
        QCOMPARE(BookLines(book), Expected({{0, cards[0]}}));
        server->ProxyStats();
        QCOMPARE(Sync(book).status, 0);
        QCOMPARE(server->ProxyStats().second, 0);
    }

    // Many deletions without --allow-deletes: kept and named, and the changed number still
    // arrives (status 5). Every card deleted: --allow-deletes stops (status 4, a dry run names
    // the stop as well), and only --force-delete empties the book.
    void deletionsKeptAndSweepsStopped() {
        QTemporaryDir dir;
        const QString book = Prepare(dir, 15);
        QCOMPARE(Sync(book).status, 0);
        const std::map<int, QByteArray> first = cards;
        for (int i = 0; i < 14; ++i) {
            Delete(i);
        }
        Put(14, 1);
        Run r = Sync(book);
        QCOMPARE(r.status, 5);
        QVERIFY2(r.out.contains(QStringLiteral("削除の確認がないので残した項目 14件")), qPrintable(r.out));
        std::map<int, QByteArray> kept = first;
        kept[14] = cards[14];
        QCOMPARE(BookLines(book), Expected(kept));

        Delete(14);
        const auto before = Files(book);
        for (const QStringList& options :
             {QStringList{QStringLiteral("--allow-deletes"), QStringLiteral("--dry-run")},
              QStringList{QStringLiteral("--allow-deletes")}}) {
            r = Sync(book, options);
            QCOMPARE(r.status, 4);
            QVERIFY2(r.err.contains(QStringLiteral("項目になるカードが一枚も残っていない")) &&
                         r.err.contains(QStringLiteral("項目15件がすべて削除されます")) &&
                         r.err.contains(QStringLiteral("--force-delete")),
                     qPrintable(r.err));
            QCOMPARE(Files(book), before);
        }
        r = Sync(book, {QStringLiteral("--force-delete")});
        QCOMPARE(r.status, 0);
        QCOMPARE(BookLines(book), QStringList());
        // The pair kept before it is the book and state as they were: the way back.
        const QString backup = book + QStringLiteral(".backup-2");
        QCOMPARE(std::pair(ReadTestFile(backup), ReadTestFile(SyncStatePath(backup))), before);
    }

    // A refused token and then a listing without cards, as a server may show for a moment: with
    // --allow-deletes the book keeps every entry, and the next sync finds the cards again.
    void emptyForOneListing() {
        QTemporaryDir dir;
        const QString book = Prepare(dir, 40);
        PhoneBook own;
        own.SetWhole(100, 0);
        const std::vector<CardEntry> users{
            {QStringLiteral("山田"), QStringLiteral("やまだ"), QStringLiteral("03-0000-0001")},
            {QStringLiteral("川田"), QStringLiteral("かわだ"), QStringLiteral("03-0000-0002")}};
        for (const CardEntry& e : users) {
            own.InsertOrdered(e.name, e.reading, e.number);
        }
        WriteTestFile(book, BookBytes(own));
        const QStringList allowed = {QStringLiteral("--allow-deletes")};
        QCOMPARE(Sync(book, allowed).status, 0);
        const QStringList synced = BookLines(book);
        QCOMPARE(synced, Expected(cards, users));
        server->Fault("empty -1");
        server->Fault("badtoken -1");
        const Run r = Sync(book, allowed);
        QCOMPARE(r.status, 4);
        QVERIFY2(r.err.contains(QStringLiteral("項目40件がすべて削除されます")), qPrintable(r.err));
        QCOMPARE(BookLines(book), synced);
        server->Fault("clear");
        QCOMPARE(Sync(book, allowed).status, 0);
        QCOMPARE(BookLines(book), synced);
    }

    // Refused: nothing written, not even into an empty folder, and the password is not kept.
    void wrongPassword_data() { PeerRows(true); }
    void wrongPassword() {
        QTemporaryDir dir;
        const QString book = Prepare(dir, 1);
        Run r = Sync(book, {}, QStringLiteral("not the password"));
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("パスワードが拒否されました")), qPrintable(r.err));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());

        // Once the address book is known, the refusal comes with the listing.
        QCOMPARE(Sync(book).status, 0);
        Put(1);
        const auto before = Files(book);
        r = Sync(book, {}, QStringLiteral("not the password"));
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("パスワードが拒否されました")), qPrintable(r.err));
        QVERIFY(Files(book) == before);
    }

    // A self-signed certificate: refused with its fingerprint, accepted by it, then remembered.
    void untrustedCertificate() {
        DavServer::Server secure;
        QVERIFY(secure.Start(true));
        const QScopedValueRollback<DavServer::Peer*> use(server, &secure);
        bookPath = QStringLiteral("/taro/contacts/");
        bookName = QStringLiteral("連絡先");
        cards.clear();
        QCOMPARE(secure.MakeBook(bookPath, bookName).status, 201);
        Put(0, Contact(0, Number(0)));
        const QByteArray fingerprint = FingerprintOf(secure.CertificatePath(QStringLiteral("first")));
        QVERIFY(!fingerprint.isEmpty());
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("pelnova210.dat"));

        Run r = Sync(book, {}, DavServer::password, secure.Root());
        QCOMPARE(r.status, 1);
        QVERIFY2(
            r.err.contains(QString::fromLatin1(fingerprint)) &&
                r.err.contains(QStringLiteral("--accept-certificate ") + QString::fromLatin1(fingerprint)),
            qPrintable(r.err));
        QVERIFY(!QFile::exists(book));

        // Another certificate's fingerprint does not open this one.
        const QString other(64, u'0');
        r = Sync(book, {QStringLiteral("--accept-certificate"), other}, DavServer::password, secure.Root());
        QCOMPARE(r.status, 1);
        QVERIFY(!QFile::exists(book));
        QCOMPARE(Sync(book, {QStringLiteral("--accept-certificate"), QStringLiteral("zz")}).status, 2);

        // Any case, with or without colons.
        const QString typed = QString::fromLatin1(fingerprint).remove(u':').toLower();
        r = Sync(book, {QStringLiteral("--accept-certificate"), typed}, DavServer::password, secure.Root());
        QCOMPARE(r.status, 0);
        QCOMPARE(BookLines(book), Expected(cards));

        Put(1, Contact(1, Number(1)));
        r = Sync(book, {}, DavServer::password, secure.Root());
        QCOMPARE(r.status, 0);
        QCOMPARE(BookLines(book), Expected(cards));

        // A new certificate is refused again, with the address book already known: nothing changes.
        secure.Stop();
        QVERIFY(secure.Start(true, QStringLiteral("second")));
        Put(2, Contact(2, Number(2)));
        const auto before = Files(book);
        r = Sync(book, {}, DavServer::password, secure.Root());
        QCOMPARE(r.status, 1);
        const QByteArray second = FingerprintOf(secure.CertificatePath(QStringLiteral("second")));
        QVERIFY2(r.err.contains(QStringLiteral("--accept-certificate ") + QString::fromLatin1(second)),
                 qPrintable(r.err));
        QVERIFY(Files(book) == before);
    }

    // A reply cut short or a listing truncated changes nothing; the next sync completes.
    void cutMidSync_data() {
        QTest::addColumn<QByteArray>("fault");
        for (const DavServer::Peer* peer : Peers()) {
            const QByteArray name = peer->Name().toUtf8();
            QTest::newRow(name + ": connection cut in a multiget") << QByteArray("cut 1 multiget");
            QTest::newRow(name + ": reply without a length cut short") << QByteArray("short 1 multiget");
            QTest::newRow(name + ": listing truncated") << QByteArray("truncate 1 listing");
        }
    }
    void cutMidSync() {
        QFETCH(QByteArray, fault);
        QTemporaryDir dir;
        const QString book = Prepare(dir, 5);
        QCOMPARE(Sync(book).status, 0);
        for (int i = 5; i < 40; ++i) {
            Put(i);
        }
        Put(1, 1);
        const auto before = Files(book);
        server->Fault(fault);
        const Run r = Sync(book);
        QCOMPARE(r.status, 4);
        QVERIFY(Files(book) == before);
        QVERIFY2(!r.err.contains(english), qPrintable(r.err));
        server->Fault("clear");
        QCOMPARE(Sync(book).status, 0);
        QCOMPARE(BookLines(book), Expected(cards));
    }

    // With nothing at the server's port: refused, in Japanese to the end (Qt's own part too).
    void nothingListens() {
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("pelnova210.dat"));
        bookName = QStringLiteral("連絡先");
        const Run r = Sync(book, {}, DavServer::password,
                           QStringLiteral("http://127.0.0.1:%1/").arg(DavServer::FreePort()));
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("接続できませんでした")) && !r.err.contains(english),
                 qPrintable(r.err));
        QVERIFY(!QFile::exists(book));
    }

    // The address book removed and made again under the same name, with a card changed: the next
    // sync lists it afresh (the token it kept means nothing there) and follows it.
    void addressBookMadeAgain_data() { PeerRows(); }
    void addressBookMadeAgain() {
        QTemporaryDir dir;
        const QString book = Prepare(dir, 4);
        QCOMPARE(Sync(book).status, 0);
        const int status = DavServer::Http("DELETE", QUrl(server->Root() + bookPath)).status;
        QVERIFY2(status == 200 || status == 204, qPrintable(QString::number(status)));
        QCOMPARE(server->MakeBook(bookPath, bookName).status, 201);
        const std::map<int, QByteArray> before = cards;
        cards.clear();
        for (const auto& [i, data] : before) {
            Put(i, i == 2 ? Contact(i, Number(i, 1)) : data);
        }
        const Run r = Sync(book);
        QVERIFY2(r.status == 0, qPrintable(r.err + r.out));
        QCOMPARE(BookLines(book), Expected(cards));
    }

    // A server that asks for Digest (Sabre/DAV's PDO backend) gets it: the cards come, a wrong
    // password is refused, nothing is written on either side.
    void digestAuthentication() {
        if (!DavServer::Sabre::Available()) {
            QSKIP("Sabre/DAV is not installed (apt-get install php-sabre-dav php-cli php-sqlite3)");
        }
        DavServer::Sabre digest;
        QVERIFY(digest.Start(DavServer::Sabre::Auth::Digest) && digest.StartProxy());
        const QScopedValueRollback<DavServer::Peer*> use(server, &digest);
        QTemporaryDir dir;
        const QString book = Prepare(dir, 3);
        digest.ProxyLog();
        Run r = Sync(book, {}, DavServer::password, digest.ProxyRoot());
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(BookLines(book), Expected(cards));
        // Nothing up front, and never the password itself.
        const QStringList log = digest.ProxyLog();
        QVERIFY(log.size() > 1 && log.first().endsWith(u" -"));
        for (const QString& line : log) {
            QVERIFY2(line.endsWith(u" -") || line.contains(u" Digest username=\"taro\""), qPrintable(line));
        }

        Put(3);
        const auto before = Files(book);
        r = Sync(book, {}, QStringLiteral("not the password"), digest.ProxyRoot());
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("パスワードが拒否されました")), qPrintable(r.err));
        QVERIFY(Files(book) == before);
        r = Sync(book, {}, DavServer::password, digest.ProxyRoot());
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(BookLines(book), Expected(cards));
    }

    // Hostile answers to the listing of a known address book: the sync stops by itself (status 4)
    // with nothing written, in bounded memory; the next sync completes.
    void hostileListing_data() {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("error");
        QTest::newRow("endless, in chunks") << QByteArray("endless") << QStringList() << "大きすぎる";
        QTest::newRow("512 MB") << QByteArray("huge:512") << QStringList() << "大きすぎる";
        QTest::newRow("nested 100000 deep") << QByteArray("deep") << QStringList() << "入れ子が深すぎる";
        QTest::newRow("a byte a second")
            << QByteArray("trickle") << QStringList{QStringLiteral("--timeout"), QStringLiteral("6")}
            << "制限時間（6 秒）";
    }
    void hostileListing() {
        QFETCH(QByteArray, fault);
        QFETCH(QStringList, extra);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString book = Prepare(dir, 3);
        QCOMPARE(Sync(book).status, 0);
        Put(3);
        const auto before = Files(book);
        server->Fault(fault + " 1 listing");
        peakFile = dir.filePath(QStringLiteral("peak"));
        const Run r = Sync(book, extra);
        peakFile.clear();
        QCOMPARE(r.status, 4);
        QVERIFY2(r.err.contains(error), qPrintable(r.err));
        QVERIFY(Files(book) == before);
        const long peakMiB = ReadTestFile(dir.filePath(QStringLiteral("peak"))).toLong() / 1024;
        QVERIFY2(peakMiB > 0 && (mostMiB == 0 || peakMiB < mostMiB),
                 qPrintable(QStringLiteral("%1 MiB").arg(peakMiB)));
        QCOMPARE(Sync(book).status, 0);
        QCOMPARE(BookLines(book), Expected(cards));
    }

    // A token too large to keep is not kept: the state stays small and readable, and the next
    // sync lists without a token.
    void hugeToken() {
        QTemporaryDir dir;
        const QString book = Prepare(dir, 3);
        server->Fault("bigtoken:20 -1 listing");
        QCOMPARE(Sync(book).status, 0);
        QVERIFY(QFileInfo(SyncStatePath(book)).size() < 64 * 1024);
        Put(1, 1);
        Put(3);
        QCOMPARE(Sync(book).status, 0);
        QCOMPARE(BookLines(book), Expected(cards));
        server->Fault("clear");
        InStep(book);
    }

    // A server error on a listing by the token is met by a listing without it.
    void tokenListingFails() {
        QTemporaryDir dir;
        const QString book = Prepare(dir, 3);
        QCOMPARE(Sync(book).status, 0);
        Put(1, 1);
        Put(3);
        server->Fault("servererror 1 token");
        const Run r = Sync(book);
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(BookLines(book), Expected(cards));
    }

    // A server that answers the token with an older one and no changes hides a change until the
    // full listing a day brings.
    void tokenGoesBack() {
        QTemporaryDir dir;
        const QString book = Prepare(dir, 3);
        QCOMPARE(Sync(book).status, 0);
        Put(3);
        QCOMPARE(Sync(book).status, 0);
        Put(1, 1);
        server->Fault("backtoken -1 token");
        QCOMPARE(Sync(book).status, 0);
        QVERIFY(BookLines(book) != Expected(cards));
        QCOMPARE(Sync(book).status, 0);
        QVERIFY(BookLines(book) != Expected(cards));

        // A day later.
        std::optional<StateFile> state = ReadStateFile(ReadTestFile(SyncStatePath(book)));
        QVERIFY(state && state->state.fullListing.isValid());
        state->state.fullListing = state->state.fullListing.addSecs(-fullListingSeconds);
        WriteTestFile(SyncStatePath(book), StateFileBytes(*state));
        QCOMPARE(Sync(book).status, 0);
        QCOMPARE(BookLines(book), Expected(cards));
    }

    // A server that gives no ETag with a fetched card: a changed card is still taken, and an
    // unchanged one does not count as changed.
    void fetchesWithoutEtags_data() {
        QTest::addColumn<QByteArray>("fault");
        QTest::newRow("fetches") << QByteArray("noetag -1 multiget");
        QTest::newRow("listings and fetches") << QByteArray("noetag -1 any");
    }
    void fetchesWithoutEtags() {
        QFETCH(QByteArray, fault);
        QTemporaryDir dir;
        const QString book = Prepare(dir, 3);
        server->Fault(fault);
        QCOMPARE(Sync(book).status, 0);
        Put(1, 1);
        QCOMPARE(Sync(book).status, 0);
        QCOMPARE(BookLines(book), Expected(cards));
        InStep(book);
    }

    // A state file of the right format but another shape is refused: nothing read as empty,
    // nothing written.
    void stateOfAnotherShape_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("cards an object") << "state/cards" << QByteArray("{}");
        QTest::newRow("a card a text") << "state/cards/0" << QByteArray("\"card\"");
        QTest::newRow("entries missing") << "state/cards/0/entries" << QByteArray("null");
        QTest::newRow("token a number") << "state/syncToken" << QByteArray("5");
        QTest::newRow("account a list") << "state/account" << QByteArray("[]");
        QTest::newRow("token too long") << "state/syncToken"
                                        << "\"" + QByteArray(longestSyncToken + 1, 't') + "\"";
        QTest::newRow("digest not hex") << "state/book/digest" << QByteArray("\"zz\"");
        QTest::newRow("pending a text") << "pending" << QByteArray("\"\"");
    }
    void stateOfAnotherShape() {
        QFETCH(QString, path);
        QFETCH(QByteArray, value);
        QTemporaryDir dir;
        const QString book = Prepare(dir, 2);
        QCOMPARE(Sync(book).status, 0);
        Put(2);
        const QJsonObject root = QJsonDocument::fromJson(ReadTestFile(SyncStatePath(book))).object();
        const QJsonValue with = QJsonDocument::fromJson("[" + value + "]").array().at(0);
        WriteTestFile(SyncStatePath(book),
                      QJsonDocument(Replaced(root, path.split(u'/'), with).toObject()).toJson());
        const auto before = Files(book);
        const Run r = Sync(book);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("同期の記録")), qPrintable(r.err));
        QVERIFY(Files(book) == before);
    }

    // A server address with a user name and password, or of an unknown scheme: a wrong argument,
    // nothing written, the password not repeated.
    void serverAddressRefused_data() {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("says");
        QTest::newRow("user info") << "http://taro:secret@127.0.0.1:%1/"
                                   << "ユーザー名やパスワードを含めないで";
        QTest::newRow("unknown scheme") << "ftp://127.0.0.1:%1/"
                                        << "「ftp:」は使えません";
    }
    void serverAddressRefused() {
        QFETCH(QString, root);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString book = Prepare(dir, 1);
        radicale.ProxyLog();
        const Run r = Sync(book, {}, DavServer::password, root.arg(radicale.proxyPort));
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(says) && !r.err.contains(QStringLiteral("secret")), qPrintable(r.err));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(radicale.ProxyLog(), QStringList());
    }

    // A state whose address book URL was changed to another port: the server there gets
    // nothing, discovery runs again at the server named, and the state names that one again.
    void tamperedState() {
        DavServer::Proxy other;
        QVERIFY(other.Start(radicale.port));
        QTemporaryDir dir;
        const QString book = Prepare(dir, 2);
        QCOMPARE(Sync(book).status, 0);
        const QString statePath = SyncStatePath(book);
        auto account = [&] {
            return QJsonDocument::fromJson(ReadTestFile(statePath))["state"]["account"]["addressBookUrl"]
                .toString();
        };
        const QString found = account();
        QCOMPARE(found, radicale.ProxyRoot() + bookPath);
        QJsonObject root = QJsonDocument::fromJson(ReadTestFile(statePath)).object();
        QJsonObject state = root["state"].toObject();
        QJsonObject remembered = state["account"].toObject();
        remembered["addressBookUrl"] = other.Root() + bookPath;
        state["account"] = remembered;
        root["state"] = state;
        WriteTestFile(statePath, QJsonDocument(root).toJson());

        Put(2);
        other.Log();
        const Run r = Sync(book);
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(BookLines(book), Expected(cards));
        QCOMPARE(other.Log(), QStringList());
        QCOMPARE(account(), found);
    }

    // The server as typed first, then with a slash, then the address book's own URL: one
    // account, the state goes on.
    void sameAccountTypedOtherwise() {
        QTemporaryDir dir;
        const QString book = Prepare(dir, 1);
        QCOMPARE(Sync(book).status, 0);
        int next = 1;
        for (const QString& root : {radicale.ProxyRoot() + u'/', radicale.ProxyRoot() + bookPath,
                                    radicale.ProxyRoot() + bookPath.chopped(1)}) {
            Put(next++);
            const Run r = Sync(book, {}, DavServer::password, root);
            QVERIFY2(r.status == 0, qPrintable(root + u'\n' + r.err));
            QCOMPARE(BookLines(book), Expected(cards));
        }
    }

    // Killed at random moments of real syncs: the next sync ends with the server's cards and the
    // user's own entries, nothing doubled.
    void killedAtRandomMoments_data() { PeerRows(); }
    void killedAtRandomMoments() {
        QTemporaryDir dir;
        const QString book = Prepare(dir, 80);
        const std::vector<CardEntry> own{
            {QStringLiteral("自宅"), QStringLiteral("ｼﾞﾀｸ"), QStringLiteral("03-0000-0001")},
            {QStringLiteral("会社"), QStringLiteral("ｶｲｼｬ"), QStringLiteral("03-0000-0002")}};
        PhoneBook start;
        start.SetWhole(100, 0);
        for (const CardEntry& e : own) {
            start.InsertOrdered(e.name, e.reading, e.number);
        }
        WriteTestFile(book, BookBytes(start));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(Sync(book).status, 0);
        qint64 took = timer.elapsed();
        QCOMPARE(BookLines(book), Expected(cards, own));
        QRandomGenerator random(20);
        int next = 80;
        int moments[3] = {}; // killed before writing, between the two files, after
        for (int round = 0; round < 15; ++round) {
            for (int k = 0; k < 8; ++k) {
                Put(int(random.bounded(next)), round + 1);
            }
            for (int k = 0; k < 3; ++k) {
                Put(next++);
            }
            Delete(cards.begin()->first);
            // Mostly late in the sync, where the files are written.
            const int delay = int(took / 3 + random.bounded(int(took) * 4 / 5 + 1));
            const auto before = Files(book);
            const QStringList data = server->Data();
            QProcess killed;
            Start(killed, book, {QStringLiteral("--allow-deletes")}, DavServer::password, {});
            QThread::msleep(ulong(delay));
            killed.kill();
            killed.waitForFinished();
            Written(data);
            const QByteArray state = ReadTestFile(SyncStatePath(book));
            ++moments[state.contains("\"pending\"") ? 1 : Files(book) == before ? 0 : 2];
            timer.restart();
            const Run r = Sync(book, {QStringLiteral("--allow-deletes")});
            took = timer.elapsed();
            QVERIFY2(
                r.status == 0,
                qPrintable(
                    QStringLiteral("round %1, killed after %2 ms: %3").arg(round).arg(delay).arg(r.err)));
            QVERIFY2(BookLines(book) == Expected(cards, own),
                     qPrintable(QStringLiteral("round %1, killed after %2 ms").arg(round).arg(delay)));
        }
        qInfo("killed before writing %d, between the files %d, after %d", moments[0], moments[1], moments[2]);
    }
};

QTEST_GUILESS_MAIN(TestPelvcardSync)
#include "test_pelvcard_sync.moc"
