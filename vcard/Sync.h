#pragma once

#include "vcard/AddressBookSource.h"
#include "vcard/BookCards.h"
#include "vcard/SyncState.h"

#include <QByteArrayView>
#include <QString>
#include <functional>
#include <vector>

// The book follows an address book server, one way: cards become entries as the import makes
// them, and a later sync changes an entry only while the book still holds what the sync put
// there. Entries are told apart by their values alone (the book file has no room for anything
// else): a book entry with exactly the values a card gave is that card's entry, every other
// entry is the user's and is never touched.

// What one card of the address book gives the book, through the import's own mapping.
struct SyncCardEntries {
    QString uid;
    bool counted = false; // false for a group and for a card without a number: neither taken nor counted
    std::vector<CardEntry> entries;
    std::vector<QString> leftOut; // why numbers or the whole card were left out
    // "「name」: reading" of readings guessed from Latin letters, and the names changed to fit the book.
    std::vector<QString> guessed;
    std::vector<QString> renamed;
};
SyncCardEntries CardEntriesForSync(QByteArrayView card, ReadingDictionary* dictionary);

struct EntryChange {
    CardEntry from; // what the last sync put in the book
    CardEntry to;   // what the card gives now
};

struct SyncPlan {
    std::vector<CardEntry> added;     // entries of new cards, and new numbers of changed cards
    std::vector<EntryChange> changed; // entries the book still held as the last sync left them
    // Entries that the user changed (or deleted) since the last sync: left as they are, the
    // card's new values added as an entry of their own.
    std::vector<EntryChange> beside;
    // Entries of cards deleted on the server, or numbers taken off a card: removed only with the
    // user's yes.
    std::vector<CardEntry> removals;
    int adopted = 0;              // entries the cards give that the book already held
    int changedCards = 0;         // counted cards that are new or changed
    int ignoredCards = 0;         // groups and cards without a number
    std::vector<QString> leftOut; // "name: reason" of numbers the import leaves out
    std::vector<QString> guessed; // of the new and changed cards, for the user to check
    std::vector<QString> renamed;
    SyncState next; // the state once applied, with the removals left in the book
};

// The plan for a book and its state from the server's changes; the book is not changed.
SyncPlan PlanSync(const PhoneBook& book, const SyncState& state, const RemoteChanges& changes,
                  ReadingDictionary* dictionary);
// Applies the plan (the removals only when removing). False, with the book unchanged, when the
// book would hold more than mostEntries; tooMany then says by how many.
bool ApplyPlan(PhoneBook& book, const SyncPlan& plan, bool removing, int* tooMany = nullptr);
// The next state once the plan is applied.
SyncState NextState(const SyncPlan& plan, bool removing);
// More removals than a sync makes without the user's yes (more than 10, or 10 % of the book).
bool RemovalsNeedYes(int removals, int bookCount);

// The state file's account where it is the same server and user, for the address book that
// discovery found last time and the certificate the user accepted.
SyncAccount RememberedAccount(const QString& bookPath, const SyncAccount& given);

struct SyncOptions {
    bool dryRun = false;
    // Asked once, with the entries a sync would remove; no answer is a no.
    std::function<bool(const std::vector<CardEntry>& removals)> confirmRemovals;
};

struct SyncOutcome {
    enum class Status {
        Done,    // the book follows the address book
        Kept,    // done, but entries of deleted cards were left in the book without the user's yes
        Stopped, // nothing changed, for the user's safety
        Failed,  // nothing changed: a file could not be read or written, or the server failed
        Busy,    // nothing changed: the book is open in PELNOVA210, or another sync runs on it
    } status;
    QString report;
};

// The whole sync of one book: locks, book and state read, the server's changes planned and
// applied, book and state written so that a sync killed at any moment leaves the book whole and
// the state matching it.
SyncOutcome RunSync(const QString& bookPath, const SyncAccount& account, AddressBookSource& source,
                    const SyncOptions& options, ReadingDictionary* dictionary);
