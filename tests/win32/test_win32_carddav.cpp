#include "carddav/CardDav.h"

#include <QSslSocket>
#include <QTest>
#include <set>

// The Windows CardDAV client, with Qt Network's schannel backend as the programs link it, against
// the Radicale servers that carddav-wine.sh started on the Linux side: one plain on the loopback
// address, one over TLS with a self-signed certificate.
namespace {

QString Setting(const char* name) {
    return qEnvironmentVariable(name);
}

CardDavAccount Account(const QString& server) {
    CardDavAccount account;
    account.server = server;
    account.user = Setting("PELNOVA_DAV_USER");
    account.password = Setting("PELNOVA_DAV_PASSWORD");
    return account;
}

// Each card's file name and the name on it, as the server sent them.
std::set<QString> Names(const RemoteChanges& changes) {
    std::set<QString> names;
    for (const RemoteCard& card : changes.cards) {
        QString name;
        for (const QByteArray& line : card.data.split('\n')) {
            if (line.startsWith("FN:")) {
                name = QString::fromUtf8(line.mid(3).trimmed());
            }
        }
        names.insert(card.href.section(u'/', -1) + u' ' + name);
    }
    return names;
}

} // namespace

class TestWin32CardDav : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (Setting("PELNOVA_DAV_PLAIN").isEmpty()) {
            QSKIP("no servers: run through tests/win32/carddav-wine.sh");
        }
        // Windows' own TLS, not a library shipped beside the programs.
        QCOMPARE(QSslSocket::activeBackend(), QStringLiteral("schannel"));
        QVERIFY(QSslSocket::supportsSsl());
    }

    // Plain HTTP to the loopback address: discovery from the bare host, then every card, the group
    // among them (the sync leaves it out).
    void plainListing() {
        CardDavSource source(Account(Setting("PELNOVA_DAV_PLAIN")));
        const RemoteChanges changes = source.Changes({}, {});
        QVERIFY2(changes.complete, qPrintable(changes.error));
        QCOMPARE(Names(changes),
                 (std::set<QString>{QStringLiteral("a.vcf 山田 太郎"), QStringLiteral("b.vcf 佐藤 花子"),
                                    QStringLiteral("c.vcf 鈴木 一郎"), QStringLiteral("g.vcf 友達")}));
        QVERIFY(!changes.syncToken.isEmpty());
        QCOMPARE(source.AddressBookUrl().path(), QStringLiteral("/taro/contacts/"));
    }

    void certificate_data() {
        QTest::addColumn<QByteArray>("accepted");
        QTest::addColumn<bool>("listed");
        const QByteArray fingerprint = Setting("PELNOVA_DAV_FINGERPRINT").toLatin1();
        QTest::newRow("none accepted") << QByteArray() << false;
        QTest::newRow("another certificate's")
            << QByteArray("00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF") << false;
        QTest::newRow("its own") << fingerprint << true;
        QTest::newRow("its own, lower case without colons") << fingerprint.toLower().replace(':', "") << true;
    }

    // A self-signed certificate: schannel's errors for it are refused with its fingerprint, and
    // ignored once exactly that fingerprint is accepted.
    void certificate() {
        QFETCH(QByteArray, accepted);
        QFETCH(bool, listed);
        const QByteArray fingerprint = Setting("PELNOVA_DAV_FINGERPRINT").toLatin1();
        QVERIFY(!fingerprint.isEmpty());
        CardDavAccount account = Account(Setting("PELNOVA_DAV_TLS"));
        account.acceptedFingerprint = accepted;
        CardDavSource source(account);
        const RemoteChanges changes = source.Changes({}, {});
        if (!listed) {
            QVERIFY(!changes.complete);
            QCOMPARE(source.RefusedFingerprint(), fingerprint);
            QVERIFY2(changes.error.contains(QString::fromLatin1(fingerprint)), qPrintable(changes.error));
            return;
        }
        QVERIFY2(changes.complete, qPrintable(changes.error));
        QVERIFY(source.RefusedFingerprint().isEmpty());
        QCOMPARE(Names(changes),
                 (std::set<QString>{QStringLiteral("d.vcf 高橋 次郎"), QStringLiteral("e.vcf 田中 三郎")}));
        QCOMPARE(source.AddressBookUrl().scheme(), QStringLiteral("https"));
    }
};

QTEST_GUILESS_MAIN(TestWin32CardDav)
#include "test_win32_carddav.moc"
