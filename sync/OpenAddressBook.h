#pragma once

#include "carddav/AddressBookSource.h"
#include "sync/Sync.h"
#include "sync/SyncState.h"

#include <QString>
#include <memory>

// The address book on the account's server, ready for a sync that ends within timeoutSeconds.
// account may gain what discovery found (the address book's URL), for the state file to keep.
// Null, with error set for the user, when the server cannot be reached or refuses; access then
// says whether it was the password or the certificate that was refused (later refusals: the
// source's Access()).
std::unique_ptr<AddressBookSource> OpenAddressBook(SyncAccount& account, const QString& password,
                                                   QString* error, SourceAccess* access = nullptr,
                                                   int timeoutSeconds = defaultSyncSeconds);

// Opens the account's address book and syncs the book from it; access says what the server said
// of the password and the certificate.
inline SyncOutcome SyncFromServer(const QString& bookPath, SyncAccount& account, const QString& password,
                                  const SyncOptions& options, ReadingDictionary* dictionary,
                                  SourceAccess& access) {
    access = {};
    QString error;
    const std::unique_ptr<AddressBookSource> source =
        OpenAddressBook(account, password, &error, &access, options.timeoutSeconds);
    if (!source) {
        return {SyncOutcome::Status::Failed, error};
    }
    SyncOutcome outcome = RunSync(bookPath, account, *source, options, dictionary);
    access = source->Access();
    return outcome;
}
