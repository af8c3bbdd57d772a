/*
 * Turns the sync state into JSON and back, and picks which of a file's two states belongs to a
 * book. StateFileBytes writes the current state and, when there is one, a pending state in the
 * same shape; ReadStateFile reverses this. StateForBook then compares the pending state's digest
 * with that of the book at hand. The field names in StateJson and StateFrom must agree, since a
 * value that is not found reads as empty rather than as an error.
 */
#include "vcard/SyncState.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr QLatin1String formatName("pelvcard-sync");
// ReadStateFile refuses any other number, so files written before a change of this value are no
// longer read.
constexpr int formatVersion = 1;

QJsonArray EntriesJson(const std::vector<CardEntry>& entries) {
    QJsonArray array;
    for (const CardEntry& e : entries) {
        array.append(QJsonObject{{u"name"_qs, e.name}, {u"reading"_qs, e.reading}, {u"number"_qs, e.number}});
    }
    return array;
}

// A missing or wrongly typed value gives an empty list, which is how an omitted "kept" comes back.
std::vector<CardEntry> EntriesFrom(const QJsonValue& value) {
    std::vector<CardEntry> entries;
    for (const QJsonValue& v : value.toArray()) {
        const QJsonObject o = v.toObject();
        entries.push_back(
            {o.value(u"name").toString(), o.value(u"reading").toString(), o.value(u"number").toString()});
    }
    return entries;
}

// Only for bytes that are UTF-8 text, such as the etag and sync token; others would not survive
// the way back through Bytes. The raw digest is therefore turned into hex first, a byte 0x0F
// becoming "0f".
QString Text(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

QByteArray Bytes(const QJsonValue& value) {
    return value.toString().toUtf8();
}

QJsonObject StateJson(const SyncState& s) {
    QJsonArray cards;
    for (const SyncedCard& c : s.cards) {
        QJsonObject card{{u"href"_qs, c.href},
                         {u"uid"_qs, c.uid},
                         {u"etag"_qs, Text(c.etag)},
                         {u"entries"_qs, EntriesJson(c.entries)}};
        // The optional fields are written only when they hold something; StateFrom reads their
        // absence as empty or false.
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
    return QJsonObject{
        {u"book"_qs, QJsonObject{{u"path"_qs, s.bookPath}, {u"digest"_qs, Text(s.bookDigest.toHex())}}},
        {u"account"_qs, QJsonObject{{u"server"_qs, a.server},
                                    {u"user"_qs, a.user},
                                    {u"addressBook"_qs, a.addressBook},
                                    {u"addressBookUrl"_qs, a.addressBookUrl},
                                    {u"certificate"_qs, Text(a.certificate)}}},
        {u"syncToken"_qs, Text(s.syncToken)},
        {u"cards"_qs, cards},
    };
}

SyncState StateFrom(const QJsonObject& o) {
    SyncState s;
    const QJsonObject book = o.value(u"book").toObject();
    s.bookPath = book.value(u"path").toString();
    s.bookDigest = QByteArray::fromHex(Bytes(book.value(u"digest")));
    const QJsonObject a = o.value(u"account").toObject();
    // Filled by position, so the order here must follow the declaration of SyncAccount; the same
    // goes for SyncedCard below.
    s.account = {a.value(u"server").toString(), a.value(u"user").toString(),
                 a.value(u"addressBook").toString(), a.value(u"addressBookUrl").toString(),
                 Bytes(a.value(u"certificate"))};
    s.syncToken = Bytes(o.value(u"syncToken"));
    for (const QJsonValue& v : o.value(u"cards").toArray()) {
        const QJsonObject c = v.toObject();
        s.cards.push_back({c.value(u"href").toString(), c.value(u"uid").toString(), Bytes(c.value(u"etag")),
                           EntriesFrom(c.value(u"entries")), EntriesFrom(c.value(u"kept")),
                           c.value(u"gone").toBool()});
        for (const QJsonValue& reason : c.value(u"leftOut").toArray()) {
            s.cards.back().leftOut.push_back(reason.toString());
        }
    }
    return s;
}

} // namespace

QString BookIdentityPath(const QString& bookPath) {
    const QFileInfo info(bookPath);
    // Resolves symbolic links and "..", so that different paths to one existing file give the same
    // text. It is empty when the file does not exist, and the absolute path then stands in.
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

// Gives nullopt for broken JSON, another format or version, or a "state" that is not an object. A
// missing version reads as 0 and so fails too.
std::optional<StateFile> ReadStateFile(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Can come before the error check, as a failed parse leaves a null document whose object is
    // empty.
    const QJsonObject root = document.object();
    if (error.error != QJsonParseError::NoError || root.value(u"format").toString() != formatName ||
        root.value(u"version").toInt() != formatVersion || !root.value(u"state").isObject()) {
        return std::nullopt;
    }
    StateFile file{StateFrom(root.value(u"state").toObject()), std::nullopt};
    // A "pending" of another type counts as none and does not reject the file.
    if (root.value(u"pending").isObject()) {
        file.pending = StateFrom(root.value(u"pending").toObject());
    }
    return file;
}

// With digest A in the state and B in the pending one, a book with B gets the pending state; A, or
// any third digest, gets the current one. Getting the current state is thus no proof that its
// digest matches. The result refers into file, which must outlive it.
const SyncState& StateForBook(const StateFile& file, const QByteArray& bookDigest) {
    return file.pending && file.pending->bookDigest == bookDigest ? *file.pending : file.state;
}
