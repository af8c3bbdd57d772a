#include "apps/pelvcard/SyncSession.h"

#include "desktop/Credentials.h"

SessionResult SyncSession(const QString& bookPath, SyncAccount& account, std::optional<QString> password,
                          Credentials* keychain, const SyncOptions& options, ReadingDictionary* dictionary,
                          const SessionPrompts& prompts) {
    SessionResult result;
    bool stored = false;
    if (!password && keychain) {
        CredentialAnswer answer = keychain->Load(account.server, account.user);
        if (answer.status == CredentialAnswer::Status::Done) {
            password = std::move(answer.password);
            stored = true;
        } else if (answer.status == CredentialAnswer::Status::Failed && prompts.keychainUnread) {
            prompts.keychainUnread(answer.error);
        }
    }
    if (!password && prompts.password) {
        password = prompts.password();
    }
    if (!password) {
        result.noPassword = true;
        return result;
    }
    const auto sync = [&] {
        result.outcome = SyncFromServer(bookPath, account, *password, options, dictionary, result.access);
    };
    sync();
    if (result.access.passwordRefused && stored) {
        // The kept password is out of date: the one given now replaces it once the server takes it.
        if (prompts.keptRefused) {
            prompts.keptRefused();
        }
        password->fill(u'\0');
        password = prompts.password ? prompts.password() : std::nullopt;
        stored = false;
        if (!password) {
            return result;
        }
        sync();
    }
    // Once, with the user's yes, for the certificate the system does not trust.
    if (!result.access.refusedFingerprint.isEmpty() && prompts.certificate &&
        prompts.certificate(result.access.refusedFingerprint)) {
        account.certificate = result.access.refusedFingerprint;
        sync();
    }
    if (keychain && !stored && result.access.signedIn && !result.access.passwordRefused) {
        const CredentialAnswer kept = keychain->Store(account.server, account.user, *password);
        if (kept.status == CredentialAnswer::Status::Failed) {
            result.storeError = kept.error;
        }
    }
    password->fill(u'\0');
    return result;
}
