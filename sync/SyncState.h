#pragma once

#include "carddav/AddressBookSource.h"
#include "cards/BookCards.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// What a sync keeps between runs, in a file beside the book (the book's name and ".sync", so
// pelnova210.dat.sync): UTF-8 JSON, written through the same safe replacement as the book. The
// book file itself holds nothing of the sync.

// The most the state keeps, so that what a sync writes always reads back: two states (the
// pending one beside) of mostCards cards at the longest (the source's bounds) stay well within
// largestStateFile. A longer UID is kept empty.
inline constexpr qsizetype longestUid = 256; // characters
inline constexpr qint64 largestStateFile = 64 * 1024 * 1024;

// Where the cards come from. The password is never kept here.
struct SyncAccount {
    QString server; // the URL or host the user gave
    QString user;
    QString addressBook;    // the address book the user chose by name; empty for the only or first one
    QString addressBookUrl; // once discovery has found it
    QByteArray certificate; // SHA-256 of a certificate the user accepted, hex; empty for none
    bool operator==(const SyncAccount&) const = default;
};

// One card of the address book and the entries the last sync took from it.
struct SyncedCard {
    QString href;
    QString uid;
    QByteArray etag;
    std::vector<CardEntry> entries; // the values each entry was given, as the card gave them
    // Entries the card no longer gives (the card deleted, or a number taken off it) that were
    // left in the book because the user did not allow their removal; listed again at each sync.
    std::vector<CardEntry> kept;
    bool gone = false; // deleted on the server; kept only while kept is not empty
    // What of the card the import left out ("「name」: reason"), named again at every sync.
    std::vector<QString> leftOut = {};
    bool operator==(const SyncedCard&) const = default;
};

struct SyncState {
    // The book this state belongs to: its absolute path, and the digest of the book as the sync
    // last left it.
    QString bookPath;
    QByteArray bookDigest;
    SyncAccount account;
    QByteArray syncToken;
    // When a listing last named every card; invalid when none is on record.
    QDateTime fullListing;
    std::vector<SyncedCard> cards;
    bool operator==(const SyncState&) const = default;
};

// A listing of every card at least this often, whatever the token says: a server that made the
// address book anew may answer an old token with no changes for ever.
inline constexpr qint64 fullListingSeconds = 24 * 60 * 60;
// The token to list the changes since: none when a full listing is due.
QByteArray ListingToken(const SyncState& state, const QDateTime& now);

inline QString SyncStatePath(const QString& bookPath) {
    return bookPath + QStringLiteral(".sync");
}
// The absolute path the state names a book by (links resolved where the book exists).
QString BookIdentityPath(const QString& bookPath);

// The entries that each card of the last sync gave, from the state beside the book at bookPath (for
// the export to keep a person's numbers on one card); none without a state of this book.
std::vector<std::vector<CardEntry>> LinkedEntries(const QString& bookPath);

// The state file's bytes. A pending state is the one that holds once the book has been written
// with the digest it names; until then the state stands.
struct StateFile {
    SyncState state;
    std::optional<SyncState> pending;
};
QByteArray StateFileBytes(const StateFile& file);
// Nothing when the bytes are not a state file of this program: JSON of another shape, or past
// the bounds above.
std::optional<StateFile> ReadStateFile(const QByteArray& bytes);
// The state that matches a book of this digest: the pending one when the book is already written.
const SyncState& StateForBook(const StateFile& file, const QByteArray& bookDigest);
