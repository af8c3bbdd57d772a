/*
 * Turns the sync state into the state file's JSON and back, and picks which of its two states fits
 * a book. Writing goes from StateFileBytes through StateJson; reading goes from ReadStateFile
 * through one StateReader, whose ok flag gathers every failure, so that a file is taken whole or
 * not at all. The two sides must agree on keys, bounds and units, or a file written here is
 * refused at the next run. StateForBook chooses between the standing and the pending state by the
 * digest of the book's bytes, and LinkedEntries runs that whole path from a book's path alone.
 */
#include "sync/SyncState.h"

#include "storage/ReadFile.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace {

// ReadStateFile refuses a file whose name or version differs from these, so changing either makes
// the existing state files unreadable.
constexpr QLatin1String formatName("pelvcard-sync");
constexpr int formatVersion = 1;

QJsonArray EntriesJson(const std::vector<CardEntry>& entries) {
    QJsonArray array;
    for (const CardEntry& e : entries) {
        array.append(QJsonObject{{u"name"_qs, e.name}, {u"reading"_qs, e.reading}, {u"number"_qs, e.number}});
    }
    return array;
}

QString Text(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

// Only what the state keeps: a longer value is written empty.
QString Bounded(const QString& text, qsizetype longest) {
    // Counted in UTF-16 units, as State counts a uid when reading. At longestUid = 256, a uid of
    // 257 units becomes empty instead of being cut, because a cut one would be a different uid.
    return text.size() <= longest ? text : QString();
}

QJsonObject StateJson(const SyncState& s) {
    QJsonArray cards;
    for (const SyncedCard& c : s.cards) {
        // The source takes no such card; one that came otherwise is forgotten, not written.
        if (c.href.toUtf8().size() > longestHref) {
            continue;
        }
        QJsonObject card{{u"href"_qs, c.href},
                         {u"uid"_qs, Bounded(c.uid, longestUid)},
                         {u"etag"_qs, c.etag.size() <= longestEtag ? Text(c.etag) : QString()},
                         {u"entries"_qs, EntriesJson(c.entries)}};
        // These three keys are written only when they say something; the reader takes a missing
        // one as empty or false, while the keys above must be there.
        if (!c.kept.empty()) {
            card.insert(u"kept"_qs, EntriesJson(c.kept));
        }
        if (c.gone) {
            card.insert(u"gone"_qs, true);
        }
        if (!c.leftOut.empty()) {
            card.insert(u"leftOut"_qs,
                        QJsonArray::fromStringList(QStringList(c.leftOut.begin(), c.leftOut.end())));
        }
        cards.append(card);
    }
    const SyncAccount& a = s.account;
    QJsonObject state{
        {u"book"_qs, QJsonObject{{u"path"_qs, s.bookPath}, {u"digest"_qs, Text(s.bookDigest.toHex())}}},
        {u"account"_qs, QJsonObject{{u"server"_qs, a.server},
                                    {u"user"_qs, a.user},
                                    {u"addressBook"_qs, a.addressBook},
                                    {u"addressBookUrl"_qs, a.addressBookUrl},
                                    {u"certificate"_qs, Text(a.certificate)}}},
        {u"syncToken"_qs, s.syncToken.size() <= longestSyncToken ? Text(s.syncToken) : QString()},
        {u"cards"_qs, cards},
    };
    // Left out when invalid, since the reader refuses a date that does not parse. UTC keeps the
    // instant the same if the time zone changes between runs.
    if (s.fullListing.isValid()) {
        state.insert(u"fullListing"_qs, s.fullListing.toUTC().toString(Qt::ISODateWithMs));
    }
    return state;
}

// Reads what StateJson writes and refuses anything else: a value of another type, a missing
// one, or one past the state's bounds.
class StateReader {
public:
    // Once false it stays false, for every later assignment either clears it or combines it with
    // its old value. Reading goes on with empty values after a failure, so a result counts only if
    // ok still holds at the end.
    bool ok = true;

    // A missing key yields an undefined value and fails like a wrong type. The bound is in UTF-8
    // bytes, and -1 means none; a text past it is still returned, but with ok cleared.
    QString String(const QJsonObject& o, QStringView key, qsizetype longestUtf8 = -1) {
        const QJsonValue v = o.value(key);
        if (!v.isString()) {
            ok = false;
            return {};
        }
        QString text = v.toString();
        if (longestUtf8 >= 0 && text.toUtf8().size() > longestUtf8) {
            ok = false;
        }
        return text;
    }
    QByteArray Bytes(const QJsonObject& o, QStringView key, qsizetype longest) {
        return String(o, key, longest).toUtf8();
    }
    // A value that is no object comes back as an empty one, so lookups in it are harmless and
    // merely fail again.
    QJsonObject Object(const QJsonValue& v) {
        ok = ok && v.isObject();
        return v.toObject();
    }
    std::vector<CardEntry> Entries(const QJsonValue& value) {
        std::vector<CardEntry> entries;
        if (!value.isArray()) {
            ok = false;
            return entries;
        }
        for (const QJsonValue& v : value.toArray()) {
            const QJsonObject o = Object(v);
            entries.push_back({String(o, u"name"), String(o, u"reading"), String(o, u"number")});
        }
        return entries;
    }

    SyncState State(const QJsonObject& o) {
        SyncState s;
        const QJsonObject book = Object(o.value(u"book"));
        s.bookPath = String(book, u"path");
        const QByteArray digest = Bytes(book, u"digest", 64);
        // Empty or 64 lowercase hex digits, the form toHex gives a SHA-256 digest. The check is
        // needed because fromHex skips characters that are not hex instead of failing.
        static const QRegularExpression hex(QStringLiteral("^(?:[0-9a-f]{64})?$"));
        ok = ok && hex.match(QString::fromLatin1(digest)).hasMatch();
        s.bookDigest = QByteArray::fromHex(digest);
        const QJsonObject a = Object(o.value(u"account"));
        // Filled by position, so the order must follow the fields of SyncAccount.
        s.account = {String(a, u"server"), String(a, u"user"), String(a, u"addressBook"),
                     String(a, u"addressBookUrl"), Bytes(a, u"certificate", 256)};
        s.syncToken = Bytes(o, u"syncToken", longestSyncToken);
        if (o.contains(u"fullListing")) {
            s.fullListing = QDateTime::fromString(String(o, u"fullListing"), Qt::ISODateWithMs);
            ok = ok && s.fullListing.isValid();
        }
        const QJsonValue cards = o.value(u"cards");
        ok = ok && cards.isArray();
        QSet<QString> hrefs;
        for (const QJsonValue& v : cards.toArray()) {
            const QJsonObject c = Object(v);
            SyncedCard card{String(c, u"href", longestHref),
                            String(c, u"uid"),
                            Bytes(c, u"etag", longestEtag),
                            Entries(c.value(u"entries")),
                            {},
                            false};
            // The uid is measured here in characters, not through String's byte bound: 200 kanji
            // take 600 bytes in UTF-8 but are within 256 characters, so StateJson writes them and
            // they must read back. A second card with the same href refuses the file.
            ok = ok && card.uid.size() <= longestUid && !hrefs.contains(card.href);
            hrefs.insert(card.href);
            if (c.contains(u"kept")) {
                card.kept = Entries(c.value(u"kept"));
            }
            if (c.contains(u"gone")) {
                ok = ok && c.value(u"gone").isBool();
                card.gone = c.value(u"gone").toBool();
            }
            if (c.contains(u"leftOut")) {
                const QJsonValue reasons = c.value(u"leftOut");
                ok = ok && reasons.isArray();
                for (const QJsonValue& reason : reasons.toArray()) {
                    ok = ok && reason.isString();
                    card.leftOut.push_back(reason.toString());
                }
            }
            // The caller drops the whole state once ok is false, so the remaining cards need no
            // reading.
            if (!ok) {
                break;
            }
            s.cards.push_back(std::move(card));
        }
        return s;
    }
};

} // namespace

