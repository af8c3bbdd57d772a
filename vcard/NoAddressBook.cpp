#include "vcard/OpenAddressBook.h"

// For a build without the CardDAV client.
std::unique_ptr<AddressBookSource> OpenAddressBook(SyncAccount&, const QString&, QString* error,
                                                   SourceAccess*, int) {
    if (error) {
        *error = QStringLiteral(
            "このＰＥＬＶＣＡＲＤはアドレス帳のサーバーに接続できません（CardDAVの接続がありません）。");
    }
    return nullptr;
}
