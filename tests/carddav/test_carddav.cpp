#include "carddav/CardDav.h"
#include "tests/support/DavServer.h"

#include <QCryptographicHash>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QTest>
#include <numeric>
#include <set>

using DavServer::Card;
using DavServer::Http;

namespace {

// The address books the tests make end in two groups, which the client hands up with the cards.
bool IsGroupCard(const RemoteCard& card) {
    return card.data.toLower().contains("kind:group");
}

size_t People(const RemoteChanges& changes) {
    return size_t(std::count_if(changes.cards.begin(), changes.cards.end(),
                                [](const RemoteCard& card) { return !IsGroupCard(card); }));
}

std::map<QString, QByteArray> Known(const RemoteChanges& changes, std::map<QString, QByteArray> known = {}) {
    for (const RemoteCard& card : changes.cards) {
        known[card.href] = card.etag;
    }
    for (const QString& href : changes.removed) {
        known.erase(href);
    }
    return known;
}

std::set<QString> Hrefs(const RemoteChanges& changes) {
    std::set<QString> hrefs;
    for (const RemoteCard& card : changes.cards) {
        hrefs.insert(card.href);
    }
    return hrefs;
}

QByteArray FingerprintOf(const QString& certificatePath) {
    const auto certificates = QSslCertificate::fromPath(certificatePath);
    return certificates.value(0).digest(QCryptographicHash::Sha256).toHex(':').toUpper();
}

} // namespace

class TestCardDav : public QObject {
    Q_OBJECT

    DavServer::Server server;
    DavServer::Proxy other; // another server, on another port, that logs whatever reaches it
    int books = 0;

    CardDavAccount Account(const QString& root, const QString& bookPath = {}) {
        CardDavAccount account;
        account.server = root;
        account.user = DavServer::user;
        account.password = DavServer::password;
        if (!bookPath.isEmpty()) {
            account.addressBookUrl = QUrl(root + bookPath);
        }
        return account;
    }

    int Put(const QString& book, const QString& uid, const QString& name, const QString& number) {
        return Http("PUT", QUrl(server.Root() + book + uid + QStringLiteral(".vcf")), Card(uid, name, number))
            .status;
    }
    int Delete(const QString& book, const QString& uid) {
        return Http("DELETE", QUrl(server.Root() + book + uid + QStringLiteral(".vcf"))).status;
    }

    // A new address book holding count cards (the last two of them groups), put one by one.
    QString Book(int count) {
        const QString path = QStringLiteral("/%1/book%2/").arg(DavServer::user).arg(++books);
        if (server.MakeBook(path, QStringLiteral("本%1").arg(books)).status != 201) {
            return {};
        }
        for (int i = 0; i < count; ++i) {
            const QString uid = QStringLiteral("card-%1").arg(i);
            const QByteArray card =
                i == count - 1 ? Card(uid, QStringLiteral("友達"), {}, "X-ADDRESSBOOKSERVER-KIND:group\r\n")
                : i == count - 2
                    ? Card(uid, QStringLiteral("家族"), {}, "KIND:group\r\n")
                    : Card(uid, QStringLiteral("山田 %1").arg(i), QStringLiteral("090-0000-%1").arg(i));
            if (Http("PUT", QUrl(server.Root() + path + uid + QStringLiteral(".vcf")), card).status != 201) {
                return {};
            }
        }
        return path;
    }

private slots:
    void initTestCase() {
        if (!DavServer::Available()) {
            QSKIP("Radicale is not installed (apt-get install radicale)");
        }
        QVERIFY(server.Start());
        QVERIFY(server.StartProxy());
        QVERIFY(other.Start(server.port));
    }

