/*
 * Builds a CardDAV source from the account and password, and runs discovery only when the source
 * has no address book URL. A discovered URL is stored in the account, so the caller's account
 * changes.
 */
#include "carddav/CardDav.h"
#include "sync/OpenAddressBook.h"

std::unique_ptr<AddressBookSource> OpenAddressBook(SyncAccount& account, const QString& password,
                                                   QString* error, SourceAccess* access, int timeoutSeconds) {
    CardDavAccount dav;
    dav.server = account.server;
    dav.user = account.user;
    dav.password = password;
    dav.addressBook = account.addressBook;
    dav.addressBookUrl = QUrl(account.addressBookUrl);
    dav.acceptedFingerprint = account.certificate;
    auto source = std::make_unique<CardDavSource>(std::move(dav));
    source->SetDeadline(timeoutSeconds);
    if (source->AddressBookUrl().isEmpty()) {
        const DiscoveryResult found = source->Discover();
        if (!found.ok) {
            // Both out pointers may be null; they are written only when discovery fails, before
            // the source is destroyed.
            if (error) {
                *error = found.error;
            }
            if (access) {
                *access = source->Access();
            }
            return nullptr;
        }
        account.addressBookUrl = found.addressBookUrl.toString();
    }
    return source;
}
