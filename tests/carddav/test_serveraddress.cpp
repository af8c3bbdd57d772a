// Where the password may go: the server's address, the public suffix list compiled in, and the
// account a state file belongs to.
#include "carddav/ServerAddress.h"
#include "sync/Sync.h"

#include <QTest>

class TestServerAddress : public QObject {
    Q_OBJECT

private slots:
    void registrableDomain_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("domain");
        const char* rows[][2] = {
            {"dav.example.co.jp", "example.co.jp"},
            {"DAV.Example.CO.JP.", "example.co.jp"},
            {"p42-contacts.icloud.com", "icloud.com"},
            {"a.b.github.io", "b.github.io"}, // a suffix of its own: each user's site is apart
            {"github.io", ""},
            {"co.jp", ""},
            {"a.b.ck", "a.b.ck"}, // *.ck
            {"b.ck", ""},
            {"www.ck", "www.ck"}, // !www.ck
            {"mail.www.ck", "www.ck"},
            {"city.kawasaki.jp", "city.kawasaki.jp"},
            {"x.y.kawasaki.jp", "x.y.kawasaki.jp"},
            {"dav.会社.公司.cn", "xn--6oq404h.xn--55qx5d.cn"},
            {"dav.xn--6oq404h.xn--55qx5d.cn", "xn--6oq404h.xn--55qx5d.cn"},
            {"a.pelnova.localhost", "pelnova.localhost"}, // not listed: the last label
            {"localhost", ""},
            {"127.0.0.1", ""},
            {"::1", ""},
        };
        for (const auto& row : rows) {
            QTest::newRow(row[0]) << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1]);
        }
    }
    void registrableDomain() {
        QFETCH(QString, host);
        QFETCH(QString, domain);
        QCOMPARE(RegistrableDomain(host), domain);
    }

    void credentialsMayGo_data() {
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("may");
        const struct {
            const char* tag;
            const char* named;
            const char* url;
            bool may;
        } rows[] = {
            {"same origin", "https://dav.example.jp/", "https://dav.example.jp/taro/", true},
            {"default port spelled out", "https://dav.example.jp/", "https://DAV.example.jp:443/", true},
            {"home on a host of the same domain", "https://contacts.icloud.com/",
             "https://p42-contacts.icloud.com/123/carddavhome/", true},
            {"another port", "https://dav.example.jp/", "https://dav.example.jp:8443/", false},
            {"another port of loopback", "http://127.0.0.1:5232/", "http://127.0.0.1:5233/", false},
            {"to https on loopback", "http://127.0.0.1:5232/", "https://127.0.0.1:5232/", false},
            {"down to http", "https://dav.example.jp/", "http://dav.example.jp/", false},
            {"same domain over http", "http://localhost:5232/", "http://a.localhost:5232/", false},
            {"same domain, another port", "https://contacts.icloud.com/",
             "https://p42-contacts.icloud.com:8443/", false},
            {"another domain", "https://contacts.icloud.com/", "https://icloud.com.example.jp/", false},
            {"apart under a public suffix", "https://taro.github.io/", "https://jiro.github.io/", false},
            {"an address and a name", "https://127.0.0.1/", "https://localhost/", false},
            {"user info", "https://dav.example.jp/", "https://x:y@dav.example.jp/", false},
            {"plain http elsewhere", "http://10.0.0.1/", "http://10.0.0.1/", false},
        };
        for (const auto& row : rows) {
            QTest::newRow(row.tag) << QString::fromUtf8(row.named) << QString::fromUtf8(row.url) << row.may;
        }
    }
    void credentialsMayGo() {
        QFETCH(QString, named);
        QFETCH(QString, url);
        QFETCH(bool, may);
        QCOMPARE(CredentialsMayGo(QUrl(named), QUrl(url)), may);
    }

    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url"); // or a piece of the error
        QTest::newRow("bare host") << "dav.example.jp"
                                   << "https://dav.example.jp";
        QTest::newRow("host and port") << "127.0.0.1:5232/taro/"
                                       << "https://127.0.0.1:5232/taro/";
        QTest::newRow("user info") << "https://taro:secret@dav.example.jp/"
                                   << "ユーザー名やパスワードを含めないで";
        QTest::newRow("unknown scheme") << "ftp://dav.example.jp/"
                                        << "「ftp:」は使えません";
        QTest::newRow("no host") << "https:///taro/"
                                 << "正しくありません";
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(QString, url);
        const ServerAddress address = ParseServerAddress(text);
        if (url.startsWith(u"https://")) {
            QVERIFY2(address.error.isEmpty(), qPrintable(address.error));
            QCOMPARE(address.url, QUrl(url));
        } else {
            QVERIFY(!address.url.isValid());
            QVERIFY2(address.error.contains(url), qPrintable(address.error));
            QVERIFY(!address.error.contains(u"secret"));
        }
    }

    // The server as typed, with or without a slash, or the address book itself: one account.
    void sameAccount_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("otherServer");
        QTest::addColumn<QString>("otherBook");
        QTest::addColumn<bool>("same");
        const QString book = QStringLiteral("https://dav.example.jp/taro/contacts/");
        QTest::newRow("with and without a slash") << "https://dav.example.jp"
                                                  << "https://dav.example.jp/" << QString() << true;
        QTest::newRow("bare host and URL") << "dav.example.jp"
                                           << "https://DAV.example.jp:443/" << QString() << true;
        QTest::newRow("the book's own URL") << "https://dav.example.jp/" << book << book << true;
        QTest::newRow("another book")
            << "https://dav.example.jp/"
            << "https://dav.example.jp/" << QStringLiteral("https://dav.example.jp/taro/work/") << false;
        QTest::newRow("another server") << "https://dav.example.jp/"
                                        << "https://dav.example.com/" << QString() << false;
    }
    void sameAccount() {
        QFETCH(QString, server);
        QFETCH(QString, otherServer);
        QFETCH(QString, otherBook);
        QFETCH(bool, same);
        const QString book = QStringLiteral("https://dav.example.jp/taro/contacts/");
        const SyncAccount state{
            server, QStringLiteral("taro"), {}, otherBook.isEmpty() ? QString() : book, {}};
        const SyncAccount given{otherServer, QStringLiteral("taro"), {}, otherBook, {}};
        QCOMPARE(SameAccount(state, given), same);
        SyncAccount otherUser = given;
        otherUser.user = QStringLiteral("jiro");
        QVERIFY(!SameAccount(state, otherUser));
    }
};

QTEST_GUILESS_MAIN(TestServerAddress)
#include "test_serveraddress.moc"
