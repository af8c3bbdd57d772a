// pelvcard --sync and the keychain: a Secret Service and a Radicale of the test's own.
#include "desktop/Credentials.h"
#include "storage/BookFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DavServer.h"
#include "tests/support/SecretService.h"
#include "tests/support/TestFiles.h"

#include <QTest>
#include <memory>
#include <unistd.h>

namespace {

// out: standard output and error, or what the terminal showed.
using ChildProcess::Run;

int BookCount(const QString& path) {
    PhoneBook book;
    return QFile::exists(path) && ReadBook(ReadTestFile(path), book).outcome == LoadOutcome::Loaded
               ? book.Count()
               : -1;
}

} // namespace

class TestPelvcardKeychain : public QObject {
    Q_OBJECT

    SecretService::Session session;
    DavServer::Server server;
    std::unique_ptr<Credentials> keychain;
    int accounts = 0;

    // Each case its own account: the same server named another way is another keychain entry.
    QString NewServer() {
        const QString paths[] = {QStringLiteral("/"), QStringLiteral("/taro/"),
                                 QStringLiteral("/taro/contacts/")};
        return server.Root() + paths[accounts++ % 3];
    }

    QStringList Arguments(const QString& book, const QString& serverName) const {
        return {QStringLiteral("--sync"), book,           QStringLiteral("--server"), serverName,
                QStringLiteral("--user"), DavServer::user};
    }

    // Without a terminal to ask on.
    Run Detached(const QString& book, const QString& serverName) const {
        QProcess p;
        p.setProcessEnvironment(session.env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setChildProcessModifier([] { ::setsid(); });
        ChildProcess::Start(p, QStringLiteral(PELVCARD), Arguments(book, serverName));
        p.closeWriteChannel();
        return ChildProcess::Finish(p);
    }

    // On a terminal of its own, where typed is typed at the password prompt.
    Run OnTerminal(const QString& book, const QString& serverName, const QString& typed) const {
        QProcess p;
        p.setProcessEnvironment(session.env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        ChildProcess::Start(p, DavServer::python,
                            QStringList{QStringLiteral(ON_TERMINAL), QStringLiteral(PELVCARD)} +
                                Arguments(book, serverName));
        p.write((typed + u'\n').toUtf8());
        p.closeWriteChannel();
        return ChildProcess::Finish(p);
    }

    CredentialAnswer Kept(const QString& serverName) const {
        return keychain->Load(serverName, DavServer::user);
    }

private slots:
    void initTestCase() {
        if (!SecretService::Installed()) {
            QSKIP("gnome-keyring or dbus-daemon is not installed (apt-get install gnome-keyring dbus-x11)");
        }
        if (!DavServer::Available()) {
            QSKIP("Radicale is not installed (apt-get install radicale)");
        }
        QString why;
        QVERIFY2(session.Start(&why), qPrintable(why));
        keychain = SystemCredentials();
        QVERIFY(server.Start());
        QVERIFY(server.MakeContacts());
    }

    // A password kept for the server and user is used without asking.
    void keptPasswordUsed() {
        const QString name = NewServer();
        QCOMPARE(keychain->Store(name, DavServer::user, DavServer::password).status,
                 CredentialAnswer::Status::Done);
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("pelnova210.dat"));
        const Run r = Detached(book, name);
        QCOMPARE(r.status, 0);
        QCOMPARE(BookCount(book), 1);
    }

    // Asked on the terminal, and kept once the server let it in; a refused one is not kept.
    void typedPasswordKept() {
        const QString name = NewServer();
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("pelnova210.dat"));
        Run r = OnTerminal(book, name, QStringLiteral("not the password"));
        QCOMPARE(r.status, 1);
        QVERIFY2(r.out.contains(QStringLiteral("パスワードが拒否されました")), qPrintable(r.out));
        QCOMPARE(Kept(name).status, CredentialAnswer::Status::NotFound);
        QVERIFY(!QFile::exists(book));

        r = OnTerminal(book, name, DavServer::password);
        QCOMPARE(r.status, 0);
        QVERIFY2(!r.out.contains(DavServer::password), qPrintable(r.out));
        QCOMPARE(Kept(name).password, DavServer::password);
        QCOMPARE(BookCount(book), 1);
    }

    // A kept password that the server refuses is not removed; asked again, the new one replaces it.
    void keptPasswordRefused() {
        const QString name = NewServer();
        QCOMPARE(keychain->Store(name, DavServer::user, QStringLiteral("old")).status,
                 CredentialAnswer::Status::Done);
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("pelnova210.dat"));
        Run r = Detached(book, name);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.out.contains(QStringLiteral("キーチェーンに保存したパスワードが拒否されました")),
                 qPrintable(r.out));
        QCOMPARE(Kept(name).password, QStringLiteral("old"));
        QVERIFY(!QFile::exists(book));

        r = OnTerminal(book, name, DavServer::password);
        QCOMPARE(r.status, 0);
        QCOMPARE(Kept(name).password, DavServer::password);
        QCOMPARE(BookCount(book), 1);
    }
};

QTEST_GUILESS_MAIN(TestPelvcardKeychain)
#include "test_pelvcard_keychain.moc"
