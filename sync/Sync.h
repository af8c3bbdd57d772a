#pragma once

#include "carddav/AddressBookSource.h"
#include "cards/BookCards.h"
#include "sync/SyncState.h"

#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>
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
    // Entries the user had typed that equal what a card gives: the card's from now on, so that
    // the card's later deletion removes them.
    std::vector<CardEntry> adopted;
    int cardEntries = 0;          // the book's entries that the cards gave at the last sync
    bool emptied = false;         // every card that gave entries at the last sync is gone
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

// A plan that would take most of what the cards gave the book at once: more often a server's
// glitch (an address book shown empty for a moment, every card re-created) than the user's wish.
struct SweepingChange {
    enum class Kind {
        Emptied,     // no card left of those that gave entries: every card entry removed
        MostRemoved, // more than half of the card entries, and more than 10, removed
        MostChanged, // more than half of the card entries, and more than 10, changed at once
    } kind;
    int count;       // the entries removed or changed
    int cardEntries; // of the book's entries that the cards gave
    bool operator==(const SweepingChange&) const = default;
};
// The first sweep of the plan, the removals counted only when removing.
std::optional<SweepingChange> Sweep(const SyncPlan& plan, bool removing);
// One sentence for the user that names what would go.
QString SweepText(const SweepingChange& sweep);

// The state file's account where it is the same server and user, for the address book that
// discovery found last time (where the server's password may go) and the certificate the user
// accepted. The server as typed, with or without a slash, or the address book's own URL.
SyncAccount RememberedAccount(const QString& bookPath, const SyncAccount& given);
// The same user on the same address book (the same server, while no address book is known).
bool SameAccount(const SyncAccount& a, const SyncAccount& b);

// The whole network part of a sync ends within this, waits the server asks for included.
inline constexpr int defaultSyncSeconds = 900;

struct SyncOptions {
    bool dryRun = false;
    int timeoutSeconds = defaultSyncSeconds;
    // Asked once, with the entries a sync would remove; no answer is a no. Without a yes the
    // removals are left in the book and named, and the rest of the sync is applied.
    std::function<bool(const std::vector<CardEntry>& removals)> confirmRemovals;
    // Asked, after the removals, when the plan sweeps the book; no answer is a no, and the sync stops.
    std::function<bool(const SweepingChange& sweep)> confirmSweep;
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
    std::optional<SweepingChange> sweep = {}; // the sweep a Stopped sync refused
};

// The whole sync of one book: book and state read under the book's lock, the server asked with
// the book unlocked, then, locked again and only while book and state are still what was read,
// the changes planned and applied, the old pair kept as a backup, book and state written so that a
// sync killed at any moment leaves the book whole and the state matching it.
SyncOutcome RunSync(const QString& bookPath, const SyncAccount& account, AddressBookSource& source,
                    const SyncOptions& options, ReadingDictionary* dictionary);
