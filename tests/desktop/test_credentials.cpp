#include "desktop/Credentials.h"
#include "tests/support/SecretService.h"

#include <QProcess>
#include <QRegularExpression>

#include "tests/support/CredentialCases.h"

#include <QTemporaryDir>
#include <QTest>

// The keychain in a Secret Service of the test's own.
class TestCredentials : public QObject {
    Q_OBJECT

    SecretService::Session session;
    QTemporaryDir& home = session.home;

    static bool Child() { return qEnvironmentVariableIsSet("PELNOVA_CREDENTIALS_CHILD"); }

    // The case again in a process of its own, without a display (nothing can prompt).
    static void RunChild(const QString& test, QProcessEnvironment env) {
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("PELNOVA_CREDENTIALS_CHILD"), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {test});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
    }

private slots:
    void initTestCase() {
        if (Child()) {
            return;
        }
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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        RunChild(QStringLiteral("noKeychain"), env);
    }

    // A keychain that is there but fails: said in Japanese, without the D-Bus error's own text.
    void keychainFails() {
        if (Child()) {
            SecretService::Session failing;
            QString why;
            QVERIFY2(failing.Start(&why, false), qPrintable(why));
            const CredentialAnswer answer = SystemCredentials()->Store(
                QStringLiteral("dav.example.jp"), QStringLiteral("taro"), QStringLiteral("pw"));
            QCOMPARE(answer.status, CredentialAnswer::Status::Failed);
            QVERIFY2(answer.error.startsWith(QStringLiteral("キーチェーン")) &&
                         !answer.error.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))),
                     qPrintable(answer.error));
            return;
        }
        RunChild(QStringLiteral("keychainFails"), QProcessEnvironment::systemEnvironment());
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
        grep.start(QStringLiteral("/usr/bin/grep"), {QStringLiteral("-rl"), password, home.path()});
        QVERIFY(grep.waitForFinished());
        QCOMPARE(grep.readAll(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestCredentials)
#include "test_credentials.moc"
