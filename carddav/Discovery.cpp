/*
 * Walks from the address the user gave to one address book, asking WebDAV PROPFIND questions
 * through the shared session. Discover tries up to two starting places; each may be an address
 * book itself, or lead to a home collection directly or by way of the principal. FindBook lists
 * the books of that home, and Choose settles on one of them. On success Choose also writes the
 * book's URL into the account and its sync support into the source, so a failed discovery leaves
 * both as they were.
 */
#include "carddav/CardDav.h"

// Discovery: from the server the user named to the address book to sync.

bool CardDavSource::FindBook(const QUrl& home, DiscoveryResult& result) {
    const DavReply reply = session.Send("PROPFIND", home, PropfindBody(discoveryProps), "1", true);
    const std::optional<MultiStatus> listing =
        session.Read(reply, QStringLiteral("アドレス帳の一覧"), result.error);
    if (!listing) {
        return false;
    }
    for (const DavResponse& r : listing->responses) {
        if (r.addressBook) {
            QUrl url = reply.url;
            // The href is a decoded path, put on the URL that answered. The closing slash makes
            // "/dav/home" and "/dav/home/" the same book URL.
            url.setPath(r.href.endsWith(u'/') ? r.href : r.href + u'/');
            // A book without a display name goes by its last path segment: "/dav/books/friends/"
            // becomes "friends".
            result.books.push_back(
                {url, r.displayName.isEmpty() ? WithoutSlash(r.href).section(u'/', -1) : r.displayName,
                 r.syncCollection});
        }
    }
    // True means that the listing was read, even if it held no book; Discover checks for that.
    return true;
}

DiscoveryResult CardDavSource::Discover() {
    DiscoveryResult result;
    const int before = session.Requests();
    if (!session.NamedError().isEmpty()) {
        result.error = session.NamedError();
        return result;
    }
    const QUrl& start = session.Named();
    std::vector<QUrl> tries;
    const QUrl wellKnown = start.resolved(QUrl(QStringLiteral("/.well-known/carddav")));
    // A bare host has no path worth asking first, so the well-known place goes before the root. A
    // path the user typed goes before both.
    if (start.path().isEmpty() || start.path() == u"/") {
        tries = {wellKnown, start.resolved(QUrl(QStringLiteral("/")))};
    } else {
        tries = {start, wellKnown};
    }
    QString lastError =
        QStringLiteral("サーバー（%1）にアドレス帳が見つかりませんでした。").arg(account.server);
    bool found = false;
    for (const QUrl& url : tries) {
        const DavReply reply = session.Send("PROPFIND", url, PropfindBody(discoveryProps), "0", true);
        // These answers end the search, while others, such as a 404, fall through to the next
        // place.
        if (reply.failed || reply.status == 401 || reply.status == 429 || reply.status == 503) {
            result.error = session.Failure(reply, QString());
            result.requests = session.Requests() - before;
            return result;
        }
        const MultiStatus status = ParseMultiStatus(reply.body, reply.url);
        if (reply.status != 207 || !status.ok || status.responses.empty()) {
            continue;
        }
        const DavResponse& r = status.responses.front();
        if (r.addressBook) {
            result.books.push_back({reply.url, r.displayName, r.syncCollection});
            found = true;
            break;
        }
        QString home = r.home;
        if (home.isEmpty() && !r.principal.isEmpty()) {
            const DavReply p = session.Send("PROPFIND", QUrl(r.principal),
                                            PropfindBody("<c:addressbook-home-set/>"), "0", true);
            QString why;
            const std::optional<MultiStatus> ps = session.Read(p, QStringLiteral("利用者の情報"), why);
            if (!ps || ps->responses.empty()) {
                // An unreadable principal is remembered as the reason to report, but the next
                // place may still succeed unless the request itself failed.
                lastError = ps ? session.Failure(p, QStringLiteral("利用者の情報")) : why;
                if (p.failed) {
                    break;
                }
                continue;
            }
            home = ps->responses.front().home;
        }
        if (home.isEmpty()) {
            continue;
        }
        // FindBook has already set the error here, so lastError must not replace it.
        if (!FindBook(QUrl(home), result)) {
            result.requests = session.Requests() - before;
            return result;
        }
        found = true;
        break;
    }
    result.requests = session.Requests() - before;
    if (!found || result.books.empty()) {
        result.error = lastError;
        return result;
    }
    Choose(result);
    return result;
}

// The address book the account names, or the only one; none, with why, when the name fits none
// or two, or no name was given and there are several.
void CardDavSource::Choose(DiscoveryResult& result) {
    // The pointers reach into result.books, which must not grow or move until the choice is made.
    std::vector<const AddressBookInfo*> chosen;
    for (const AddressBookInfo& book : result.books) {
        // With no name in the account every book matches, so a single book is taken and two or
        // more are an error.
        if (account.addressBook.isEmpty() || book.displayName == account.addressBook ||
            WithoutSlash(book.url.path()).section(u'/', -1) == account.addressBook) {
            chosen.push_back(&book);
        }
    }
    if (chosen.size() != 1) {
        QStringList names;
        for (const AddressBookInfo& book : result.books) {
            names << QStringLiteral("「%1」").arg(book.displayName);
        }
        result.error =
            account.addressBook.isEmpty()
                ? QStringLiteral("アドレス帳が%1つあります。使うアドレス帳を選んで下さい: %2")
                      .arg(result.books.size())
                      .arg(names.join(u'、'))
                : QStringLiteral("アドレス帳「%1」が見つかりませんでした。次の中から選んで下さい: %2")
                      .arg(account.addressBook, names.join(u'、'));
        return;
    }
    result.ok = true;
    result.addressBookUrl = chosen.front()->url;
    account.addressBookUrl = result.addressBookUrl;
    bookSyncCollection = chosen.front()->syncCollection;
    bookSyncKnown = true;
}