    void discovery_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // the book's path, or a piece of the error
        const struct {
            const char* tag;
            const char* path;
            const char* name;
            const char* expected;
        } rows[] = {
            {"server root, by display name", "/", "仕事", "/taro/work/"},
            {"server root, by folder name", "", "family", "/taro/family/"},
            {"principal", "/taro/", "家族", "/taro/family/"},
            {"the book itself", "/taro/work/", "", "/taro/work/"},
            {"two books, none chosen", "/", "", "「仕事」、「家族」"},
            {"no such book", "/", "趣味", "アドレス帳「趣味」が見つかりませんでした"},
        };
        for (const auto& row : rows) {
            QTest::newRow(row.tag) << QString::fromUtf8(row.path) << QString::fromUtf8(row.name)
                                   << QString::fromUtf8(row.expected);
        }
    }
    void discovery() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        DavServer::Server own;
        QVERIFY(own.Start());
        QCOMPARE(own.MakeBook(QStringLiteral("/taro/work/"), QStringLiteral("仕事")).status, 201);
        QCOMPARE(own.MakeBook(QStringLiteral("/taro/family/"), QStringLiteral("家族")).status, 201);
        CardDavAccount account = Account(own.Root() + path);
        account.addressBook = name;
        CardDavSource source(account);
        const DiscoveryResult found = source.Discover();
        if (expected.startsWith(u'/')) {
            QVERIFY2(found.ok, qPrintable(found.error));
            QCOMPARE(found.addressBookUrl, QUrl(own.Root() + expected));
            QCOMPARE(source.AddressBookUrl(), found.addressBookUrl);
            QVERIFY(found.requests <= 4);
        } else {
            QVERIFY(!found.ok);
            QVERIFY2(found.error.contains(expected), qPrintable(found.error));
        }
    }

    // The first sync takes every card, the groups among them (the sync leaves those out); a second one
    // with nothing changed is a single request.
    void firstListing_data() {
        QTest::addColumn<bool>("etagsOnly");
        QTest::newRow("sync-collection") << false;
        QTest::newRow("ETag listing") << true;
    }
    void firstListing() {
        QFETCH(bool, etagsOnly);
        const QString path = Book(9);
        QVERIFY(!path.isEmpty());
        server.Fault(etagsOnly ? "nosync -1" : "clear");
        CardDavSource source(Account(server.ProxyRoot(), path));
        const RemoteChanges first = source.Changes({}, {});
        server.Fault("clear");
        QVERIFY2(first.complete, qPrintable(first.error));
        QVERIFY(first.fullListing);
        QCOMPARE(first.cards.size(), 9u);
        QCOMPARE(first.syncToken.isEmpty(), etagsOnly);
        QCOMPARE(first.requests, 3); // what the book offers, the listing, one multiget
        int groups = 0;
        for (const RemoteCard& card : first.cards) {
            QVERIFY(card.data.startsWith("BEGIN:VCARD"));
            const bool group = IsGroupCard(card);
            groups += group;
            QVERIFY(group || card.data.contains("TEL;TYPE=CELL:090-0000-"));
            QVERIFY(!card.etag.isEmpty());
            QVERIFY(card.href.startsWith(path));
        }
        QCOMPARE(groups, 2);
    }

    // An add, a change and a delete on the server, seen by the next sync.
    void changesSeen_data() { firstListing_data(); }
    void changesSeen() {
        QFETCH(bool, etagsOnly);
        const QString path = Book(6);
        QVERIFY(!path.isEmpty());
        if (etagsOnly) {
            server.Fault("nosync -1");
        }
        CardDavSource source(Account(server.ProxyRoot(), path));
        const RemoteChanges first = source.Changes({}, {});
        QVERIFY2(first.complete, qPrintable(first.error));
        const auto known = Known(first);
        QCOMPARE(Put(path, "new", "新人", "03-1111-2222"), 201);
        QCOMPARE(Put(path, "card-1", "山田 1", "03-9999-0001"), 201);
        QCOMPARE(Delete(path, "card-2"), 200);

        const RemoteChanges second = source.Changes(first.syncToken, known);
        QVERIFY2(second.complete, qPrintable(second.error));
        QVERIFY(!second.fullListing);
        QCOMPARE(Hrefs(second),
                 (std::set<QString>{path + QStringLiteral("new.vcf"), path + QStringLiteral("card-1.vcf")}));
        for (const RemoteCard& card : second.cards) {
            QVERIFY(card.data.contains(card.href.endsWith(u"new.vcf") ? "03-1111-2222" : "03-9999-0001"));
            QVERIFY(card.etag != known.at(path + QStringLiteral("card-0.vcf")));
        }
        QCOMPARE(second.removed, std::vector<QString>{path + QStringLiteral("card-2.vcf")});
        QCOMPARE(second.requests, 2); // the listing and one multiget
        if (!etagsOnly) {
            QVERIFY(second.syncToken != first.syncToken);
        }

        const RemoteChanges third = source.Changes(second.syncToken, Known(second, known));
        server.Fault("clear");
        QVERIFY2(third.complete, qPrintable(third.error));
        QVERIFY(third.cards.empty());
        QVERIFY(third.removed.empty());
        QCOMPARE(third.requests, 1);
    }

    // 5000 cards, 800 of them with numbers, put in one request as a whole collection.
    void manyCards() {
        const QString path = QStringLiteral("/taro/many/");
        QByteArray all;
        for (int i = 0; i < 5000; ++i) {
            all += Card(QStringLiteral("m%1").arg(i), QStringLiteral("名前%1").arg(i),
                        i % 25 < 4 ? QStringLiteral("045-000-%1").arg(i) : QString());
        }
        QVERIFY(Http("PUT", QUrl(server.Root() + path), all).status / 100 == 2);
        server.ProxyStats();
        CardDavSource source(Account(server.ProxyRoot(), path));
        source.SetTimeout(240000); // Radicale lists 5000 cards slowly on a busy machine
        const RemoteChanges changes = source.Changes({}, {});
        QVERIFY2(changes.complete, qPrintable(changes.error));
        QCOMPARE(changes.cards.size(), 5000u);
        const auto withNumbers = std::count_if(changes.cards.begin(), changes.cards.end(),
                                               [](const RemoteCard& c) { return c.data.contains("TEL"); });
        QCOMPARE(withNumbers, 800);
        QCOMPARE(changes.requests, 2 + 50);
        const auto [passed, mostHrefs] = server.ProxyStats();
        QCOMPARE(passed, changes.requests + 1); // the first one challenged for the password
        QCOMPARE(mostHrefs, CardDavSource::maxMultiget);
    }

    // Discovery refused, and the password nowhere but at the server named. Radicale answers the
    // .well-known request without asking for the password; the redirects come with the address
    // book home's listing, when the password has been asked for.
    void refused_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("fault"); // %1: the other server's port
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("requests");
        const QString password = DavServer::password;
        QTest::newRow("wrong password") << "proxy"
                                        << "kaeru" << QByteArray() << "パスワードを確かめて下さい" << 2;
        QTest::newRow("redirect to another host name")
            << "proxy" << password << QByteArray("offsite 1") << "転送しようとした" << 1;
        QTest::newRow("307 to another port") << "proxy" << password << QByteArray("redirect:%1 1 listing")
                                             << "別の場所（http://127.0.0.1:%1/taro/）" << 4;
        QTest::newRow("redirect to another domain")
            << "proxy" << password << QByteArray("elsewhere 1 listing")
            << "別の場所（https://dav.example.com/taro/）" << 4;
        QTest::newRow("Location with user info") << "proxy" << password << QByteArray("userinfo 1 listing")
                                                 << "ユーザー名かパスワードを含むアドレス" << 4;
        QTest::newRow("redirect loop")
            << "proxy" << password << QByteArray("loop -1 listing") << "堂々巡り" << 4;
        QTest::newRow("home set on another port") << "proxy" << password << QByteArray("home:%1 -1")
                                                  << "とは別の場所（http://127.0.0.1:%1/taro/）" << 3;
        QTest::newRow("503 during discovery")
            << "proxy" << password << QByteArray("busy:1 -1") << "混み合って" << 1 + 3;
        QTest::newRow("server URL with user info")
            << "http://taro:secret@127.0.0.1:%1/"
            << "secret" << QByteArray() << "ユーザー名やパスワードを含めないで" << 0;
        QTest::newRow("unknown scheme")
            << "ftp://127.0.0.1:%1/" << password << QByteArray() << "「ftp:」は使えません" << 0;
    }
    void refused() {
        QFETCH(QString, server);
        QFETCH(QString, password);
        QFETCH(QByteArray, fault);
        QFETCH(QString, error);
        QFETCH(int, requests);
        const QByteArray port = QByteArray::number(other.port);
        CardDavAccount account =
            Account(server == u"proxy" ? this->server.ProxyRoot() : server.arg(other.port));
        account.password = password;
        this->server.Fault(fault.isEmpty() ? "clear" : fault.replace("%1", port));
        this->server.ProxyLog();
        CardDavSource source(account);
        source.SetWait([](int) {});
        const RemoteChanges changes = source.Changes({}, {});
        this->server.Fault("clear");
        QVERIFY(!changes.complete);
        QVERIFY2(changes.error.contains(error.replace(QStringLiteral("%1"), QString::number(other.port))),
                 qPrintable(changes.error));
        QVERIFY(!changes.error.contains(password));
        QCOMPARE(changes.requests, requests);
        QCOMPARE(other.Log(), QStringList());
        // The password went once per request at most, and only to the server named.
        const QStringList log = this->server.ProxyLog();
        const auto signed_ =
            std::count_if(log.begin(), log.end(), [](const QString& l) { return !l.endsWith(u" -"); });
        QVERIFY2(signed_ <= requests, qPrintable(log.join(u'\n')));
    }

    // Plain HTTP only to loopback, by address in any of its spellings; refused before connecting.
    void plainHttp_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        QTest::newRow("127.1") << "127.1" << true;
        QTest::newRow("2130706433") << "2130706433" << true;
        QTest::newRow("0x7f.1") << "0x7f.1" << true;
        QTest::newRow("10.0.0.1") << "10.0.0.1" << false;
        QTest::newRow("[::]") << "[::]" << false;
        QTest::newRow("0.0.0.0") << "0.0.0.0" << false;
        QTest::newRow("a host name") << "dav.example.jp" << false;
        QTest::newRow("127.0.0.1 as a name") << "127.0.0.1.example.jp" << false;
    }
    void plainHttp() {
        QFETCH(QString, host);
        QFETCH(bool, allowed);
        const QString path = Book(3);
        QVERIFY(!path.isEmpty());
        const QString root = QStringLiteral("http://%1:%2").arg(host).arg(server.proxyPort);
        CardDavSource source(Account(root, path));
        const RemoteChanges changes = source.Changes({}, {});
        if (allowed) {
            QVERIFY2(changes.complete, qPrintable(changes.error));
            QCOMPARE(People(changes), 1u);
        } else {
            QVERIFY(!changes.complete);
            QVERIFY2(changes.error.contains(QStringLiteral("暗号化されていない接続")),
                     qPrintable(changes.error));
            QCOMPARE(changes.requests, 0);
        }
    }

    // An address book URL remembered for another port (a tampered state) is not used: discovery
    // runs again at the server named, and the other server gets nothing.
    void rememberedElsewhere() {
        const QString path = Book(3);
        QVERIFY(!path.isEmpty());
        CardDavAccount account = Account(server.ProxyRoot());
        account.addressBook = QStringLiteral("本%1").arg(books);
        account.addressBookUrl = QUrl(other.Root() + path);
        other.Log();
        CardDavSource source(account);
        const RemoteChanges changes = source.Changes({}, {});
        QVERIFY2(changes.complete, qPrintable(changes.error));
        QCOMPARE(People(changes), 1u);
        QCOMPARE(source.AddressBookUrl(), QUrl(server.ProxyRoot() + path));
        QCOMPARE(other.Log(), QStringList());
    }

    // iCloud keeps the address book home on another host of its own domain (pNN-contacts.icloud.com):
    // over HTTPS the home's host is kept and the password goes there; a home of another domain is
    // refused before connecting. The host names made up here reach this machine through the
    // tests' tunnel, never through a name server.
    void homeOnAnotherHost_data() {
        QTest::addColumn<QString>("home");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("same registrable domain") << "p42-contacts.pelnova.test" << true;
        QTest::newRow("another domain") << "p42-contacts.pelnova-other.test" << false;
    }
    void homeOnAnotherHost() {
        QFETCH(QString, home);
        QFETCH(bool, allowed);
        const QString certificate = QStringLiteral("first");
        QVERIFY(server.MakeCertificate(certificate));
        DavServer::Proxy secure;
        QVERIFY(
            secure.Start(server.port, {server.CertificatePath(certificate), server.KeyPath(certificate)}));
        DavServer::Proxy tunnel;
        QVERIFY(tunnel.StartTunnel());
        const QString path = Book(3);
        QVERIFY(!path.isEmpty());
        const QString port = QString::number(secure.port);
        secure.Fault("home:https://" + (home + u':' + port).toUtf8() + " -1");
        CardDavAccount account = Account(QStringLiteral("https://contacts.pelnova.test:") + port + u'/');
        account.addressBook = QStringLiteral("本%1").arg(books);
        account.acceptedFingerprint = FingerprintOf(server.CertificatePath(certificate));
        RemoteChanges changes;
        QUrl found;
        {
            QNetworkProxy::setApplicationProxy(
                QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(tunnel.port)));
            const auto direct =
                qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });
            CardDavSource source(account);
            changes = source.Changes({}, {});
            found = source.AddressBookUrl();
        }
        const QStringList hosts = tunnel.Log();
        QVERIFY2(hosts.contains(QStringLiteral("CONNECT contacts.pelnova.test:%1 -").arg(port)),
                 qPrintable(hosts.join(u'\n')));
        QCOMPARE(hosts.contains(QStringLiteral("CONNECT %1:%2 -").arg(home, port)), allowed);
        if (allowed) {
            QVERIFY2(changes.complete, qPrintable(changes.error));
            QCOMPARE(People(changes), 1u);
            QCOMPARE(found, QUrl(QStringLiteral("https://%1:%2%3").arg(home, port, path)));
        } else {
            QVERIFY(!changes.complete);
            QVERIFY2(
                changes.error.contains(QStringLiteral("とは別の場所（https://%1:%2/taro/）").arg(home, port)),
                qPrintable(changes.error));
        }
    }

    // Digest as Qt answers it (MD5, qop=auth), the password asked for once per request and never
    // sent in the clear; a Digest that Qt cannot answer is said so, not taken for a wrong password.
    void digest_data() {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::newRow("MD5, qop=auth") << QByteArray("digest -1") << DavServer::password << QString();
        QTest::newRow("wrong password") << QByteArray("digest -1") << "kaeru"
                                        << "パスワードを確かめて下さい";
        QTest::newRow("SHA-256 only")
            << QByteArray("digest-sha256 -1") << DavServer::password
            << "ログインの方式（Digest, algorithm=SHA-256）には、このプログラムは応えられません";
    }
    void digest() {
        QFETCH(QByteArray, fault);
        QFETCH(QString, password);
        QFETCH(QString, error);
        const QString path = Book(3);
        QVERIFY(!path.isEmpty());
        CardDavAccount account = Account(server.ProxyRoot(), path);
        account.password = password;
        server.Fault(fault);
        server.ProxyLog();
        CardDavSource source(account);
        const RemoteChanges changes = source.Changes({}, {});
        const QStringList log = server.ProxyLog();
        server.Fault("clear");
        QCOMPARE(changes.complete, error.isEmpty());
        QVERIFY2(changes.error.contains(error), qPrintable(changes.error));
        QCOMPARE(source.Access().passwordRefused, password != DavServer::password);
        int digests = 0;
        for (const QString& line : log) {
            QVERIFY2(line.endsWith(u" -") || line.contains(u" Digest "), qPrintable(line));
            digests += line.contains(u" Digest ");
        }
        if (error.isEmpty()) {
            QCOMPARE(People(changes), 1u);
            QCOMPARE(changes.requests, 3);
            QVERIFY(digests >= changes.requests);
        } else {
            QCOMPARE(changes.requests, 1);
            QCOMPARE(digests, fault == "digest -1" ? 1 : 0);
        }
    }

    // The faults real servers show, each on the second sync of a book.
    void faults_data() {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("error");
        QTest::addColumn<std::vector<int>>("waits");
        QTest::newRow("dropped ETags")
            << QByteArray("noetag 1 listing") << true << QString() << std::vector<int>{};
        QTest::newRow("truncated listing (507)")
            << QByteArray("truncate 1 listing") << false << "途中までしか" << std::vector<int>{};
        QTest::newRow("invalid sync token")
            << QByteArray("badtoken 1 listing") << true << QString() << std::vector<int>{};
        QTest::newRow("503, then an answer")
            << QByteArray("busy:2 1") << true << QString() << std::vector<int>{2};
        QTest::newRow("429, waits beyond a minute")
            << QByteArray("toomany:25 -1") << false << "混み合って" << std::vector<int>{25, 25};
        QTest::newRow("503 for ever")
            << QByteArray("busy:1 -1") << false << "混み合って" << std::vector<int>{1, 1, 1};
        QTest::newRow("no answer") << QByteArray("stall 1") << false << "5 秒のあいだ応えなかった"
                                   << std::vector<int>{};
        QTest::newRow("cut mid-listing")
            << QByteArray("cut 1 listing") << false << "切れました" << std::vector<int>{};
        QTest::newRow("cut mid-multiget")
            << QByteArray("cut 1 multiget") << false << "切れました" << std::vector<int>{};
        QTest::newRow("listing ends early, no length")
            << QByteArray("short 1 listing") << false << "途中で終わって" << std::vector<int>{};
        QTest::newRow("500 on a token's listing")
            << QByteArray("servererror 1 token") << true << QString() << std::vector<int>{};
        QTest::newRow("500 on a listing without a token")
            << QByteArray("servererror -1 listing") << false << "エラー（500）" << std::vector<int>{};
        QTest::newRow("fetches without ETags")
            << QByteArray("noetag -1 multiget") << true << QString() << std::vector<int>{};
        QTest::newRow("endless listing")
            << QByteArray("endless 1 listing") << false << "大きすぎる" << std::vector<int>{};
        QTest::newRow("listing of 512 MB")
            << QByteArray("huge:512 1 listing") << false << "大きすぎる" << std::vector<int>{};
        QTest::newRow("10001 cards") << QByteArray("many:10001 1 listing") << false << "多すぎる（10000枚"
                                     << std::vector<int>{};
        QTest::newRow("1 GB in gzip")
            << QByteArray("gzipbomb 1 listing") << false << "途中で終わって" << std::vector<int>{};
        QTest::newRow("endless header")
            << QByteArray("endlessheader 1 listing") << false << "応えなかった" << std::vector<int>{};
        QTest::newRow("XML nested 100000 deep")
            << QByteArray("deep 1 listing") << false << "入れ子が深すぎる" << std::vector<int>{};
        QTest::newRow("listing trickles a byte a second")
            << QByteArray("trickle 1 listing") << false << "遅すぎる" << std::vector<int>{};
    }
    void faults() {
        QFETCH(QByteArray, fault);
        QFETCH(bool, complete);
        QFETCH(QString, error);
        QFETCH(std::vector<int>, waits);
        const QString path = Book(5);
        QVERIFY(!path.isEmpty());
        CardDavSource source(Account(server.ProxyRoot(), path));
        std::vector<int> waited;
        source.SetWait([&](int seconds) { waited.push_back(seconds); });
        const RemoteChanges first = source.Changes({}, {});
        QVERIFY2(first.complete, qPrintable(first.error));
        const auto known = Known(first);
        QCOMPARE(Put(path, "card-0", "山田", "06-1234-5678"), 201);
        QCOMPARE(Delete(path, "card-1"), 200);

        server.Fault(fault);
        // Short only where the proxy stalls or trickles: a busy machine may keep a real answer for seconds.
        source.SetTimeout(fault.startsWith("stall") ? 5000 : 60000);
        if (fault.startsWith("trickle")) {
            source.SetMinimumRate(64, 3000);
        }
        const RemoteChanges second = source.Changes(first.syncToken, known);
        server.Fault("clear");
        QCOMPARE(waited, waits);
        QCOMPARE(second.complete, complete);
        if (!complete) {
            QVERIFY2(second.error.contains(error), qPrintable(second.error));
            QVERIFY(second.cards.empty() && second.removed.empty() && second.syncToken.isEmpty());
            return;
        }
        QVERIFY2(second.error.isEmpty(), qPrintable(second.error));
        QVERIFY(Hrefs(second).contains(path + QStringLiteral("card-0.vcf")));
        for (const RemoteCard& card : second.cards) {
            QVERIFY2(!card.etag.isEmpty(), qPrintable(card.href));
        }
        QCOMPARE(second.removed, std::vector<QString>{path + QStringLiteral("card-1.vcf")});
        QVERIFY(!second.syncToken.isEmpty());
        // The next sync, without the fault, starts from where this one ended.
        const RemoteChanges third = source.Changes(second.syncToken, Known(second, known));
        QVERIFY(third.complete && third.cards.empty() && third.removed.empty());
    }

    // The whole of a sync ends by its deadline, the server's waits included.
    void deadline_data() {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("error");
        QTest::addColumn<std::vector<int>>("waits");
        QTest::newRow("no answer") << QByteArray("stall 1") << 3 << "制限時間（3 秒）" << std::vector<int>{};
        QTest::newRow("a trickle") << QByteArray("trickle 1 listing") << 4 << "制限時間（4 秒）"
                                   << std::vector<int>{};
        QTest::newRow("a wait past the deadline")
            << QByteArray("toomany:25 -1") << 10 << "混み合って" << std::vector<int>{};
        QTest::newRow("a wait within it") << QByteArray("busy:2 1") << 10 << QString() << std::vector<int>{2};
    }
    void deadline() {
        QFETCH(QByteArray, fault);
        QFETCH(int, seconds);
        QFETCH(QString, error);
        QFETCH(std::vector<int>, waits);
        const QString path = Book(3);
        QVERIFY(!path.isEmpty());
        CardDavSource source(Account(server.ProxyRoot(), path));
        std::vector<int> waited;
        source.SetWait([&](int s) { waited.push_back(s); });
        source.SetMinimumRate(0, 60000); // only the deadline
        source.SetDeadline(seconds);
        server.Fault(fault);
        const RemoteChanges changes = source.Changes({}, {});
        server.Fault("clear");
        QCOMPARE(waited, waits);
        QCOMPARE(changes.complete, error.isEmpty());
        QVERIFY2(changes.error.contains(error), qPrintable(changes.error));
    }

    // A multiget answer over the limit is asked again in halves; a card larger than a card may be
    // is left out and named, the others all arrive.
    void largeCards_data() {
        QTest::addColumn<qsizetype>("limit");
        QTest::newRow("answers over the limit") << qsizetype(64 * 1024);
        QTest::newRow("a card over its own limit") << CardDavSource::largestAnswer;
    }
    void largeCards() {
        QFETCH(qsizetype, limit);
        const QString path = Book(0);
        QVERIFY(!path.isEmpty());
        const QByteArray photo = "PHOTO;ENCODING=b;TYPE=JPEG:" + QByteArray(8000, 'A') + "\r\n";
        for (int i = 0; i < 40; ++i) {
            QCOMPARE(Http("PUT", QUrl(server.Root() + path + QStringLiteral("p%1.vcf").arg(i)),
                          Card(QStringLiteral("p%1").arg(i), QStringLiteral("写真 %1").arg(i),
                               QStringLiteral("045-111-%1").arg(i), photo))
                         .status,
                     201);
        }
        const QByteArray large =
            "PHOTO;ENCODING=b;TYPE=JPEG:" + QByteArray(CardDavSource::largestCard, 'B') + "\r\n";
        QCOMPARE(Http("PUT", QUrl(server.Root() + path + QStringLiteral("large.vcf")),
                      Card(QStringLiteral("large"), QStringLiteral("大きい"), QStringLiteral("045-999-0000"),
                           large))
                     .status,
                 201);
        CardDavSource source(Account(server.ProxyRoot(), path));
        source.SetAnswerLimit(limit);
        server.ProxyStats();
        const RemoteChanges changes = source.Changes({}, {});
        QVERIFY2(changes.complete, qPrintable(changes.error));
        QCOMPARE(changes.cards.size(), 40u);
        QVERIFY(!Hrefs(changes).contains(path + QStringLiteral("large.vcf")));
        QCOMPARE(changes.leftOut.size(), 1u);
        QVERIFY2(changes.leftOut[0].contains(QStringLiteral("large.vcf")) &&
                     changes.leftOut[0].contains(QStringLiteral("大きすぎる")),
                 qPrintable(changes.leftOut[0]));
        QCOMPARE(server.ProxyStats().first,
                 changes.requests + 1); // the first one challenged for the password
        if (limit < CardDavSource::largestAnswer) {
            // 41 cards of 8 KB: 41, 20 and 10 hrefs are too many for 64 KB.
            QVERIFY2(changes.requests > 10, qPrintable(QString::number(changes.requests)));
        } else {
            QCOMPARE(changes.requests, 3); // what the book offers, the listing, one multiget
        }
    }

    // A full ETag listing cut short must not make the cards it left out look deleted.
    void truncatedEtagListing() {
        const QString path = Book(8);
        QVERIFY(!path.isEmpty());
        server.Fault("nosync -1");
        CardDavSource source(Account(server.ProxyRoot(), path));
        const RemoteChanges first = source.Changes({}, {});
        QVERIFY2(first.complete, qPrintable(first.error));
        server.Fault("truncate 1 listing");
        const RemoteChanges second = source.Changes({}, Known(first));
        server.Fault("clear");
        QVERIFY(!second.complete);
        QVERIFY(second.removed.empty());
        QVERIFY2(second.error.contains(QStringLiteral("507")), qPrintable(second.error));
    }

    // A self-signed certificate: refused with its fingerprint, taken once that fingerprint is
    // accepted, and another certificate on the same server refused again.
    void untrustedCertificate() {
        DavServer::Server secure;
        QVERIFY(secure.Start(true));
        QCOMPARE(secure.MakeBook(QStringLiteral("/taro/contacts/"), QStringLiteral("連絡先")).status, 201);
        QCOMPARE(Http("PUT", QUrl(secure.Root() + QStringLiteral("/taro/contacts/a.vcf")),
                      Card("a", "鈴木", "011-222-3333"))
                     .status,
                 201);
        const QByteArray first = FingerprintOf(secure.CertificatePath(QStringLiteral("first")));
        const QString bareHost = QStringLiteral("127.0.0.1:%1").arg(secure.port);

        CardDavSource refusing(Account(bareHost));
        RemoteChanges changes = refusing.Changes({}, {});
        QVERIFY(!changes.complete);
        QCOMPARE(refusing.RefusedFingerprint(), first);
        QVERIFY2(changes.error.contains(QString::fromLatin1(first)), qPrintable(changes.error));

        CardDavAccount account = Account(bareHost);
        account.acceptedFingerprint = first.toLower().replace(':', "");
        CardDavSource accepting(account);
        changes = accepting.Changes({}, {});
        QVERIFY2(changes.complete, qPrintable(changes.error));
        QCOMPARE(People(changes), 1u);
        QCOMPARE(accepting.AddressBookUrl(), QUrl(secure.Root() + QStringLiteral("/taro/contacts/")));
        QVERIFY(accepting.RefusedFingerprint().isEmpty());

        secure.Stop();
        QVERIFY(secure.Start(true, QStringLiteral("second")));
        const QByteArray second = FingerprintOf(secure.CertificatePath(QStringLiteral("second")));
        QVERIFY(second != first);
        account.addressBookUrl = accepting.AddressBookUrl();
        CardDavSource again(account);
        changes = again.Changes(changes.syncToken, Known(changes));
        QVERIFY(!changes.complete);
        QCOMPARE(again.RefusedFingerprint(), second);
    }
};

QTEST_GUILESS_MAIN(TestCardDav)
#include "test_carddav.moc"
