/*
 * Keeps passwords through the Win32 credential functions, which finish before they return. The
 * three operations build the same target name from server and user, so what Store writes is what
 * Load and Remove look for. When a call fails, Failure turns its last error into an answer,
 * telling a missing entry and a missing logon session apart from errors that carry a text for the
 * user.
 */
#include "desktop/Credentials.h"

#include <string>

// wincred.h needs windows.h's types first.
#include <windows.h>

#include <wincred.h>

namespace {

std::wstring Wide(const QString& text) {
    return text.toStdWString();
}

CredentialAnswer Failure(DWORD error) {
    CredentialAnswer answer;
    if (error == ERROR_NOT_FOUND) {
        answer.status = CredentialAnswer::Status::NotFound;
    } else if (error == ERROR_NO_SUCH_LOGON_SESSION) {
        // No user profile to keep credentials in (a service account, for one).
        answer.status = CredentialAnswer::Status::NoKeychain;
    } else {
        // The status stays at its default, Failed.
        answer.error = QStringLiteral("資格情報マネージャーを使えませんでした（エラー %1）。").arg(error);
    }
    return answer;
}

// Generic credentials of the Credential Manager, named PELNOVA210/<server>/<user>.
class CredentialManager : public Credentials {
public:
    CredentialAnswer Load(const QString& server, const QString& user) override {
        const std::wstring name = Wide(CredentialName(server, user));
        PCREDENTIALW found = nullptr;
        if (!CredReadW(name.c_str(), CRED_TYPE_GENERIC, 0, &found)) {
            return Failure(GetLastError());
        }
        CredentialAnswer answer;
        answer.status = CredentialAnswer::Status::Done;
        // The blob is a run of bytes with a length and no terminator; Store wrote it as UTF-8.
        answer.password = QString::fromUtf8(reinterpret_cast<const char*>(found->CredentialBlob),
                                            static_cast<qsizetype>(found->CredentialBlobSize));
        // CredReadW allocated this buffer; the password in it is wiped before CredFree gives the
        // memory back, after which found must not be used.
        SecureZeroMemory(found->CredentialBlob, found->CredentialBlobSize);
        CredFree(found);
        return answer;
    }

    CredentialAnswer Store(const QString& server, const QString& user, const QString& password) override {
        // Not const, because the structure takes pointers to writable characters; both strings
        // must outlive the CredWriteW call.
        std::wstring name = Wide(CredentialName(server, user));
        std::wstring userName = Wide(user);
        QByteArray secret = password.toUtf8();
        CREDENTIALW credential = {};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = name.data();
        credential.UserName = userName.data();
        credential.CredentialBlob = reinterpret_cast<LPBYTE>(secret.data());
        credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
        // Kept after logoff, for this user on this machine.
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        const bool written = CredWriteW(&credential, 0);
        // Read at once, before another call can change it; it has a meaning only when the write
        // failed.
        const DWORD error = GetLastError();
        SecureZeroMemory(secret.data(), static_cast<SIZE_T>(secret.size()));
        if (!written) {
            return Failure(error);
        }
        CredentialAnswer answer;
        answer.status = CredentialAnswer::Status::Done;
        return answer;
    }

    CredentialAnswer Remove(const QString& server, const QString& user) override {
        const std::wstring name = Wide(CredentialName(server, user));
        if (!CredDeleteW(name.c_str(), CRED_TYPE_GENERIC, 0)) {
            return Failure(GetLastError());
        }
        CredentialAnswer answer;
        answer.status = CredentialAnswer::Status::Done;
        return answer;
    }
};

} // namespace

std::unique_ptr<Credentials> SystemCredentials() {
    return std::make_unique<CredentialManager>();
}
