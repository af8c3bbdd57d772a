#include "sync/Sync.h"

#include "book/EntryRules.h"
#include "carddav/ServerAddress.h"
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
#include <QThread>
#include <algorithm>

namespace {

// What the state file keeps of the book it belongs to.
QByteArray BookDigest(QByteArrayView bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QString Shown(const CardEntry& e) {
    return QStringLiteral("%1（%2） %3").arg(e.name, e.reading, e.number);
}

QString ShownPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

bool IsGroup(const VCard::Card& card) {
    for (const char16_t* name : {u"KIND", u"X-ADDRESSBOOKSERVER-KIND"}) {
        if (const VCard::Property* p = card.Find(QStringView(name));
            p && VCard::Text(p->value).trimmed().compare(u"group", Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool HasNumber(const VCard::Card& card) {
    return std::any_of(card.properties.begin(), card.properties.end(), [](const VCard::Property& p) {
        return p.name == u"TEL" && !VCard::Text(p.value).trimmed().isEmpty();
    });
}

// The pairs of a changed card's old and new values: the same number first (a name corrected),
// then the same name (a number corrected), then in the card's order.
std::vector<std::pair<CardEntry, CardEntry>> Pair(std::vector<CardEntry>& olds,
                                                  std::vector<CardEntry>& news) {
    std::vector<std::pair<CardEntry, CardEntry>> pairs;
    const auto take = [&](auto same) {
        for (auto o = olds.begin(); o != olds.end();) {
            const auto n =
                std::find_if(news.begin(), news.end(), [&](const CardEntry& e) { return same(*o, e); });
            if (n == news.end()) {
                ++o;
                continue;
            }
            pairs.emplace_back(*o, *n);
            news.erase(n);
            o = olds.erase(o);
        }
    };
    take([](const CardEntry& a, const CardEntry& b) { return a.number == b.number; });
    take([](const CardEntry& a, const CardEntry& b) { return a.name == b.name; });
    take([](const CardEntry&, const CardEntry&) { return true; });
    return pairs;
}

std::vector<CardEntry> Without(const std::vector<CardEntry>& from, const QSet<QString>& keys) {
    std::vector<CardEntry> rest;
    for (const CardEntry& e : from) {
        if (!keys.contains(EntryKey(e))) {
            rest.push_back(e);
        }
    }
    return rest;
}

QSet<QString> Keys(const std::vector<CardEntry>& entries) {
    QSet<QString> keys;
    for (const CardEntry& e : entries) {
        keys.insert(EntryKey(e));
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
    if (numbers.isEmpty()) {
        return true;
    }
    QSet<QString> held;
    for (int i = 1; i <= book.Count(); ++i) {
        if (numbers.contains(book.Numbers(i))) {
            held.insert(book.Numbers(i));
        }
    }
    return held.size() * 2 >= numbers.size();
}

struct Planner {
    const SyncState& state;
    SyncPlan plan;
    QHash<QString, int> inBook; // entries the book holds, by their values
    QSet<QString> given;        // what the cards give now
    QSet<QString> fromCards;    // what the cards gave at the last sync or give in this plan

    bool Held(const CardEntry& e) const { return inBook.value(EntryKey(e)) > 0; }
    // An entry the sync may change or remove: held, and given by no card any more.
    bool Free(const CardEntry& e) const { return Held(e) && !given.contains(EntryKey(e)); }

    // The sync's cases for one entry of a card: what the card gave at the last sync (none for a
    // new number) against what it gives now (none for a number taken off, or the card deleted on
    // the server). An entry no card ever gave is the user's own and never comes here.
    enum class Case {
        New,           // values the book lacks: added
        Adopted,       // values the user had typed: that entry is the card's from now on
        Changed,       // the book holds the old values as the sync left them: changed in place
        ChangedToHeld, // as Changed, but the book holds the new values already: those adopted, the old ones
                       // dropped
        Shared,        // another card still gives the old values: they stay, the new ones are added
        ChangedOnBoth, // the user changed or deleted the entry too: theirs stays, the card's comes beside
        Dropped,       // the card gives it no more: removed only with the user's yes
    };
    Case Decide(const CardEntry* old, const CardEntry* now) const {
        if (!now) {
            return Case::Dropped;
        }
        if (!old) {
            return Held(*now) ? Case::Adopted : Case::New;
        }
        if (Free(*old)) {
            return Held(*now) ? Case::ChangedToHeld : Case::Changed;
        }
        if (Held(*now)) {
            return Case::Adopted;
        }
        return Held(*old) ? Case::Shared : Case::ChangedOnBoth;
    }

    // The plan, from the case.
    void Apply(SyncedCard& card, const CardEntry* old, const CardEntry* now) {
        switch (Decide(old, now)) {
        case Case::New:
        case Case::Shared:
            plan.added.push_back(*now);
            Take(*now);
            break;
        case Case::Adopted:
            Adopt(*now);
            break;
        case Case::Changed:
            plan.changed.push_back({*old, *now});
            --inBook[EntryKey(*old)];
            Take(*now);
            break;
        case Case::ChangedToHeld:
            Adopt(*now);
            card.kept.push_back(*old);
            break;
        case Case::ChangedOnBoth:
            plan.beside.push_back({*old, *now});
            Take(*now);
            break;
        case Case::Dropped:
            card.kept.push_back(*old);
            break;
        }
    }

    // A held entry that no card gave is one the user typed: the card's from now on.
    void Adopt(const CardEntry& n) {
        if (!fromCards.contains(EntryKey(n))) {
            fromCards.insert(EntryKey(n));
            plan.adopted.push_back(n);
        }
    }

    void Take(const CardEntry& n) {
        ++inBook[EntryKey(n)];
        fromCards.insert(EntryKey(n));
    }

    struct Event {
        size_t card;
        std::vector<CardEntry> olds;
    };
    void Start(const PhoneBook& book, const RemoteChanges& changes);
    std::vector<Event> TakeCards(const RemoteChanges& changes, ReadingDictionary* dictionary,
                                 QSet<QString>& listed);
    void RemoveCards(const RemoteChanges& changes, const QSet<QString>& listed);
    void ListRemovals();

    // A new or changed card: its old entries paired with its new ones, each pair decided.
    void Change(SyncedCard& card, const std::vector<CardEntry>& olds, const std::vector<CardEntry>& news) {
        const QSet<QString> common = Keys(olds) & Keys(news);
        std::vector<CardEntry> gone = Without(olds, common);
        std::vector<CardEntry> fresh = Without(news, common);
        for (const auto& [o, n] : Pair(gone, fresh)) {
            Apply(card, &o, &n);
        }
        for (const CardEntry& o : gone) {
            Apply(card, &o, nullptr);
        }
        for (const CardEntry& n : fresh) {
            Apply(card, nullptr, &n);
        }
    }
};

} // namespace

SyncCardEntries CardEntriesForSync(QByteArrayView data, ReadingDictionary* dictionary) {
    SyncCardEntries result;
    // Read once, with what the import takes and what tells a group.
    static const QStringList properties =
        ImportedProperties() + QStringList{u"UID"_qs, u"KIND"_qs, u"X-ADDRESSBOOKSERVER-KIND"_qs};
    VCard::Reader reader(data, properties);
    std::vector<VCard::Card> cards;
    VCard::Card card;
    bool group = false;
    bool number = false;
    while (reader.Next(card)) {
        if (result.uid.isEmpty()) {
            if (const VCard::Property* uid = card.Find(u"UID")) {
                result.uid = VCard::Text(uid->value).trimmed();
            }
        }
        group = group || IsGroup(card);
        number = number || HasNumber(card);
        cards.push_back(std::move(card));
        card = {};
    }
    if (group || !number) {
        return result;
    }
    result.counted = true;
    const CardImport import = ImportReadCards(cards, dictionary);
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

// What the cards gave the book at the last sync, and the state the plan starts from.
void Planner::Start(const PhoneBook& book, const RemoteChanges& changes) {
    for (int i = 1; i <= book.Count(); ++i) {
        ++inBook[EntryKey(EntryAt(book, i))];
    }
    for (const SyncedCard& c : state.cards) {
        fromCards.unite(Keys(c.entries)).unite(Keys(c.kept));
    }
    for (const QString& key : std::as_const(fromCards)) {
        plan.cardEntries += inBook.value(key);
    }
    SyncState& next = plan.next;
    next = state;
    next.syncToken = changes.syncToken;
    if (changes.listedInFull.isValid()) {
        next.fullListing = changes.listedInFull;
    }
    plan.leftOut = changes.leftOut;
}

// The listed cards into the next state; the new and changed ones with the entries they gave before.
std::vector<Planner::Event> Planner::TakeCards(const RemoteChanges& changes, ReadingDictionary* dictionary,
                                               QSet<QString>& listed) {
    SyncState& next = plan.next;
    QHash<QString, size_t> at;
    for (size_t i = 0; i < next.cards.size(); ++i) {
        at.insert(next.cards[i].href, i);
    }
    std::vector<Event> events;
    // Group cards are kept in the state without entries, so that the next listing knows them.
    for (const RemoteCard& remote : changes.cards) {
        listed.insert(remote.href);
        const auto known = at.constFind(remote.href);
        // The version the last sync took: nothing to do. A card without a version to compare by
        // is taken as changed, and one deleted on the server and back is new again.
        if (known != at.cend() && !remote.etag.isEmpty() && next.cards[*known].etag == remote.etag &&
            !next.cards[*known].gone) {
            continue;
        }
        SyncCardEntries entries = CardEntriesForSync(remote.data, dictionary);
        // A group, or a card without a number: kept in the state, giving no entry.
        if (!entries.counted) {
            ++plan.ignoredCards;
        } else {
            ++plan.changedCards;
        }
        plan.guessed.insert(plan.guessed.end(), entries.guessed.begin(), entries.guessed.end());
        plan.renamed.insert(plan.renamed.end(), entries.renamed.begin(), entries.renamed.end());
        size_t index;
        std::vector<CardEntry> olds;
        if (known != at.cend()) {
            index = *known;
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
        events.push_back({index, std::move(olds)});
    }
    return events;
}

// Cards deleted on the server: their entries become the ones to remove.
void Planner::RemoveCards(const RemoteChanges& changes, const QSet<QString>& listed) {
    QSet<QString> removed;
    if (changes.fullListing) {
        for (const SyncedCard& c : plan.next.cards) {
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
    bool gaveEntries = false;
    bool anyLeft = false;
    for (const SyncedCard& c : state.cards) {
        if (!c.gone && !c.entries.empty()) {
            gaveEntries = true;
            anyLeft = anyLeft || !removed.contains(c.href);
        }
    }
    plan.emptied = gaveEntries && !anyLeft;
    for (SyncedCard& c : plan.next.cards) {
        if (removed.contains(c.href) && !c.gone) {
            c.kept.insert(c.kept.end(), c.entries.begin(), c.entries.end());
            c.entries.clear();
            c.gone = true;
        }
    }
}

// What is left to remove: entries still in the book that no card gives, once each. A card gone
// with nothing left to remove leaves the state.
void Planner::ListRemovals() {
    SyncState& next = plan.next;
    QSet<QString> listedRemovals;
    for (SyncedCard& c : next.cards) {
        std::vector<CardEntry> kept;
        for (const CardEntry& k : c.kept) {
            if (Free(k) && !Keys(kept).contains(EntryKey(k))) {
                kept.push_back(k);
                if (!listedRemovals.contains(EntryKey(k))) {
                    listedRemovals.insert(EntryKey(k));
                    plan.removals.push_back(k);
                }
            }
        }
        c.kept = std::move(kept);
    }
    std::erase_if(next.cards, [](const SyncedCard& c) { return c.gone && c.kept.empty(); });
    // Every card still left out, changed or not: the book lacks them until the card changes.
    for (const SyncedCard& c : next.cards) {
        if (!c.gone) {
            plan.leftOut.insert(plan.leftOut.end(), c.leftOut.begin(), c.leftOut.end());
        }
    }
}

SyncPlan PlanSync(const PhoneBook& book, const SyncState& state, const RemoteChanges& changes,
                  ReadingDictionary* dictionary) {
    Planner p{state, {}, {}, {}, {}};
    p.Start(book, changes);
    QSet<QString> listed;
    const std::vector<Planner::Event> events = p.TakeCards(changes, dictionary, listed);
    p.RemoveCards(changes, listed);
    for (const SyncedCard& c : p.plan.next.cards) {
        p.given.unite(Keys(c.entries));
    }
    for (const Planner::Event& e : events) {
        p.Change(p.plan.next.cards[e.card], e.olds, p.plan.next.cards[e.card].entries);
    }
    p.ListRemovals();
    return std::move(p.plan);
}

bool ApplyPlan(PhoneBook& book, const SyncPlan& plan, bool removing, int* tooMany) {
    QHash<QString, std::vector<int>> places;
    for (int i = book.Count(); i >= 1; --i) {
        places[EntryKey(EntryAt(book, i))].push_back(i);
    }
    std::vector<bool> checked(size_t(std::max<int>(book.Count(), 0)), false);
    int marked = 0;
    const auto mark = [&](const CardEntry& e) {
        std::vector<int>& found = places[EntryKey(e)];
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

std::optional<SweepingChange> Sweep(const SyncPlan& plan, bool removing) {
    using Kind = SweepingChange::Kind;
    const auto most = [&](size_t count) { return count > 10 && int(count) * 2 > plan.cardEntries; };
    if (removing && !plan.removals.empty()) {
        if (plan.emptied) {
            return SweepingChange{Kind::Emptied, int(plan.removals.size()), plan.cardEntries};
        }
        if (most(plan.removals.size())) {
            return SweepingChange{Kind::MostRemoved, int(plan.removals.size()), plan.cardEntries};
        }
    }
    if (most(plan.changed.size())) {
        return SweepingChange{Kind::MostChanged, int(plan.changed.size()), plan.cardEntries};
    }
    return std::nullopt;
}

QString SweepText(const SweepingChange& sweep) {
    switch (sweep.kind) {
    case SweepingChange::Kind::Emptied:
        return QStringLiteral(
                   "アドレス帳には項目になるカードが一枚も残っていないように見えます（サーバーの一時的な"
                   "不具合かも知れません）。同期すると、カードから取り込んだ項目%1件がすべて削除されます。")
            .arg(sweep.count);
    case SweepingChange::Kind::MostRemoved:
        return QStringLiteral("同期すると、カードから取り込んだ項目%1件のうち%2件が一度に削除されます。")
            .arg(sweep.cardEntries)
            .arg(sweep.count);
    case SweepingChange::Kind::MostChanged:
        return QStringLiteral("同期すると、カードから取り込んだ項目%1件のうち%2件が一度に変わります。")
            .arg(sweep.cardEntries)
            .arg(sweep.count);
    }
    return {};
}

namespace {

// The server's address as an account is known by; the text itself when it is not an address.
QString ServerKey(const SyncAccount& account) {
    const QString key = AccountKey(ParseServerAddress(account.server).url);
    return key.isEmpty() ? account.server : key;
}

// The same server: as typed, with or without a slash, or the address book's own URL.
bool SameServer(const SyncAccount& known, const SyncAccount& given) {
    const QString key = ServerKey(given);
    return key == ServerKey(known) || key == AccountKey(QUrl(known.addressBookUrl));
}

} // namespace

bool SameAccount(const SyncAccount& a, const SyncAccount& b) {
    if (a.user != b.user) {
        return false;
    }
    // Once discovery has found the address book, the address book is the account; one that the
    // server's password may not go to was never found there.
    auto book = [](const SyncAccount& account) {
        const QUrl url(account.addressBookUrl);
        return CredentialsMayGo(ParseServerAddress(account.server).url, url) ? AccountKey(url) : QString();
    };
    const QString first = book(a);
    const QString second = book(b);
    if (!first.isEmpty() && !second.isEmpty()) {
        return first == second;
    }
    return ServerKey(a) == ServerKey(b);
}

SyncAccount RememberedAccount(const QString& bookPath, const SyncAccount& given) {
    QByteArray bytes;
    if (!ReadWholeFile(SyncStatePath(bookPath), bytes, largestStateFile)) {
        return given;
    }
    const std::optional<StateFile> file = ReadStateFile(bytes);
    if (!file) {
        return given;
    }
    const SyncAccount& known = (file->pending ? *file->pending : file->state).account;
    SyncAccount account = given;
    if (known.user == given.user && SameServer(known, given)) {
        // The address book's URL only where this server's password may go; else it is found again.
        if ((known.addressBook == given.addressBook || given.addressBook.isEmpty()) &&
            CredentialsMayGo(ParseServerAddress(given.server).url, QUrl(known.addressBookUrl))) {
            account.addressBook = known.addressBook;
            account.addressBookUrl = known.addressBookUrl;
        }
        account.certificate = known.certificate;
    }
    return account;
}

namespace {

using Status = SyncOutcome::Status;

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
    text += Lines(QStringLiteral("データーファイルに既にあったので、カードの項目としたもの"),
                  ShownEntries(plan.adopted));
    text += Lines(QStringLiteral("取り込めなかった電話番号"), plan.leftOut);
    text += Lines(QStringLiteral("ふりがなを英字の綴りから推測したもの（確かめて下さい）"), plan.guessed);
    text += Lines(QStringLiteral("名前をデーターファイルで使える文字にしたもの"), plan.renamed);
    return text;
}

QString Summary(const SyncPlan& plan, int bookCount, bool dryRun) {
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

SyncOutcome Stop(const QString& why) {
    return {Status::Stopped, why + QStringLiteral("\n何も書き換えていません。\n")};
}

SyncOutcome Fail(const QString& why) {
    return {Status::Failed, why + QStringLiteral("\n何も書き換えていません。\n")};
}

// The book and its state as a sync read them.
struct BookFiles {
    bool bookThere = false;
    QByteArray book;
    bool stateThere = false;
    QByteArray state;
    bool operator==(const BookFiles&) const = default;
};

// What the user is told when a file cannot be read; nothing when both were read.
std::optional<QString> ReadBookFiles(const QString& bookPath, BookFiles& files) {
    const QString statePath = SyncStatePath(bookPath);
    files.stateThere = NameTaken(statePath);
    if (files.stateThere && !ReadWholeFile(statePath, files.state, largestStateFile)) {
        return QStringLiteral("同期の記録（%1）を読み込めませんでした。").arg(ShownPath(statePath));
    }
    files.bookThere = NameTaken(bookPath);
    if ((files.bookThere || files.stateThere) && !ReadWholeFile(bookPath, files.book)) {
        return QStringLiteral("データーファイル（%1）を読み込めませんでした。").arg(ShownPath(bookPath));
    }
    return std::nullopt;
}

// The book's lock, held alone while the sync reads the book and while it writes it. A sync of
// another book may hold it for a moment where the system locks the whole folder: that is waited for.
std::optional<SyncOutcome> LockBook(const QString& bookPath, std::unique_ptr<FileLock>& lock) {
    FileLock::Outcome outcome = FileLock::Outcome::Failed;
    for (int attempt = 0; attempt < 20; ++attempt) {
        lock = FileLock::TakeBook(bookPath, FileLock::Mode::Exclusive, &outcome);
        if (outcome != FileLock::Outcome::Busy) {
            break;
        }
        QThread::msleep(50);
    }
    if (outcome == FileLock::Outcome::Busy) {
        return SyncOutcome{Status::Busy, QStringLiteral("データーファイル（%1）はＰＥＬＮＯＶＡVer2."
                                                        "10で開かれています。閉じてから同期して下さい。\n")
                                             .arg(ShownPath(bookPath))};
    }
    if (!lock) {
        return Fail(
            QStringLiteral("データーファイル（%1）のフォルダーに書き込めません。").arg(ShownPath(bookPath)));
    }
    return std::nullopt;
}

// The book and its state as they were before a sync changed the book, kept beside it as a book
// and its state (BOOK.backup-N, BOOK.backup-N.sync) for the last few such syncs: one glitch of the
// server may be followed by another sync before anyone notices.
constexpr int keptBackups = 3;

QString BackupPath(const QString& bookPath, int generation) {
    return bookPath + QStringLiteral(".backup-%1").arg(generation);
}

// The generations of backups beside the book.
std::vector<int> Backups(const QString& bookPath) {
    const QFileInfo info(bookPath);
    const QString prefix = info.fileName() + QStringLiteral(".backup-");
    std::vector<int> generations;
    for (const QString& name :
         QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(prefix)) {
            continue;
        }
        QStringView rest = QStringView(name).mid(prefix.size());
        if (rest.endsWith(u".sync")) {
            rest.chop(5);
        }
        bool ok = false;
        const int generation = rest.toInt(&ok);
        if (ok && generation > 0) {
            generations.push_back(generation);
        }
    }
    return generations;
}

int NextBackup(const QString& bookPath) {
    const std::vector<int> generations = Backups(bookPath);
    return generations.empty() ? 1 : *std::max_element(generations.begin(), generations.end()) + 1;
}

bool KeepBackup(const QString& bookPath, const BookFiles& read) {
    const int generation = NextBackup(bookPath);
    const QString backup = BackupPath(bookPath, generation);
    if (!ReplaceFile(backup, read.book)) {
        return false;
    }
    if (read.stateThere && !ReplaceFile(SyncStatePath(backup), read.state)) {
        QFile::remove(backup);
        return false;
    }
    for (const int old : Backups(bookPath)) {
        if (old <= generation - keptBackups) {
            QFile::remove(BackupPath(bookPath, old));
            QFile::remove(SyncStatePath(BackupPath(bookPath, old)));
        }
    }
    return true;
}

} // namespace

// The sync's own lock, then the book's; and the temporary files of a sync killed before, cleared.
std::optional<SyncOutcome> TakeLocks(const QString& bookPath, std::unique_ptr<FileLock>& syncLock,
                                     std::unique_ptr<FileLock>& bookLock) {
    const QString statePath = SyncStatePath(bookPath);
    FileLock::Outcome outcome;
    syncLock = FileLock::Take(BookSyncLockPath(bookPath), FileLock::Mode::Exclusive, &outcome);
    if (outcome == FileLock::Outcome::Busy) {
        return SyncOutcome{
            Status::Busy,
            QStringLiteral(
                "データーファイル（%1）は別の同期が使っています。終わってからもう一度同期して下さい。\n")
                .arg(ShownPath(bookPath))};
    }
    if (!syncLock) {
        return Fail(
            QStringLiteral("データーファイル（%1）のフォルダーに書き込めません。").arg(ShownPath(bookPath)));
    }
    if (std::optional<SyncOutcome> busy = LockBook(bookPath, bookLock)) {
        return *busy;
    }
    const QFileInfo info(bookPath);
    QStringList names{info.fileName(), QFileInfo(statePath).fileName()};
    std::vector<int> generations = Backups(bookPath);
    generations.push_back(NextBackup(bookPath));
    for (const int generation : generations) {
        const QString backup = QFileInfo(BackupPath(bookPath, generation)).fileName();
        names << backup << SyncStatePath(backup);
    }
    RemoveLeftoverTemporaries(info.absolutePath(), names);
    return std::nullopt;
}

// The book and its state as read, checked to belong together and to this account.
std::optional<SyncOutcome> LoadBookAndState(const QString& bookPath, const BookFiles& read,
                                            const SyncAccount& account, PhoneBook& book, SyncState& state,
                                            QString& identity) {
    const QString statePath = SyncStatePath(bookPath);
    std::optional<StateFile> file;
    if (read.stateThere && !(file = ReadStateFile(read.state))) {
        return Fail(QStringLiteral("同期の記録（%1）を読み込めませんでした。").arg(ShownPath(statePath)));
    }
    if (read.bookThere || file) {
        const LoadResult loaded = ReadBook(read.book, book);
        if (loaded.outcome != LoadOutcome::Loaded) {
            return Fail(QStringLiteral(
                            "データーファイル（%1）はＰＥＬＮＯＶＡVer.2.10で読めない形式か、壊れています。")
                            .arg(ShownPath(bookPath)));
        }
    }
    const QByteArray digest = BookDigest(read.book);
    identity = BookIdentityPath(bookPath);
    if (file) {
        state = StateForBook(*file, digest);
        if (!SameAccount(state.account, account)) {
            const SyncAccount& other = state.account;
            return Stop(QStringLiteral("同期の記録（%1）は別のアカウント（%2 の %3）のものです。")
                            .arg(ShownPath(statePath),
                                 other.addressBookUrl.isEmpty() ? other.server : other.addressBookUrl,
                                 other.user));
        }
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
    return std::nullopt;
}

// Book and state written so that a sync killed at any moment leaves them whole and matching: the
// old pair kept as a backup, the state that names the book to come, the book, the state final.
SyncOutcome WriteSync(const QString& bookPath, const BookFiles& read, const SyncState& state,
                      const SyncPlan& plan, bool removing, const SyncAccount& account,
                      const QString& identity, const PhoneBook& after, Status done, const QString& report) {
    const QString statePath = SyncStatePath(bookPath);
    SyncState next = NextState(plan, removing);
    next.bookPath = identity;
    next.account = account;
    const QByteArray newBook = BookBytes(after);
    next.bookDigest = BookDigest(newBook);
    if (newBook != read.book) {
        if (read.bookThere && !KeepBackup(bookPath, read)) {
            return Fail(QStringLiteral("同期の前のデーターファイルの控え（%1）を書き込めませんでした。")
                            .arg(ShownPath(BackupPath(bookPath, NextBackup(bookPath)))));
        }
        // The state that stands until the book is written names the book that will follow it: a
        // sync killed between the two files finds the one that matches the book.
        if (!ReplaceFile(statePath, StateFileBytes({state, next}))) {
            return Fail(QStringLiteral("同期の記録（%1）に書き込めませんでした。").arg(ShownPath(statePath)));
        }
        if (!ReplaceFile(bookPath, newBook)) {
            return Fail(
                QStringLiteral("データーファイル（%1）に書き込めませんでした。").arg(ShownPath(bookPath)));
        }
    }
    if (!ReplaceFile(statePath, StateFileBytes({next, std::nullopt}))) {
        // The book is written, and the pending state already says so: the next sync reads it.
        return {done, report + QStringLiteral("\nデーターファイルは同期しましたが、同期の記録（%1）の仕上げに"
                                              "失敗しました。記録は次の同期で整います。\n")
                                   .arg(ShownPath(statePath))};
    }
    return {done, report};
}

SyncOutcome RunSync(const QString& bookPath, const SyncAccount& account, AddressBookSource& source,
                    const SyncOptions& options, ReadingDictionary* dictionary) {
    // A dry run reads only, and leaves even the lock files alone.
    std::unique_ptr<FileLock> syncLock;
    std::unique_ptr<FileLock> bookLock;
    if (!options.dryRun) {
        if (std::optional<SyncOutcome> refused = TakeLocks(bookPath, syncLock, bookLock)) {
            return *refused;
        }
    }

    BookFiles read;
    if (std::optional<QString> error = ReadBookFiles(bookPath, read)) {
        return Fail(*error);
    }
    // PELNOVA210 may start while the server answers: the book is locked again to be written, and
    // written only if it is still what was read.
    bookLock.reset();
    PhoneBook book;
    SyncState state;
    QString identity;
    if (std::optional<SyncOutcome> refused =
            LoadBookAndState(bookPath, read, account, book, state, identity)) {
        return *refused;
    }

    std::map<QString, QByteArray> known;
    for (const SyncedCard& c : state.cards) {
        if (!c.gone) {
            known.emplace(c.href, c.etag);
        }
    }
    const RemoteChanges changes = source.Changes(ListingToken(state, QDateTime::currentDateTimeUtc()), known);
    if (!changes.complete) {
        return Stop(QStringLiteral("サーバーから全部を受け取れませんでした: %1").arg(changes.error));
    }
    if (!options.dryRun) {
        if (std::optional<SyncOutcome> busy = LockBook(bookPath, bookLock)) {
            return *busy;
        }
        BookFiles now;
        if (ReadBookFiles(bookPath, now) || !(now == read)) {
            return Stop(QStringLiteral("データーファイル（%1）か同期の記録が、同期の間に書き換えられました。"
                                       "もう一度同期して下さい。")
                            .arg(ShownPath(bookPath)));
        }
    }
    const SyncPlan plan = PlanSync(book, state, changes, dictionary);
    const bool removing =
        !plan.removals.empty() && options.confirmRemovals && options.confirmRemovals(plan.removals);
    if (const std::optional<SweepingChange> sweep = Sweep(plan, removing);
        sweep && !(options.confirmSweep && options.confirmSweep(*sweep))) {
        SyncOutcome stop =
            Stop(SweepText(*sweep) + QStringLiteral("\n安全のため同期しませんでした（一時的な不具合なら、"
                                                    "後でもう一度同期すれば直ります）。"));
        if (options.dryRun) {
            stop.report += PlanReport(plan, removing, true);
        }
        stop.sweep = sweep;
        return stop;
    }
    // The book is planned on as read, and the copy that is written is read again from the same bytes.
    PhoneBook after;
    if (!read.book.isEmpty()) {
        ReadBook(read.book, after);
    }
    int tooMany = 0;
    if (!ApplyPlan(after, plan, removing, &tooMany)) {
        return Stop(
            QStringLiteral(
                "同期するとデーターファイルの項目が%1件を超え、%2件多すぎるため、同期しませんでした。\n"
                "カードを別のアドレス帳に分け、一つずつ別のデーターファイルに同期して下さい"
                "（アドレス帳は名前で選べます: pelvcard では --addressbook NAME）。")
                .arg(mostEntries)
                .arg(tooMany));
    }
    const Status done = !plan.removals.empty() && !removing ? Status::Kept : Status::Done;
    const QString report =
        Summary(plan, after.Count(), options.dryRun) + PlanReport(plan, removing, options.dryRun);
    if (options.dryRun) {
        return {done, report};
    }

    return WriteSync(bookPath, read, state, plan, removing, account, identity, after, done, report);
}