QString BookIdentityPath(const QString& bookPath) {
    const QFileInfo info(bookPath);
    // Empty when the book does not exist yet; the absolute path then stands in, with links left
    // unresolved. A book reached through a link can therefore get another name once it has been
    // created.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

QByteArray StateFileBytes(const StateFile& file) {
    QJsonObject root{
        {u"format"_qs, formatName}, {u"version"_qs, formatVersion}, {u"state"_qs, StateJson(file.state)}};
    if (file.pending) {
        root.insert(u"pending"_qs, StateJson(*file.pending));
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<StateFile> ReadStateFile(const QByteArray& bytes) {
    // Checked before parsing, so an oversized file costs no JSON work.
    if (bytes.size() > largestStateFile) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject root = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        root.value(u"format").toString() != formatName || root.value(u"version").toInt() != formatVersion ||
        !root.value(u"state").isObject()) {
        return std::nullopt;
    }
    // One reader serves both states, so a broken pending state refuses the file even when the
    // standing state is whole.
    StateReader reader;
    StateFile file{reader.State(root.value(u"state").toObject()), std::nullopt};
    if (root.contains(u"pending")) {
        file.pending = reader.State(reader.Object(root.value(u"pending")));
    }
    if (!reader.ok) {
        return std::nullopt;
    }
    return file;
}

QByteArray ListingToken(const SyncState& state, const QDateTime& now) {
    // A recorded time ahead of the clock counts as due; otherwise the negative distance would keep
    // the token in use until the clock caught up. With a listing 86,399 seconds old the token is
    // returned, at 86,400 it is empty.
    const bool due = !state.fullListing.isValid() || state.fullListing > now ||
                     state.fullListing.secsTo(now) >= fullListingSeconds;
    return due ? QByteArray() : state.syncToken;
}

const SyncState& StateForBook(const StateFile& file, const QByteArray& bookDigest) {
    // A book that matches no pending digest gets the standing state, whose own digest is not
    // compared here. The result refers into file, which must outlive it.
    return file.pending && file.pending->bookDigest == bookDigest ? *file.pending : file.state;
}

std::vector<std::vector<CardEntry>> LinkedEntries(const QString& bookPath) {
    QByteArray bytes;
    QByteArray book;
    if (!ReadWholeFile(SyncStatePath(bookPath), bytes) || !ReadWholeFile(bookPath, book)) {
        return {};
    }
    const std::optional<StateFile> file = ReadStateFile(bytes);
    if (!file) {
        return {};
    }
    std::vector<std::vector<CardEntry>> linked;
    for (const SyncedCard& card :
         StateForBook(*file, QCryptographicHash::hash(book, QCryptographicHash::Sha256)).cards) {
        // One list for each card, even an empty one. The kept entries stay out, since the card no
        // longer gives them.
        linked.push_back(card.entries);
    }
    return linked;
}
