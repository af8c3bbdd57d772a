/*
 * Brings a phone book file into line with the cards of an address book on a server; the source is
 * only asked for changes here, never given any. RunSync takes the locks, loads the book and the
 * state of the last sync, and gets the changes. PlanSync then works out the plan without touching
 * the book, ApplyPlan carries it out on a second copy, and NextState gives the state to remember.
 * Entries are matched by their values throughout, so an entry edited in the book no longer counts
 * as the one a card gave. Files are written last, after all checks.
 */
#include "vcard/Sync.h"

#include "book/EntryRules.h"
#include "storage/BookFile.h"
#include "storage/FileLock.h"
#include "storage/ReadFile.h"
#include "storage/SafeFile.h"
#include "vcard/VCard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

// What the state file keeps of the book it belongs to.
QByteArray BookDigest(QByteArrayView bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Two entries are the same when name, reading and number all agree. The separator keeps the fields
// apart: without it, name "ab" with reading "c" would equal name "a" with reading "bc".
QString Key(const CardEntry& e) {
    return e.name + QChar(0x1F) + e.reading + QChar(0x1F) + e.number;
}

QString Shown(const CardEntry& e) {
    return QStringLiteral("%1（%2） %3").arg(e.name, e.reading, e.number);
}

QString ShownPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Both property names are tried, so a KIND with another value does not hide a group marked by the
// second one. Case and surrounding spaces in the value do not matter.
bool IsGroup(const VCard::Card& card) {
    for (const char16_t* name : {u"KIND", u"X-ADDRESSBOOKSERVER-KIND"}) {
        if (const VCard::Property* p = card.Find(QStringView(name));
            p && VCard::Text(p->value).trimmed().compare(u"group", Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// An empty or blank TEL does not count, so a card holding nothing else is ignored by the sync
// rather than reported as lacking entries.
bool HasNumber(const VCard::Card& card) {
    return std::any_of(card.properties.begin(), card.properties.end(), [](const VCard::Property& p) {
        return p.name == u"TEL" && !VCard::Text(p.value).trimmed().isEmpty();
    });
}

// The pairs of a changed card's old and new values: the same number first (a name corrected),
// then the same name (a number corrected), then in the card's order.
std::vector<std::pair<CardEntry, CardEntry>> Pair(std::vector<CardEntry>& olds,
                                                  std::vector<CardEntry>& news) {
    // Both lists are used up as pairs are found. With olds Sato 111 and Ito 222 and news Saito 111
    // and Ito 333, the first pass joins the two 111s and the second the two Itos.
    std::vector<std::pair<CardEntry, CardEntry>> pairs;
    const auto take = [&](auto same) {
        for (auto o = olds.begin(); o != olds.end();) {
            const auto n =
                std::find_if(news.begin(), news.end(), [&](const CardEntry& e) { return same(*o, e); });
            if (n == news.end()) {
                ++o;
                continue;
            }
            // The values are copied before either list is erased from, since erasing invalidates
            // the iterators; erase also gives the next old to look at.
            pairs.emplace_back(*o, *n);
            news.erase(n);
            o = olds.erase(o);
        }
    };
    take([](const CardEntry& a, const CardEntry& b) { return a.number == b.number; });
    take([](const CardEntry& a, const CardEntry& b) { return a.name == b.name; });
    // This pass accepts anything, so at least one list is empty afterwards. What stays in the
    // other are entries purely dropped or purely new, which Change relies on.
    take([](const CardEntry&, const CardEntry&) { return true; });
    return pairs;
}

std::vector<CardEntry> Without(const std::vector<CardEntry>& from, const QSet<QString>& keys) {
    std::vector<CardEntry> rest;
    for (const CardEntry& e : from) {
        if (!keys.contains(Key(e))) {
            rest.push_back(e);
        }
    }
    return rest;
}

QSet<QString> Keys(const std::vector<CardEntry>& entries) {
    QSet<QString> keys;
    for (const CardEntry& e : entries) {
        keys.insert(Key(e));
    }
    return keys;
}

// The numbers the state's entries hold: a book that holds fewer than half of them is not the
// book the state was made for (another book put in its place, or a copy from elsewhere).
bool HoldsStateNumbers(const PhoneBook& book, const SyncState& state) {
    QSet<QString> numbers;
    for (const SyncedCard& c : state.cards) {
        for (const CardEntry& e : c.entries) {
            numbers.insert(e.number);
        }
    }
    // A state without entries, such as one made from cards without numbers, says nothing about the
    // book and so cannot rule it out.
    if (numbers.isEmpty()) {
        return true;
    }
    QSet<QString> held;
    for (int i = 1; i <= book.Count(); ++i) {
        if (numbers.contains(book.Numbers(i))) {
            held.insert(book.Numbers(i));
        }
    }
    // Distinct numbers are counted, not entries. Of 7 numbers, 4 held pass (8 >= 7) and 3 do not
    // (6 < 7).
    return held.size() * 2 >= numbers.size();
}

// Works out the plan while keeping a running count of what the book would hold. Each step updates
// inBook, so a later card sees the effect of earlier ones. given must be complete before Change is
// called, or Free would offer up entries that another card still gives.
struct Planner {
    const SyncState& state;
    SyncPlan plan;
    QHash<QString, int> inBook; // entries the book holds, by their values
    QSet<QString> given;        // what the cards give now

    bool Held(const CardEntry& e) const { return inBook.value(Key(e)) > 0; }
    // An entry the sync may change or remove: held, and given by no card any more.
    bool Free(const CardEntry& e) const { return Held(e) && !given.contains(Key(e)); }

    // An entry the book already has, typed in by hand or given by another card, is taken as it is.
    // Counting the new one at once keeps two cards with the same entry from adding it twice.
    void Add(const CardEntry& n) {
        if (Held(n)) {
            ++plan.adopted;
            return;
        }
        plan.added.push_back(n);
        ++inBook[Key(n)];
    }

    // Settles one card whose entries went from olds to news. Olds that the card no longer gives
    // and that were not replaced in place are put in its kept list, from which PlanSync later
    // picks the removals.
    void Change(SyncedCard& card, const std::vector<CardEntry>& olds, const std::vector<CardEntry>& news) {
        // Entries given both before and now are left out of the comparison, so one that the user
        // deleted from the book does not come back merely because another part of its card
        // changed.
        const QSet<QString> common = Keys(olds) & Keys(news);
        std::vector<CardEntry> gone = Without(olds, common);
        std::vector<CardEntry> fresh = Without(news, common);
        for (const auto& [o, n] : Pair(gone, fresh)) {
            // The plain case: the old entry is in the book, no card gives it, and the new one is
            // not there yet, so one replaces the other. The counts move with it.
            if (Free(o) && !Held(n)) {
                plan.changed.push_back({o, n});
                --inBook[Key(o)];
                ++inBook[Key(n)];
            } else if (Free(o)) {
                // The new values are in the book already, so changing the old entry would make a
                // duplicate. The old one becomes a candidate for removal instead.
                ++plan.adopted;
                card.kept.push_back(o);
            } else if (Held(n)) {
                ++plan.adopted;
            } else if (Held(o)) {
                // Another card still gives the old values: they stay, the new ones come beside.
                Add(n);
            } else {
                // The old entry is not in the book, so the user edited or deleted it. If the card
                // went from 111 to 222 while the user made it 119, then 119 stays and 222 is added
                // next to it.
                plan.beside.push_back({o, n});
                ++inBook[Key(n)];
            }
        }
        for (const CardEntry& o : gone) {
            card.kept.push_back(o);
        }
        for (const CardEntry& n : fresh) {
            Add(n);
        }
    }
};

} // namespace

// Reads the data twice: first for the UID, the kind and whether there is a number at all, then
// through ImportCards for the entries. A group or a card without numbers comes back with its UID,
// counted false and no entries.
SyncCardEntries CardEntriesForSync(QByteArrayView data, ReadingDictionary* dictionary) {
    SyncCardEntries result;
    VCard::Reader reader(data, {u"UID"_qs, u"KIND"_qs, u"X-ADDRESSBOOKSERVER-KIND"_qs, u"TEL"_qs});
    VCard::Card card;
    bool group = false;
    bool number = false;
    while (reader.Next(card)) {
        if (result.uid.isEmpty()) {
            if (const VCard::Property* uid = card.Find(u"UID")) {
                result.uid = VCard::Text(uid->value).trimmed();
            }
        }
        // The data may hold several cards. One group among them makes the whole of it a group, and
        // one number anywhere is enough to count it.
        group = group || IsGroup(card);
        number = number || HasNumber(card);
    }
    if (group || !number) {
        return result;
    }
    result.counted = true;
    const CardImport import = ImportCards(data, nullptr, dictionary);
    result.entries = import.entries;
    for (const CardNote& note : import.notes) {
        const QString line = QStringLiteral("「%1」: %2").arg(note.name, note.text);
        if (note.kind == CardNote::Skipped) {
            result.leftOut.push_back(line);
        } else if (note.kind == CardNote::FromLatin) {
            result.guessed.push_back(line);
        } else if (note.kind == CardNote::Folded) {
            result.renamed.push_back(line);
        }
    }
    return result;
}

// Plans in a fixed order: take over new and changed cards, mark the deleted ones, collect what all
// cards now give, compare old with new, and only then choose removals. The book and the given
// state are only read; the state to come is built in the plan's next.
SyncPlan PlanSync(const PhoneBook& book, const SyncState& state, const RemoteChanges& changes,
                  ReadingDictionary* dictionary) {
    Planner p{state, {}, {}, {}};
    for (int i = 1; i <= book.Count(); ++i) {
        // Counts rather than a set, since the book may hold the same entry more than once.
        ++p.inBook[Key({book.Names(i), book.Readings(i), book.Numbers(i)})];
    }
    SyncState& next = p.plan.next;
    next = state;
    next.syncToken = changes.syncToken;
    // Positions, not pointers, because cards are appended to next.cards below and the vector may
    // move its elements.
    QHash<QString, size_t> at;
    for (size_t i = 0; i < next.cards.size(); ++i) {
        at.insert(next.cards[i].href, i);
    }
    struct Event {
        size_t card;
        std::vector<CardEntry> olds;
    };
    std::vector<Event> events;
    QSet<QString> listed;
    // Group cards are kept in the state without entries, so that the next listing knows them.
    std::vector<RemoteCard> remotes = changes.cards;
    for (const auto& [href, etag] : changes.groups) {
        remotes.push_back({href, etag, {}});
    }
    for (const RemoteCard& remote : remotes) {
        listed.insert(remote.href);
        const auto known = at.constFind(remote.href);
        // An unchanged etag means nothing to compare. A card marked gone is read again even with
        // the same etag, because its entries were cleared when it went.
        if (known != at.cend() && next.cards[*known].etag == remote.etag && !next.cards[*known].gone) {
            continue;
        }
        SyncCardEntries entries = CardEntriesForSync(remote.data, dictionary);
        if (!entries.counted) {
            ++p.plan.ignoredCards;
        } else {
            ++p.plan.changedCards;
        }
        p.plan.guessed.insert(p.plan.guessed.end(), entries.guessed.begin(), entries.guessed.end());
        p.plan.renamed.insert(p.plan.renamed.end(), entries.renamed.begin(), entries.renamed.end());
        size_t index;
        std::vector<CardEntry> olds;
        if (known != at.cend()) {
            index = *known;
            // The old entries are saved before they are overwritten below. For a card that had
            // gone they are empty, so its returning entries go through Add, which adopts those
            // still in the book.
            olds = next.cards[index].entries;
        } else {
            index = next.cards.size();
            at.insert(remote.href, index);
            next.cards.push_back({remote.href, {}, {}, {}, {}, false});
        }
        SyncedCard& card = next.cards[index];
        card.uid = entries.uid;
        card.etag = remote.etag;
        card.entries = std::move(entries.entries);
        card.leftOut = std::move(entries.leftOut);
        card.gone = false;
        // Only noted here; the comparison has to wait until the entries of all cards are known.
        events.push_back({index, std::move(olds)});
    }
    QSet<QString> removed;
    // A full listing names every card, so one that is missing from it was deleted. Otherwise only
    // the hrefs reported as removed count, and a card that is also listed is treated as present.
    if (changes.fullListing) {
        for (const SyncedCard& c : next.cards) {
            if (!listed.contains(c.href)) {
                removed.insert(c.href);
            }
        }
    } else {
        for (const QString& href : changes.removed) {
            if (!listed.contains(href)) {
                removed.insert(href);
            }
        }
    }
    for (SyncedCard& c : next.cards) {
        if (removed.contains(c.href) && !c.gone) {
            // The entries of a deleted card are not removed at once but become candidates, to be
            // confirmed by the user. Clearing them keeps them out of given below.
            c.kept.insert(c.kept.end(), c.entries.begin(), c.entries.end());
            c.entries.clear();
            c.gone = true;
        }
    }
    for (const SyncedCard& c : next.cards) {
        p.given.unite(Keys(c.entries));
    }
    for (const Event& e : events) {
        p.Change(next.cards[e.card], e.olds, next.cards[e.card].entries);
    }
    // What is left to remove: entries still in the book that no card gives, once each.
    QSet<QString> listedRemovals;
    for (SyncedCard& c : next.cards) {
        std::vector<CardEntry> kept;
        for (const CardEntry& k : c.kept) {
            // Drops candidates that another card gives, that came back, or that the user has
            // edited or deleted in the book. Two cards may keep the same entry, but it is offered
            // for removal only once.
            if (p.Free(k) && !Keys(kept).contains(Key(k))) {
                kept.push_back(k);
                if (!listedRemovals.contains(Key(k))) {
                    listedRemovals.insert(Key(k));
                    p.plan.removals.push_back(k);
                }
            }
        }
        c.kept = std::move(kept);
    }
    // A deleted card stays in the state while the book still holds entries of it, so that the next
    // sync can offer them for removal again.
    std::erase_if(next.cards, [](const SyncedCard& c) { return c.gone && c.kept.empty(); });
    // Every card still left out, changed or not: the book lacks them until the card changes.
    for (const SyncedCard& c : next.cards) {
        if (!c.gone) {
            p.plan.leftOut.insert(p.plan.leftOut.end(), c.leftOut.begin(), c.leftOut.end());
        }
    }
    return std::move(p.plan);
}

// Carries out a change as a deletion and an addition. The limit is checked before anything is
// altered, so a book that would grow too large is left as it was, with the excess in tooMany.
bool ApplyPlan(PhoneBook& book, const SyncPlan& plan, bool removing, int* tooMany) {
    QHash<QString, std::vector<int>> places;
    // Going backwards puts the lowest position at the end of each list, where mark takes it first.
    for (int i = book.Count(); i >= 1; --i) {
        places[Key({book.Names(i), book.Readings(i), book.Numbers(i)})].push_back(i);
    }
    std::vector<bool> checked(size_t(std::max<int>(book.Count(), 0)), false);
    int marked = 0;
    const auto mark = [&](const CardEntry& e) {
        // Each mark uses up one position, so one removal takes one of several equal entries. An
        // entry that is not in the book marks nothing.
        std::vector<int>& found = places[Key(e)];
        if (!found.empty()) {
            checked[size_t(found.back() - 1)] = true;
            found.pop_back();
            ++marked;
        }
    };
    std::vector<CardEntry> adds = plan.added;
    for (const EntryChange& c : plan.changed) {
        mark(c.from);
        adds.push_back(c.to);
    }
    for (const EntryChange& c : plan.beside) {
        adds.push_back(c.to);
    }
    if (removing) {
        for (const CardEntry& e : plan.removals) {
            mark(e);
        }
    }
    // With 100 entries, 2 changed, 1 removed and 5 added, 3 are marked and 7 are to be added,
    // which makes 104.
    const int total = std::max<int>(book.Count(), 0) - marked + int(adds.size());
    if (total > mostEntries) {
        if (tooMany) {
            *tooMany = total - mostEntries;
        }
        return false;
    }
    if (marked > 0) {
        book.DeleteChecked(checked);
    }
    return AddEntries(book, adds);
}

// Once the removals are made, no candidates remain and deleted cards can be forgotten. Without
// them, plan.next is kept whole, so the question comes up again at the next sync.
SyncState NextState(const SyncPlan& plan, bool removing) {
    SyncState next = plan.next;
    if (removing) {
        for (SyncedCard& c : next.cards) {
            c.kept.clear();
        }
        std::erase_if(next.cards, [](const SyncedCard& c) { return c.gone; });
    }
    return next;
}

// More than ten removals, or more than a tenth of the book. In a book of 50 entries, 5 pass (50 >
// 50 is false) and 6 need a yes; in an empty book any removal does.
bool RemovalsNeedYes(int removals, int bookCount) {
    return removals > 10 || removals * 10 > std::max(bookCount, 0);
}

// Fills in the account from the last sync's state file. If that file cannot be read, or is for
// another server or user, the account is returned as given.
SyncAccount RememberedAccount(const QString& bookPath, const SyncAccount& given) {
    QByteArray bytes;
    if (!ReadWholeFile(SyncStatePath(bookPath), bytes)) {
        return given;
    }
    const std::optional<StateFile> file = ReadStateFile(bytes);
    if (!file) {
        return given;
    }
    // A pending state is the newer of the two, so its account is preferred.
    const SyncAccount& known = (file->pending ? *file->pending : file->state).account;
    SyncAccount account = given;
    if (known.server == given.server && known.user == given.user) {
        // The remembered address is taken only for the same address book, or when none was named;
        // another name must not end up with the old address.
        if (known.addressBook == given.addressBook || given.addressBook.isEmpty()) {
            account.addressBook = known.addressBook;
            account.addressBookUrl = known.addressBookUrl;
        }
        account.certificate = known.certificate;
    }
    return account;
}

namespace {

using Status = SyncOutcome::Status;

// An empty list gives no text at all, so PlanReport can join all its sections without testing each
// one.
QString Lines(const QString& heading, const std::vector<QString>& lines) {
    if (lines.empty()) {
        return {};
    }
    QString text = QStringLiteral("\n%1 %2件:\n").arg(heading).arg(lines.size());
    for (const QString& line : lines) {
        text += QStringLiteral("  ") + line + u'\n';
    }
    return text;
}

std::vector<QString> ShownEntries(const std::vector<CardEntry>& entries) {
    std::vector<QString> lines;
    for (const CardEntry& e : entries) {
        lines.push_back(Shown(e));
    }
    return lines;
}

std::vector<QString> ShownChanges(const std::vector<EntryChange>& changes, bool beside) {
    std::vector<QString> lines;
    for (const EntryChange& c : changes) {
        lines.push_back(beside
                            ? QStringLiteral("%1 は同期の後に変えられていたのでそのままにし、%2 を加えました")
                                  .arg(Shown(c.from), Shown(c.to))
                            : QStringLiteral("%1 → %2").arg(Shown(c.from), Shown(c.to)));
    }
    return lines;
}

QString PlanReport(const SyncPlan& plan, bool removing, bool dryRun) {
    QString text;
    text +=
        Lines(dryRun ? QStringLiteral("加わる項目") : QStringLiteral("加えた項目"), ShownEntries(plan.added));
    text += Lines(dryRun ? QStringLiteral("変わる項目") : QStringLiteral("変えた項目"),
                  ShownChanges(plan.changed, false));
    text +=
        Lines(QStringLiteral("データーファイルで変えられていたので、サーバーの版を別の項目として加えたもの"),
              ShownChanges(plan.beside, true));
    if (!plan.removals.empty()) {
        text += Lines(removing ? (dryRun ? QStringLiteral("サーバーで削除されたので削除する項目")
                                         : QStringLiteral("サーバーで削除されたので削除した項目"))
                               : QStringLiteral("サーバーで削除されましたが、削除の確認がないので残した項目"),
                      ShownEntries(plan.removals));
    }
    text += Lines(QStringLiteral("取り込めなかった電話番号"), plan.leftOut);
    text += Lines(QStringLiteral("ふりがなを英字の綴りから推測したもの（確かめて下さい）"), plan.guessed);
    text += Lines(QStringLiteral("名前をデーターファイルで使える文字にしたもの"), plan.renamed);
    return text;
}

QString Summary(const SyncPlan& plan, int bookCount, bool dryRun) {
    // Cards may have changed without any effect on the book, for example in properties that are
    // not taken over. Numbers left out are then mentioned first, so that the book is not called
    // equal to the address book.
    const bool nothing =
        plan.added.empty() && plan.changed.empty() && plan.beside.empty() && plan.removals.empty();
    if (nothing && !plan.leftOut.empty()) {
        return QStringLiteral(
                   "データーファイルは変わりませんが（項目は全部で%1件）、アドレス帳から取り込めない"
                   "電話番号が%2件あります。\n")
            .arg(bookCount)
            .arg(plan.leftOut.size());
    }
    if (nothing) {
        return QStringLiteral("データーファイルはアドレス帳と同じです（項目は全部で%1件）。\n")
            .arg(bookCount);
    }
    return (dryRun ? QStringLiteral(
                         "試しに計画しただけで、何も書き換えていません。同期すると、データーファイルの項目は"
                         "全部で%1件になります（新しいか変わったカード%2枚）。\n")
                   : QStringLiteral("同期しました。データーファイルの項目は全部で%"
                                    "1件です（新しいか変わったカード%2枚）。\n"))
        .arg(bookCount)
        .arg(plan.changedCards);
}

// For a sync held back by a check, such as another account, an incomplete answer or too many
// removals; Fail is for files that could not be locked, read or written.
SyncOutcome Stop(const QString& why) {
    return {Status::Stopped, why + QStringLiteral("\n何も書き換えていません。\n")};
}

SyncOutcome Fail(const QString& why) {
    return {Status::Failed, why + QStringLiteral("\n何も書き換えていません。\n")};
}

} // namespace

SyncOutcome RunSync(const QString& bookPath, const SyncAccount& account, AddressBookSource& source,
                    const SyncOptions& options, ReadingDictionary* dictionary) {
    const QString statePath = SyncStatePath(bookPath);
    // A dry run reads only, and leaves even the lock files alone.
    std::unique_ptr<FileLock> syncLock;
    std::unique_ptr<FileLock> openLock;
    if (!options.dryRun) {
        FileLock::Outcome outcome;
        // The lock against other syncs comes first, then the one a program with the book open
        // would hold. Both last until RunSync returns, so the book cannot change hands between
        // reading and writing.
        syncLock = FileLock::Take(BookSyncLockPath(bookPath), FileLock::Mode::Exclusive, &outcome);
        if (outcome == FileLock::Outcome::Busy) {
            return {
                Status::Busy,
                QStringLiteral(
                    "データーファイル（%1）は別の同期が使っています。終わってからもう一度同期して下さい。\n")
                    .arg(ShownPath(bookPath))};
        }
        if (!syncLock) {
            return Fail(QStringLiteral("データーファイル（%1）のフォルダーに書き込めません。")
                            .arg(ShownPath(bookPath)));
        }
        openLock = FileLock::Take(BookOpenLockPath(bookPath), FileLock::Mode::Exclusive, &outcome);
        if (outcome == FileLock::Outcome::Busy) {
            return {Status::Busy, QStringLiteral("データーファイル（%1）はＰＥＬＮＯＶＡVer2."
                                                 "10で開かれています。閉じてから同期して下さい。\n")
                                      .arg(ShownPath(bookPath))};
        }
        if (!openLock) {
            return Fail(QStringLiteral("データーファイル（%1）のフォルダーに書き込めません。")
                            .arg(ShownPath(bookPath)));
        }
        const QFileInfo info(bookPath);
        // Comes after both locks, so that temporaries of another sync still at work are not taken
        // for leftovers.
        RemoveLeftoverTemporaries(info.absolutePath(), {info.fileName(), QFileInfo(statePath).fileName()});
    }

    QByteArray stateBytes;
    std::optional<StateFile> file;
    if (NameTaken(statePath)) {
        // An unreadable state is an error and not a first sync: starting afresh would forget which
        // entries came from cards, and deletions on the server would no longer be noticed.
        if (!ReadWholeFile(statePath, stateBytes) || !(file = ReadStateFile(stateBytes))) {
            return Fail(QStringLiteral("同期の記録（%1）を読み込めませんでした。").arg(ShownPath(statePath)));
        }
    }
    PhoneBook book;
    QByteArray bookBytes;
    const bool bookExists = NameTaken(bookPath);
    // With neither file this is a first sync into a new, empty book. A state without its book has
    // to fail here, or the missing book would be taken for one whose entries were all deleted.
    if (bookExists || file) {
        if (!ReadWholeFile(bookPath, bookBytes)) {
            return Fail(
                QStringLiteral("データーファイル（%1）を読み込めませんでした。").arg(ShownPath(bookPath)));
        }
        const LoadResult loaded = ReadBook(bookBytes, book);
        if (loaded.outcome != LoadOutcome::Loaded) {
            return Fail(QStringLiteral(
                            "データーファイル（%1）はＰＥＬＮＯＶＡVer.2.10で読めない形式か、壊れています。")
                            .arg(ShownPath(bookPath)));
        }
    }
    const QByteArray digest = BookDigest(bookBytes);
    const QString identity = BookIdentityPath(bookPath);
    SyncState state;
    if (file) {
        state = StateForBook(*file, digest);
        if (state.account.server != account.server || state.account.user != account.user) {
            return Stop(QStringLiteral("同期の記録（%1）は別のアカウント（%2 の %3）のものです。")
                            .arg(ShownPath(statePath), state.account.server, state.account.user));
        }
        // The path must match in any case. The digest fits an untouched book; after edits by the
        // user it no longer does, and the share of numbers still held decides instead.
        const bool sameBook = state.bookPath == identity &&
                              (state.bookDigest == digest || HoldsStateNumbers(book, file->state) ||
                               (file->pending && HoldsStateNumbers(book, *file->pending)));
        if (!sameBook) {
            return Stop(
                QStringLiteral("データーファイル（%1）は同期の記録（%2）のデーターファイルではありません"
                               "（別の場所のものか、置き換えられています）。\n初めから同期し直すには、"
                               "同期の記録を消して下さい。")
                    .arg(ShownPath(bookPath), ShownPath(statePath)));
        }
    }

    std::map<QString, QByteArray> known;
    for (const SyncedCard& c : state.cards) {
        if (!c.gone) {
            known.emplace(c.href, c.etag);
        }
    }
    const RemoteChanges changes = source.Changes(state.syncToken, known);
    // A partial listing cannot be used, since cards missing from it would look deleted.
    if (!changes.complete) {
        return Stop(QStringLiteral("サーバーから全部を受け取れませんでした: %1").arg(changes.error));
    }
    const SyncPlan plan = PlanSync(book, state, changes, dictionary);
    const int before = std::max<int>(book.Count(), 0);
    // The question is asked only when there is something to remove, and in a dry run too. Without
    // a function to ask, the answer is no.
    const bool removing =
        !plan.removals.empty() && options.confirmRemovals && options.confirmRemovals(plan.removals);
    // Without a yes, a few removals are just left in the book and the sync goes on. Many of them
    // may mean an emptied or wrong address book, so nothing is done.
    if (!plan.removals.empty() && !removing && RemovalsNeedYes(int(plan.removals.size()), before)) {
        return Stop(
            QStringLiteral(
                "サーバーで削除されたカードの項目が%1件あり、データーファイルの%2件に対して多すぎるため、"
                "確認なしには同期しません。")
                .arg(plan.removals.size())
                .arg(before) +
            Lines(QStringLiteral("削除される項目"), ShownEntries(plan.removals)));
    }
    // The book is planned on as read, and the copy that is written is read again from the same bytes.
    PhoneBook after;
    if (!bookBytes.isEmpty()) {
        ReadBook(bookBytes, after);
    }
    int tooMany = 0;
    if (!ApplyPlan(after, plan, removing, &tooMany)) {
        return Stop(
            QStringLiteral(
                "同期するとデーターファイルの項目が%1件を超え、%2件多すぎるため、同期しませんでした。")
                .arg(mostEntries)
                .arg(tooMany));
    }
    const Status done = !plan.removals.empty() && !removing ? Status::Kept : Status::Done;
    const QString report =
        Summary(plan, after.Count(), options.dryRun) + PlanReport(plan, removing, options.dryRun);
    // The plan has been applied to the copy in memory by now, so the dry run reports the count a
    // real sync would reach and checks the same limit.
    if (options.dryRun) {
        return {done, report};
    }

    SyncState next = NextState(plan, removing);
    next.bookPath = identity;
    next.account = account;
    const QByteArray newBook = BookBytes(after);
    // Taken from the very bytes about to be written, so that the next sync can recognise the book
    // by it.
    next.bookDigest = BookDigest(newBook);
    // The state that stands until the book is written names the book that will follow it: a
    // sync killed between the two files finds the one that matches the book.
    if (newBook != bookBytes) {
        if (!ReplaceFile(statePath, StateFileBytes({state, next}))) {
            return Fail(QStringLiteral("同期の記録（%1）に書き込めませんでした。").arg(ShownPath(statePath)));
        }
        if (!ReplaceFile(bookPath, newBook)) {
            return Fail(
                QStringLiteral("データーファイル（%1）に書き込めませんでした。").arg(ShownPath(bookPath)));
        }
    }
    // Written even when the book stays the same, because the sync token and the etags may have
    // moved on. It also drops the pending state.
    if (!ReplaceFile(statePath, StateFileBytes({next, std::nullopt}))) {
        // The book is written; the pending state already says so.
        return {Status::Failed,
                report + QStringLiteral("\n同期の記録（%1）の仕上げに失敗しましたが、次の同期で整います。\n")
                             .arg(ShownPath(statePath))};
    }
    return {done, report};
}
