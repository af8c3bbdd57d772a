#include "desktop/Credentials.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>

#include "tests/support/CredentialCases.h"

#include <QTemporaryDir>
#include <QTest>
#include <csignal>

// The Secret Service of gnome-keyring, in a D-Bus session and a home folder of the test's own,
// unlocked with a password on its standard input (an empty one would ask through a GUI prompt).
class TestCredentials : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    QProcess bus;
    qint64 keyringPid = 0;

    static bool Child() { return qEnvironmentVariableIsSet("PELNOVA_CREDENTIALS_CHILD"); }

private slots:
    void initTestCase() {
        if (Child()) {
            return;
        }
        const QString daemon = QStringLiteral("/usr/bin/dbus-daemon");
        const QString keyring = QStringLiteral("/usr/bin/gnome-keyring-daemon");
        if (!QFile::exists(daemon) || !QFile::exists(keyring)) {
            QSKIP("gnome-keyring or dbus-daemon is not installed (apt-get install gnome-keyring dbus-x11)");
        }
        QVERIFY(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            env.insert(QString::fromLatin1(name), home.path());
        }
        bus.setProcessEnvironment(env);
        bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        QVERIFY(bus.waitForStarted() && bus.waitForReadyRead(10000));
        const QByteArray address = bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address));
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        QProcess unlock;
        unlock.setProcessEnvironment(env);
        unlock.start(keyring, {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        QVERIFY(unlock.waitForStarted());
        unlock.write("keyring password of the test\n");
        unlock.closeWriteChannel();
        QVERIFY(unlock.waitForFinished(20000));
        QCOMPARE(unlock.exitCode(), 0);
        QDBusConnectionInterface* names = QDBusConnection::sessionBus().interface();
        QVERIFY(names);
        QTRY_VERIFY(names->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")));
        keyringPid = names->servicePid(QStringLiteral("org.freedesktop.secrets"));
    }

    void cleanupTestCase() {
        // The keyring daemon left its starter behind: it is ours to end, the bus with it.
        if (keyringPid > 0) {
            ::kill(static_cast<pid_t>(keyringPid), SIGTERM);
        }
        if (bus.state() != QProcess::NotRunning) {
            bus.terminate();
            bus.waitForFinished();
        }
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
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("PELNOVA_CREDENTIALS_CHILD"), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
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
        grep.start(QStringLiteral("/usr/bin/grep"), {QStringLiteral("-rl"), password, home.path()});
        QVERIFY(grep.waitForFinished());
        QCOMPARE(grep.readAll(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestCredentials)
#include "test_credentials.moc"
