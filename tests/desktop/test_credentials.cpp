/*
 * Checks the system keychain against a Secret Service session with a temporary home, started once
 * before the tests. The program also runs itself as a child without a session bus; an environment
 * variable tells the child to skip the session and check only the answers given when there is no
 * keychain.
 */
#include "desktop/Credentials.h"
#include "tests/support/SecretService.h"

#include <QProcess>

#include "tests/support/CredentialCases.h"

#include <QTemporaryDir>
#include <QTest>

// The keychain in a Secret Service of the test's own.
class TestCredentials : public QObject {
    Q_OBJECT

    SecretService::Session session;
    // Refers into session, so it must be declared after it.
    QTemporaryDir& home = session.home;

    static bool Child() { return qEnvironmentVariableIsSet("PELNOVA_CREDENTIALS_CHILD"); }

private slots:
    void initTestCase() {
        if (Child()) {
            return;
        }
        // Skipping here skips the whole class.
        if (!SecretService::Installed()) {
            QSKIP("gnome-keyring or dbus-daemon is not installed (apt-get install gnome-keyring dbus-x11)");
        }
        QString why;
        QVERIFY2(session.Start(&why), qPrintable(why));
    }

    // Without a session bus there is no keychain to ask: the caller asks the user instead.
    void noKeychain() {
        if (Child()) {
            auto keychain = SystemCredentials();
            QCOMPARE(keychain->Load(QStringLiteral("dav.example.jp"), QStringLiteral("taro")).status,
                     CredentialAnswer::Status::NoKeychain);
            QCOMPARE(
                keychain
                    ->Store(QStringLiteral("dav.example.jp"), QStringLiteral("taro"), QStringLiteral("pw"))
                    .status,
                CredentialAnswer::Status::NoKeychain);
            return;
        }
        // Removing the bus address is not enough: D-Bus clients may also look in XDG_RUNTIME_DIR
        // or launch a bus through the X display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("PELNOVA_CREDENTIALS_CHILD"), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // The argument limits the child to this one test; its exit code is 0 only if nothing
        // failed.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("noKeychain")});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
    }

    void storeLoadRemove() {
        auto keychain = SystemCredentials();
        CredentialCases::StoreLoadRemove(*keychain);
    }

    // Nothing of the password is kept in a file of the keyring's in the clear.
    void noPlainText() {
        auto keychain = SystemCredentials();
        const QString password = QStringLiteral("plain-text-must-not-appear-4711");
        QCOMPARE(keychain->Store(QStringLiteral("dav.example.jp"), QStringLiteral("jiro"), password).status,
                 CredentialAnswer::Status::Done);
        QProcess grep;
        // grep lists the files that contain the password, so no output means no hit.
        grep.start(QStringLiteral("/usr/bin/grep"), {QStringLiteral("-rl"), password, home.path()});
        QVERIFY(grep.waitForFinished());
        QCOMPARE(grep.readAll(), QByteArray());
    }
};

// Needs no display, which the child does not have.
QTEST_GUILESS_MAIN(TestCredentials)
#include "test_credentials.moc"
