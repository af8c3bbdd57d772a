#include "desktop/Credentials.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace {

const QString service = QStringLiteral("PELNOVA210");

// The Secret Service on the session bus, running or to be started by the bus. Without a session
// bus QtKeychain answers with an error of its own, not "no backend".
bool SecretServiceReachable() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        return false;
    }
    const QString name = QStringLiteral("org.freedesktop.secrets");
    if (bus.interface()->isServiceRegistered(name)) {
        return true;
    }
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(name);
}

// Runs one job to its end; QtKeychain only answers through the event loop.
CredentialAnswer Run(QKeychain::Job& job, const QString& server, const QString& user) {
    if (!SecretServiceReachable()) {
        return {CredentialAnswer::Status::NoKeychain, {}, {}};
    }
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(CredentialName(server, user));
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    CredentialAnswer answer;
    switch (job.error()) {
    case QKeychain::NoError:
        answer.status = CredentialAnswer::Status::Done;
        break;
    case QKeychain::EntryNotFound:
        answer.status = CredentialAnswer::Status::NotFound;
        break;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        answer.status = CredentialAnswer::Status::NoKeychain;
        break;
    // QtKeychain's own text is the Secret Service's D-Bus error, in English: not for the user.
    case QKeychain::AccessDeniedByUser:
        answer.error = QStringLiteral("キーチェーンのロックの解除が取り消されました。");
        break;
    default:
        answer.error =
            QStringLiteral("キーチェーンを使えませんでした（ロックされているか、パスワードを保存する"
                           "場所がありません）。");
        break;
    }
    return answer;
}

class KeychainCredentials : public Credentials {
public:
    CredentialAnswer Load(const QString& server, const QString& user) override {
        QKeychain::ReadPasswordJob job(service);
        CredentialAnswer answer = Run(job, server, user);
        if (answer.status == CredentialAnswer::Status::Done) {
            answer.password = job.textData();
        }
        return answer;
    }
    CredentialAnswer Store(const QString& server, const QString& user, const QString& password) override {
        QKeychain::WritePasswordJob job(service);
        job.setTextData(password);
        return Run(job, server, user);
    }
    CredentialAnswer Remove(const QString& server, const QString& user) override {
        QKeychain::DeletePasswordJob job(service);
        return Run(job, server, user);
    }
};

} // namespace

std::unique_ptr<Credentials> SystemCredentials() {
    return std::make_unique<KeychainCredentials>();
}
