#pragma once

#include <QString>
#include <memory>

// What the system's keychain answered. A password is never logged, shown or kept in the clear.
struct CredentialAnswer {
    enum class Status {
        Done,       // stored, removed, or (Load) found
        NotFound,   // no password kept for this server and user
        NoKeychain, // the system has no keychain to ask: ask the user every time
        Failed,     // the keychain is there but refused or failed
    };
    Status status = Status::Failed;
    QString password; // Load's answer, when Done
    QString error;    // for the user, when Failed
};

// The passwords of address book accounts, in the system's keychain: the Secret Service on Linux
// (through QtKeychain, never its plain-text fallback), the Credential Manager on Windows.
class Credentials {
public:
    virtual ~Credentials() = default;
    virtual CredentialAnswer Load(const QString& server, const QString& user) = 0;
    virtual CredentialAnswer Store(const QString& server, const QString& user, const QString& password) = 0;
    virtual CredentialAnswer Remove(const QString& server, const QString& user) = 0;
};

std::unique_ptr<Credentials> SystemCredentials();

// The name of an account's entry: our own prefix, so that no other program's entry is overwritten.
inline QString CredentialName(const QString& server, const QString& user) {
    return QStringLiteral("PELNOVA210/%1/%2").arg(server, user);
}
