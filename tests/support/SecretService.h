#pragma once

// The Secret Service of gnome-keyring, in a D-Bus session and a home folder of the test's own,
// unlocked with a password on its standard input (an empty one would ask through a GUI prompt).
// This process uses that session from Start on.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace SecretService {

inline const QString daemon = QStringLiteral("/usr/bin/dbus-daemon");
inline const QString keyring = QStringLiteral("/usr/bin/gnome-keyring-daemon");

inline bool Installed() {
    return QFile::exists(daemon) && QFile::exists(keyring);
}

class Session {
public:
    // False, with why, when the session could not be made. Without the login keyring the daemon
    // runs with no collection to keep passwords in, and without a display it can make none: a
    // keychain that is there but fails.
    bool Start(QString* why, bool loginKeyring = true) {
        const auto fail = [why](const char* what) {
            *why = QString::fromLatin1(what);
            return false;
        };
        if (!home.isValid()) {
            return fail("no temporary folder");
        }
        env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            env.insert(QString::fromLatin1(name), home.path());
        }
        bus.setProcessEnvironment(env);
        bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!bus.waitForStarted() || !bus.waitForReadyRead(10000)) {
            return fail("dbus-daemon did not start");
        }
        const QByteArray address = bus.readLine().trimmed();
        if (address.isEmpty()) {
            return fail("dbus-daemon gave no address");
        }
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address));
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        QProcess unlock;
        unlock.setProcessEnvironment(env);
        unlock.start(keyring, {loginKeyring ? QStringLiteral("--unlock") : QStringLiteral("--start"),
                               QStringLiteral("--components=secrets")});
        if (!unlock.waitForStarted()) {
            return fail("gnome-keyring-daemon did not start");
        }
        if (loginKeyring) {
            unlock.write("keyring password of the test\n");
        }
        unlock.closeWriteChannel();
        if (!unlock.waitForFinished(20000) || unlock.exitCode() != 0) {
            return fail("gnome-keyring-daemon --unlock failed");
        }
        QDBusConnectionInterface* names = QDBusConnection::sessionBus().interface();
        const QString secrets = QStringLiteral("org.freedesktop.secrets");
        for (int i = 0; names && i < 100 && !names->isServiceRegistered(secrets); ++i) {
            QTest::qWait(50);
        }
        if (!names || !names->isServiceRegistered(secrets)) {
            return fail("no Secret Service on the bus");
        }
        keyringPid = names->servicePid(secrets);
        return true;
    }

    ~Session() {
        // The keyring daemon left its starter behind: it is ours to end, the bus with it.
        if (keyringPid > 0) {
            ::kill(static_cast<pid_t>(keyringPid), SIGTERM);
        }
        if (bus.state() != QProcess::NotRunning) {
            bus.terminate();
            bus.waitForFinished();
        }
    }

    QTemporaryDir home;
    QProcessEnvironment env; // for the programs the test starts in the session

private:
    QProcess bus;
    qint64 keyringPid = 0;
};

} // namespace SecretService
