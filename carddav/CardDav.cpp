#include "carddav/CardDav.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <algorithm>
#include <set>

// The address book: its listings (by sync token or by ETags) and the fetches of its cards.

namespace {

// A server error on a listing by a token, which a listing without one may well not meet; not
// the server's being busy (it says when to come back) nor its being full.
bool TokenFailed(int status) {
    return status >= 500 && status <= 599 && status != 503 && status != 507;
}

// An ETag to compare a card by when the server gives none: a digest of its bytes, which no
// quoted ETag of a server's equals.
QByteArray DigestTag(const QByteArray& data) {
    return "sha256:" + QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QString CardName(const QString& href) {
    return WithoutSlash(href).section(u'/', -1);
}

} // namespace

// Every card listed (a full listing) or every card changed since the token.
struct CardDavSource::Listing {
    std::vector<std::pair<QString, QByteArray>> items; // href and ETag
    std::vector<QString> removed;
    bool full = false;
};

CardDavSource::CardDavSource(CardDavAccount account_)
    : account(std::move(account_)),
      session(account.server, account.user, account.password, account.acceptedFingerprint) {
    // A remembered address book elsewhere than the password may go is not used: discovery again.
    if (!account.addressBookUrl.isEmpty() && !session.Allowed(account.addressBookUrl)) {
        account.addressBookUrl.clear();
    }
}

CardDavSource::~CardDavSource() = default;

bool CardDavSource::ListBySync(const QByteArray& token, Listing& listing, RemoteChanges& changes) {
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                            "<d:sync-collection xmlns:d=\"DAV:\"><d:sync-token>" +
                            Escaped(token) +
                            "</d:sync-token><d:sync-level>1</d:sync-level>"
                            "<d:prop><d:getetag/></d:prop></d:sync-collection>";
    const DavReply reply = session.Send("REPORT", account.addressBookUrl, body, "0", true);
    if (!token.isEmpty() &&
        (((reply.status == 403 || reply.status == 409) && reply.body.contains("valid-sync-token")) ||
         (!reply.failed && TokenFailed(reply.status)))) {
        // The server no longer knows the token (or fails on it, as servers do once the address
        // book was made anew): everything, as on a first sync.
        return ListBySync({}, listing, changes);
    }
    const std::optional<MultiStatus> status =
        session.Read(reply, QStringLiteral("変更の一覧"), changes.error);
    if (!status) {
        return false;
    }
    listing.full = token.isEmpty();
    const QString book = account.addressBookUrl.path(QUrl::FullyDecoded);
    for (const DavResponse& r : status->responses) {
        if (SamePath(r.href, book)) {
            if (r.status == 507) {
                changes.error = truncatedListing;
                return false;
            }
            continue;
        }
        if (r.status == 404) {
            listing.removed.push_back(r.href);
        } else if (!r.collection) {
            listing.items.emplace_back(r.href, r.etag);
        }
    }
    // A token longer than the state keeps is not taken: the next sync lists without one.
    changes.syncToken = status->syncToken.size() <= longestSyncToken ? status->syncToken : QByteArray();
    return true;
}

bool CardDavSource::ListByEtags(Listing& listing, RemoteChanges& changes) {
    const DavReply reply = session.Send("PROPFIND", account.addressBookUrl,
                                        PropfindBody("<d:resourcetype/><d:getetag/>"), "1", true);
    const std::optional<MultiStatus> status =
        session.Read(reply, QStringLiteral("カードの一覧"), changes.error);
    if (!status) {
        return false;
    }
    listing.full = true;
    const QString book = account.addressBookUrl.path(QUrl::FullyDecoded);
    for (const DavResponse& r : status->responses) {
        if (r.status == 507) {
            changes.error = truncatedListing;
            return false;
        }
        if (!SamePath(r.href, book) && !r.collection) {
            listing.items.emplace_back(r.href, r.etag);
        }
    }
    return true;
}

bool CardDavSource::Fetch(const std::vector<QString>& hrefs, const std::map<QString, QByteArray>& listed,
                          RemoteChanges& changes, std::vector<QString>& gone) {
    const auto tooLarge = [&](const QString& href) {
        changes.leftOut.push_back(
            QStringLiteral("「%1」: カードが大きすぎる（%2 を超える）ため、取り込みませんでした")
                .arg(CardName(href), ShownSize(largestCard)));
    };
    size_t batch = maxMultiget;
    for (size_t first = 0; first < hrefs.size();) {
        const size_t end = std::min(hrefs.size(), first + batch);
        QByteArray body =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<c:addressbook-multiget xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\">"
            "<d:prop><d:getetag/><c:address-data/></d:prop>";
        std::set<QString> asked;
        for (size_t i = first; i < end; ++i) {
            body += "<d:href>" + QUrl::toPercentEncoding(hrefs[i], "/") + "</d:href>";
            asked.insert(hrefs[i]);
        }
        body += "</c:addressbook-multiget>";
        const DavReply reply = session.Send("REPORT", account.addressBookUrl, body, "1", true);
        if (reply.tooLarge) {
            // Asked again in halves; a single card over the limit is left out.
            if (end - first > 1) {
                batch = (end - first) / 2;
            } else {
                tooLarge(hrefs[first]);
                first = end;
            }
            continue;
        }
        const MultiStatus status = ParseMultiStatus(reply.body, reply.url);
        if (reply.failed || reply.status != 207) {
            changes.error = session.Failure(reply, QStringLiteral("カードの読み込み"));
            return false;
        }
        if (status.tooDeep) {
            changes.error = tooDeepReply;
            return false;
        }
        for (const DavResponse& r : status.responses) {
            if (asked.erase(r.href) == 0) {
                continue;
            }
            // Without an ETag in the answer the listing's stands, failing that the card's digest.
            QByteArray etag = r.etag.size() <= longestEtag ? r.etag : QByteArray();
            if (etag.isEmpty()) {
                const auto it = listed.find(r.href);
                etag = it != listed.end() && !it->second.isEmpty() ? it->second : DigestTag(r.data);
            }
            if (r.status == 404) {
                gone.push_back(r.href);
            } else if (r.data.size() > largestCard) {
                tooLarge(r.href);
            } else if (!r.data.isEmpty()) {
                changes.cards.push_back({r.href, etag, r.data});
            } else {
                asked.insert(r.href);
            }
        }
        if (!status.ok || !asked.empty()) {
            changes.error =
                QStringLiteral("サーバーの返事が途中で終わっていました（カード %1 枚が届きませんでした）。")
                    .arg(asked.size());
            return false;
        }
        first = end;
    }
    return true;
}

RemoteChanges CardDavSource::Changes(const QByteArray& syncToken,
                                     const std::map<QString, QByteArray>& known) {
    RemoteChanges changes;
    session.Restart();
    auto done = [&](bool complete) {
        changes.complete = complete;
        changes.requests = session.Requests();
        if (!complete) {
            changes.cards.clear();
            changes.removed.clear();
            changes.syncToken.clear();
            changes.fullListing = false;
            changes.listedInFull = {};
            changes.leftOut.clear();
        }
        return changes;
    };
    if (account.addressBookUrl.isEmpty()) {
        const DiscoveryResult found = Discover();
        if (!found.ok) {
            changes.error = found.error;
            return done(false);
        }
    }
    // A token came from the report itself; without one, the address book says what it offers.
    if (syncToken.isEmpty() && !bookSyncKnown) {
        const DavReply reply = session.Send("PROPFIND", account.addressBookUrl,
                                            PropfindBody("<d:supported-report-set/>"), "0", true);
        const std::optional<MultiStatus> status =
            session.Read(reply, QStringLiteral("アドレス帳の読み込み"), changes.error);
        if (!status) {
            return done(false);
        }
        bookSyncCollection = std::any_of(status->responses.begin(), status->responses.end(),
                                         [](const DavResponse& r) { return r.syncCollection; });
        bookSyncKnown = true;
    }
    Listing listing;
    const bool bySync = !syncToken.isEmpty() || bookSyncCollection;
    const QDateTime listedAt = QDateTime::currentDateTimeUtc();
    if (!(bySync ? ListBySync(syncToken, listing, changes) : ListByEtags(listing, changes))) {
        return done(false);
    }
    std::vector<QString> wanted;
    std::map<QString, QByteArray> listed;
    if (!Wanted(listing, known, changes, wanted, listed)) {
        return done(false);
    }
    std::vector<QString> gone;
    if (listing.full) {
        changes.listedInFull = listedAt;
    }
    if (!Fetch(wanted, listed, changes, gone)) {
        return done(false);
    }
    if (listing.full && known.empty()) {
        changes.fullListing = true;
        return done(true);
    }
    // A full listing against what the last sync took becomes the changes since then.
    std::set<QString> removed(listing.removed.begin(), listing.removed.end());
    removed.insert(gone.begin(), gone.end());
    if (listing.full) {
        for (const auto& entry : known) {
            if (!listed.contains(entry.first)) {
                removed.insert(entry.first);
            }
        }
    }
    changes.removed.assign(removed.begin(), removed.end());
    return done(true);
}

// The cards of a listing to fetch: those the last sync did not take as they are now. What the
// state could not keep is left out, and a listing of more cards than it keeps is refused.
bool CardDavSource::Wanted(const Listing& listing, const std::map<QString, QByteArray>& known,
                           RemoteChanges& changes, std::vector<QString>& wanted,
                           std::map<QString, QByteArray>& listed) const {
    if (listing.items.size() + listing.removed.size() > size_t(mostCards)) {
        changes.error = QStringLiteral("アドレス帳のカードが多すぎる（%1枚を超える）ため、同期しません。"
                                       "別のアドレス帳を選んで下さい（--addressbook）。")
                            .arg(mostCards);
        return false;
    }
    for (const auto& [href, etag] : listing.items) {
        // What the state could not keep is not taken.
        if (href.toUtf8().size() > longestHref || std::any_of(href.begin(), href.end(), [](QChar c) {
                return c.category() == QChar::Other_Control;
            })) {
            changes.leftOut.push_back(
                QStringLiteral(
                    "「%1」: カードの名前（href）が長すぎるか、使えない文字を含むため、取り込みませんでした")
                    .arg(CardName(href).left(40)));
            continue;
        }
        const QByteArray kept = etag.size() <= longestEtag ? etag : QByteArray();
        listed.emplace(href, kept);
        const auto it = known.find(href);
        // A card without an ETag cannot be compared: it is fetched.
        if (kept.isEmpty() || it == known.end() || it->second != kept) {
            wanted.push_back(href);
        }
    }
    return true;
}
