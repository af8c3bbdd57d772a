#pragma once

#include "sync/OpenAddressBook.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class Credentials;

// What a front end asks its own user, in its own way, during a sync.
struct SessionPrompts {
    // The password; nothing when the user gives none. Asked again once a kept one was refused.
    std::function<std::optional<QString>()> password;
    // Whether to trust, for this account, a certificate the system does not trust; unset: never.
    std::function<bool(const QByteArray& fingerprint)> certificate;
    // The keychain could not be read (said before the password is asked).
    std::function<void(const QString& error)> keychainUnread;
    // The server refused the password the keychain kept (said before it is asked again).
    std::function<void()> keptRefused;
};

struct SessionResult {
    bool noPassword = false; // there was no password to try: nothing was asked of the server
    SyncOutcome outcome = {SyncOutcome::Status::Failed, {}};
    SourceAccess access;
    QString storeError; // why the keychain did not keep the password the server let in
};

// One sync of the book from the account's server, for the command line and the window alike: the
// given password, else the keychain's (where there is a keychain), else the user's; a kept password
// that the server refuses asked for again, once; a certificate the system does not trust used only
// with the user's yes; a password the user gave kept in the keychain only once the server let it in.
SessionResult SyncSession(const QString& bookPath, SyncAccount& account, std::optional<QString> password,
                          Credentials* keychain, const SyncOptions& options, ReadingDictionary* dictionary,
                          const SessionPrompts& prompts);
