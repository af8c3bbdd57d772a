#include "vcard/CardDav.h"

#include "vcard/ServerAddress.h"

#include <QAuthenticator>
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslError>
#include <QThread>
#include <QXmlStreamReader>
#include <algorithm>
#include <set>

namespace {

constexpr auto davNs = u"DAV:";
constexpr auto cardNs = u"urn:ietf:params:xml:ns:carddav";
// A server that keeps asking to wait is given up after this many tries or this many seconds.
constexpr int maxRetries = 3;
constexpr int maxWaitSeconds = 60;
constexpr int maxRedirects = 5;
const QString truncatedListing = QStringLiteral("サーバーが一覧を途中までしか返しませんでした（507）。");
const QString truncatedReply = QStringLiteral("サーバーの返事が途中で終わっていました。");

// One <response> of a multistatus, with the properties of its successful propstats.
struct DavResponse {
    QString href; // the decoded path
    int status = 0;
    bool collection = false;
    bool addressBook = false;
    bool syncCollection = false;
    QByteArray etag;
    QByteArray data;
    QString displayName;
    QString principal; // URLs: a server may keep the home on another host of its own
    QString home;
};

struct MultiStatus {
    bool ok = false; // well-formed and complete
    std::vector<DavResponse> responses;
    QByteArray syncToken;
};

int StatusCode(const QString& line) {
    // "HTTP/1.1 404 Not Found"
    const QStringList parts = line.simplified().split(u' ');
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

QUrl UrlOf(const QUrl& base, const QString& href) {
    return base.resolved(QUrl(href.trimmed(), QUrl::TolerantMode));
}

QString PathOf(const QUrl& base, const QString& href) {
    return UrlOf(base, href).path(QUrl::FullyDecoded);
}

QString WithoutSlash(QString path) {
    while (path.endsWith(u'/')) {
        path.chop(1);
    }
    return path;
}

bool SamePath(const QString& a, const QString& b) {
    return WithoutSlash(a) == WithoutSlash(b);
}

MultiStatus ParseMultiStatus(const QByteArray& xml, const QUrl& base) {
    MultiStatus result;
    QXmlStreamReader reader(xml);
    std::vector<QString> open; // "ns|name" of the open elements
    DavResponse response;
    DavResponse props; // of the current propstat
    int propstatStatus = 0;
    auto is = [](const QXmlStreamReader& r, QStringView ns, QStringView name) {
        return r.namespaceUri() == ns && r.name() == name;
    };
    auto key = [](QStringView ns, QStringView name) { return ns.toString() + u'|' + name.toString(); };
    auto inside = [&](QStringView ns, QStringView name) {
        const QString key_ = key(ns, name);
        return std::find(open.begin(), open.end(), key_) != open.end();
    };
    auto parent = [&](QStringView ns, QStringView name) {
        return !open.empty() && open.back() == key(ns, name);
    };
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (is(reader, davNs, u"propstat")) {
                if (propstatStatus >= 200 && propstatStatus < 300) {
                    response.collection |= props.collection;
                    response.addressBook |= props.addressBook;
                    response.syncCollection |= props.syncCollection;
                    for (auto [to, from] :
                         {std::pair{&response.etag, &props.etag}, std::pair{&response.data, &props.data}}) {
                        if (!from->isEmpty()) {
                            *to = *from;
                        }
                    }
                    for (auto [to, from] : {std::pair{&response.displayName, &props.displayName},
                                            std::pair{&response.principal, &props.principal},
                                            std::pair{&response.home, &props.home}}) {
                        if (!from->isEmpty()) {
                            *to = *from;
                        }
                    }
                }
            } else if (is(reader, davNs, u"response")) {
                result.responses.push_back(std::move(response));
            }
            if (!open.empty()) {
                open.pop_back();
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        if (is(reader, davNs, u"href")) {
            const QString href = reader.readElementText();
            if (parent(davNs, u"response")) {
                response.href = PathOf(base, href);
            } else if (parent(davNs, u"current-user-principal")) {
                props.principal = UrlOf(base, href).toString();
            } else if (parent(cardNs, u"addressbook-home-set") && props.home.isEmpty()) {
                props.home = UrlOf(base, href).toString();
            }
            continue;
        }
        if (is(reader, davNs, u"status")) {
            const int code = StatusCode(reader.readElementText());
            if (parent(davNs, u"propstat")) {
                propstatStatus = code;
            } else if (parent(davNs, u"response")) {
                response.status = code;
            }
            continue;
        }
        if (is(reader, davNs, u"getetag")) {
            props.etag = reader.readElementText().trimmed().toUtf8();
            continue;
        }
        if (is(reader, cardNs, u"address-data")) {
            props.data = reader.readElementText().toUtf8();
            continue;
        }
        if (is(reader, davNs, u"displayname")) {
            props.displayName = reader.readElementText().trimmed();
            continue;
        }
        if (is(reader, davNs, u"sync-token") && parent(davNs, u"multistatus")) {
            result.syncToken = reader.readElementText().trimmed().toUtf8();
            continue;
        }
        if (is(reader, davNs, u"response")) {
            response = {};
        } else if (is(reader, davNs, u"propstat")) {
            props = {};
            propstatStatus = 0;
        } else if (parent(davNs, u"resourcetype")) {
            props.collection |= is(reader, davNs, u"collection");
            props.addressBook |= is(reader, cardNs, u"addressbook");
        } else if (is(reader, davNs, u"sync-collection") && inside(davNs, u"supported-report-set")) {
            props.syncCollection = true;
        }
        open.push_back(key(reader.namespaceUri(), reader.name()));
    }
    result.ok = !reader.hasError();
    return result;
}

QByteArray PropfindBody(const QByteArray& props) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:prop>" +
           props + "</d:prop></d:propfind>";
}

const QByteArray discoveryProps = "<d:resourcetype/><d:current-user-principal/><c:addressbook-home-set/>"
                                  "<d:displayname/><d:supported-report-set/>";

QByteArray Escaped(const QByteArray& text) {
    return QString::fromUtf8(text).toHtmlEscaped().toUtf8();
}

// Group cards are left out of the changes (iCloud, for one, keeps its groups as cards).
bool IsGroup(const QByteArray& data) {
    static const QRegularExpression kind(QStringLiteral("^(?:[A-Za-z0-9-]+\\.)?(?:X-ADDRESSBOOKSERVER-KIND|"
                                                        "KIND)(?:;[^:\\r\\n]*)?:[ \\t]*group[ \\t]*\\r?$"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::MultilineOption);
    return kind.match(QString::fromUtf8(data)).hasMatch();
}

QByteArray Fingerprint(const QSslCertificate& certificate) {
    return certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper();
}

QByteArray Normalized(const QByteArray& fingerprint) {
    QByteArray hex;
    for (const char c : fingerprint) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return hex;
}

// Seconds, or an HTTP date; -1 when there is none.
int RetryAfter(const QByteArray& value) {
    bool number = false;
    const int seconds = value.trimmed().toInt(&number);
    if (number) {
        return std::max(seconds, 0);
    }
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(value.trimmed()), Qt::RFC2822Date);
    if (!when.isValid()) {
        return -1;
    }
    return static_cast<int>(std::max<qint64>(QDateTime::currentDateTimeUtc().secsTo(when), 0));
}

// The authentication schemes a 401 asks for ("Digest, Basic"), from its WWW-Authenticate.
QString Schemes(const QByteArray& challenge) {
    static const QRegularExpression scheme(
        QStringLiteral("(?:^|,)\\s*([A-Za-z][A-Za-z0-9!#$%&'*+.^_`|~-]*)(?=\\s|$)"));
    static const QRegularExpression algorithm(QStringLiteral("algorithm\\s*=\\s*\"?([^\",\\s]+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    const QString text = QString::fromLatin1(challenge);
    for (const auto& m : scheme.globalMatch(text)) {
        names << m.captured(1);
    }
    const auto a = algorithm.match(text);
    if (a.hasMatch()) {
        names << QStringLiteral("algorithm=") + a.captured(1);
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

struct CardDavSource::Reply {
    int status = 0;
    bool failed = false; // no usable answer: refused, cut or unreachable
    QString error;       // for the user, when failed
    QByteArray body;
    QByteArray retryAfter;
    QUrl url;              // after the redirects
    bool answered = false; // the server's challenge was answered with the password
};

// Every card listed (a full listing) or every card changed since the token.
struct CardDavSource::Listing {
    std::vector<std::pair<QString, QByteArray>> items; // href and ETag
    std::vector<QString> removed;
    bool full = false;
};

CardDavSource::CardDavSource(CardDavAccount account_)
    : account(std::move(account_)), network(std::make_unique<QNetworkAccessManager>()),
      wait([](int seconds) { QThread::sleep(static_cast<unsigned long>(seconds)); }) {
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const ServerAddress address = ParseServerAddress(account.server);
    named = address.url;
    namedError = address.error;
    // A remembered address book elsewhere than the password may go is not used: discovery again.
    if (!account.addressBookUrl.isEmpty() && !Allowed(account.addressBookUrl)) {
        account.addressBookUrl.clear();
    }
}

CardDavSource::~CardDavSource() = default;

void CardDavSource::SetWait(std::function<void(int seconds)> wait_) {
    wait = std::move(wait_);
}

bool CardDavSource::Allowed(const QUrl& url) const {
    return named.isValid() && CredentialsMayGo(named, url);
}

QString CardDavSource::Refusal(const QUrl& url) const {
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo);
    if (!namedError.isEmpty()) {
        return namedError;
    }
    if (url.scheme() == u"http" && !IsLoopback(url.host())) {
        return QStringLiteral(
                   "暗号化されていない接続（%1）は使えません。https で始まるアドレスを入力して下さい。")
            .arg(shown);
    }
    return QStringLiteral(
               "サーバー（%1）とは別の場所（%2）にパスワードを送ることになるため、接続をやめました。")
        .arg(named.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemovePath), shown);
}

CardDavSource::Reply CardDavSource::Send(const QByteArray& method, const QUrl& url, const QByteArray& body,
                                         const char* depth, bool followRedirects) {
    Reply reply;
    reply.url = url;
    int retries = 0;
    int waited = 0;
    std::set<QString> visited;
    for (;;) {
        // Refused before any connection.
        if (!Allowed(reply.url)) {
            reply.failed = true;
            reply.error = Refusal(reply.url);
            return reply;
        }
        visited.insert(reply.url.toString(QUrl::FullyEncoded));
        QNetworkRequest request(reply.url);
        request.setTransferTimeout(timeoutMs);
        if (depth) {
            request.setRawHeader("Depth", depth);
        }
        if (!body.isEmpty()) {
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QByteArray("application/xml; charset=utf-8"));
        }
        QNetworkReply* answer = network->sendCustomRequest(request, method, body);
        ++requests;
        // The password only once the server asks for it, in the way it asks (Basic, Digest), and once
        // per request. Qt then sends it with the connection's later requests, and answers a new
        // connection's challenge of the same server from its cache: asked after that, the
        // authenticator holds the user already and the password was refused.
        reply.answered = false;
        QObject::connect(network.get(), &QNetworkAccessManager::authenticationRequired, answer,
                         [&, answer](QNetworkReply* asking, QAuthenticator* authenticator) {
                             if (asking != answer || !Allowed(asking->url())) {
                                 return;
                             }
                             const bool again = reply.answered || !authenticator->user().isEmpty();
                             reply.answered = true;
                             if (!again) {
                                 authenticator->setUser(account.user);
                                 authenticator->setPassword(account.password);
                             }
                         });
        QString refusal;
        QObject::connect(answer, &QNetworkReply::sslErrors, answer, [&](const QList<QSslError>& errors) {
            const QSslCertificate peer = answer->sslConfiguration().peerCertificate();
            const bool samePeer = std::all_of(errors.begin(), errors.end(),
                                              [&](const QSslError& e) { return e.certificate() == peer; });
            const QByteArray fingerprint = Fingerprint(peer);
            if (!peer.isNull() && samePeer && !account.acceptedFingerprint.isEmpty() &&
                Normalized(account.acceptedFingerprint) == Normalized(fingerprint)) {
                answer->ignoreSslErrors(errors);
                return;
            }
            refusedFingerprint = fingerprint;
            refusal =
                QStringLiteral(
                    "サーバー（%1）の証明書はこのコンピューターが信頼していないため、接続をやめました"
                    "（%2）。\n証明書の指紋（SHA-256）: %3")
                    .arg(reply.url.host(), errors.value(0).errorString(), QString::fromLatin1(fingerprint));
        });
        if (!answer->isFinished()) {
            QEventLoop loop;
            QObject::connect(answer, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
            answer, [](QNetworkReply* r) { r->deleteLater(); });
        reply.status = answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        passwordRefused = passwordRefused || (reply.status == 401 && reply.answered);
        signedIn = signedIn || (reply.status >= 200 && reply.status < 300);
        reply.body = answer->readAll();
        reply.retryAfter = answer->rawHeader("Retry-After");
        const auto error = answer->error();
        if (!refusal.isEmpty()) {
            reply.failed = true;
            reply.error = refusal;
            return reply;
        }
        if (reply.status == 401 && !reply.answered) {
            const QByteArray challenge = answer->rawHeader("WWW-Authenticate");
            reply.failed = true;
            reply.error =
                challenge.isEmpty()
                    ? QStringLiteral("サーバー（%1）がログインの方法を示さずにログインを求めました（401）。")
                          .arg(reply.url.host())
                    : QStringLiteral("サーバー（%1）が求めるログインの方式（%2）には、このプログラムは"
                                     "応えられません。")
                          .arg(reply.url.host(), Schemes(challenge));
            return reply;
        }
        // Errors of the connection itself (1-99), of a proxy (101-199) and of the protocol (301-399);
        // an HTTP status is left to the caller.
        if ((error > 0 && error < 200) || (error > 300 && error < 400)) {
            reply.failed = true;
            // Nothing here cancels a request but the transfer timeout.
            reply.error =
                error == QNetworkReply::OperationCanceledError
                    ? QStringLiteral("サーバー（%1）が %2 秒のあいだ応えなかったため、接続をやめました。")
                          .arg(reply.url.host())
                          .arg(timeoutMs / 1000)
                : reply.status != 0 || error == QNetworkReply::RemoteHostClosedError
                    ? QStringLiteral("サーバーとの接続が途中で切れました（%1）。").arg(answer->errorString())
                    : QStringLiteral("サーバー（%1）に接続できませんでした（%2）。")
                          .arg(reply.url.host(), answer->errorString());
            return reply;
        }
        if ((reply.status == 503 || reply.status == 429) && !reply.retryAfter.isEmpty()) {
            const int seconds = RetryAfter(reply.retryAfter);
            if (seconds >= 0 && retries < maxRetries && waited + seconds <= maxWaitSeconds) {
                ++retries;
                waited += seconds;
                wait(seconds);
                continue;
            }
        }
        const bool redirect = reply.status == 301 || reply.status == 302 || reply.status == 303 ||
                              reply.status == 307 || reply.status == 308;
        if (redirect && followRedirects) {
            const QUrl next = reply.url.resolved(QUrl(QString::fromUtf8(answer->rawHeader("Location"))));
            const QString shown = next.toDisplayString(QUrl::RemoveUserInfo);
            reply.failed = true;
            if (!next.userInfo().isEmpty()) {
                reply.error =
                    QStringLiteral("サーバーがユーザー名かパスワードを含むアドレス（%1）へ転送しよう"
                                   "としたため、接続をやめました。")
                        .arg(shown);
                return reply;
            }
            const bool loop = visited.contains(next.toString(QUrl::FullyEncoded));
            if (loop || int(visited.size()) > maxRedirects) {
                reply.error =
                    (loop ? QStringLiteral(
                                "サーバーの転送が堂々巡りになっているため（%1）、接続をやめました。")
                          : QStringLiteral("サーバーの転送が多すぎるため（%1）、接続をやめました。"))
                        .arg(shown);
                return reply;
            }
            if (!Allowed(next)) {
                reply.error =
                    QStringLiteral("サーバーが別の場所（%1）へ転送しようとしたため、接続をやめました。")
                        .arg(shown);
                return reply;
            }
            reply.failed = false;
            reply.url = next;
            continue;
        }
        return reply;
    }
}

QString CardDavSource::Failure(const Reply& reply, const QString& what) const {
    if (reply.failed) {
        return reply.error;
    }
    switch (reply.status) {
    case 401:
        return QStringLiteral(
                   "サーバーにログインできませんでした。ユーザー名（%1）とパスワードを確かめて下さい。")
            .arg(account.user);
    case 403:
        return QStringLiteral("サーバーが%1を許しませんでした（403）。").arg(what);
    case 404:
        return QStringLiteral("サーバーに%1が見つかりませんでした（404）。").arg(what);
    case 429:
    case 503:
        return QStringLiteral("サーバーが混み合っています（%1）。しばらくしてからもう一度同期して下さい。")
            .arg(reply.status);
    case 507:
        return truncatedListing;
    default:
        return QStringLiteral("%1の途中でサーバーがエラー（%2）を返しました。").arg(what).arg(reply.status);
    }
}

bool CardDavSource::FindBook(const QUrl& home, DiscoveryResult& result) {
    const Reply reply = Send("PROPFIND", home, PropfindBody(discoveryProps), "1", true);
    const MultiStatus listing = ParseMultiStatus(reply.body, reply.url);
    if (reply.failed || reply.status != 207 || !listing.ok) {
        result.error =
            reply.status == 207 ? truncatedReply : Failure(reply, QStringLiteral("アドレス帳の一覧"));
        return false;
    }
    for (const DavResponse& r : listing.responses) {
        if (r.addressBook) {
            QUrl url = reply.url;
            url.setPath(r.href.endsWith(u'/') ? r.href : r.href + u'/');
            result.books.push_back(
                {url, r.displayName.isEmpty() ? WithoutSlash(r.href).section(u'/', -1) : r.displayName,
                 r.syncCollection});
        }
    }
    return true;
}

DiscoveryResult CardDavSource::Discover() {
    DiscoveryResult result;
    const int before = requests;
    if (!namedError.isEmpty()) {
        result.error = namedError;
        return result;
    }
    const QUrl& start = named;
    std::vector<QUrl> tries;
    const QUrl wellKnown = start.resolved(QUrl(QStringLiteral("/.well-known/carddav")));
    if (start.path().isEmpty() || start.path() == u"/") {
        tries = {wellKnown, start.resolved(QUrl(QStringLiteral("/")))};
    } else {
        tries = {start, wellKnown};
    }
    QString lastError =
        QStringLiteral("サーバー（%1）にアドレス帳が見つかりませんでした。").arg(account.server);
    bool found = false;
    for (const QUrl& url : tries) {
        const Reply reply = Send("PROPFIND", url, PropfindBody(discoveryProps), "0", true);
        if (reply.failed || reply.status == 401 || reply.status == 429 || reply.status == 503) {
            result.error = Failure(reply, QString());
            result.requests = requests - before;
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
            const Reply p =
                Send("PROPFIND", QUrl(r.principal), PropfindBody("<c:addressbook-home-set/>"), "0", true);
            const MultiStatus ps = ParseMultiStatus(p.body, p.url);
            if (p.failed || p.status != 207 || !ps.ok || ps.responses.empty()) {
                lastError = Failure(p, QStringLiteral("利用者の情報"));
                if (p.failed) {
                    break;
                }
                continue;
            }
            home = ps.responses.front().home;
        }
        if (home.isEmpty()) {
            continue;
        }
        if (!FindBook(QUrl(home), result)) {
            result.requests = requests - before;
            return result;
        }
        found = true;
        break;
    }
    result.requests = requests - before;
    if (!found || result.books.empty()) {
        result.error = lastError;
        return result;
    }
    std::vector<const AddressBookInfo*> chosen;
    for (const AddressBookInfo& book : result.books) {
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
        return result;
    }
    result.ok = true;
    result.addressBookUrl = chosen.front()->url;
    account.addressBookUrl = result.addressBookUrl;
    bookSyncCollection = chosen.front()->syncCollection;
    bookSyncKnown = true;
    return result;
}

bool CardDavSource::ListBySync(const QByteArray& token, Listing& listing, RemoteChanges& changes) {
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                            "<d:sync-collection xmlns:d=\"DAV:\"><d:sync-token>" +
                            Escaped(token) +
                            "</d:sync-token><d:sync-level>1</d:sync-level>"
                            "<d:prop><d:getetag/></d:prop></d:sync-collection>";
    const Reply reply = Send("REPORT", account.addressBookUrl, body, "0", true);
    if ((reply.status == 403 || reply.status == 409) && !token.isEmpty() &&
        reply.body.contains("valid-sync-token")) {
        // The server no longer knows the token: everything, as on a first sync.
        return ListBySync({}, listing, changes);
    }
    const MultiStatus status = ParseMultiStatus(reply.body, reply.url);
    if (reply.failed || reply.status != 207) {
        changes.error = Failure(reply, QStringLiteral("変更の一覧"));
        return false;
    }
    if (!status.ok) {
        changes.error = truncatedReply;
        return false;
    }
    listing.full = token.isEmpty();
    const QString book = account.addressBookUrl.path(QUrl::FullyDecoded);
    for (const DavResponse& r : status.responses) {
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
    changes.syncToken = status.syncToken;
    return true;
}

bool CardDavSource::ListByEtags(Listing& listing, RemoteChanges& changes) {
    const Reply reply =
        Send("PROPFIND", account.addressBookUrl, PropfindBody("<d:resourcetype/><d:getetag/>"), "1", true);
    const MultiStatus status = ParseMultiStatus(reply.body, reply.url);
    if (reply.failed || reply.status != 207) {
        changes.error = Failure(reply, QStringLiteral("カードの一覧"));
        return false;
    }
    if (!status.ok) {
        changes.error = truncatedReply;
        return false;
    }
    listing.full = true;
    const QString book = account.addressBookUrl.path(QUrl::FullyDecoded);
    for (const DavResponse& r : status.responses) {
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

bool CardDavSource::Fetch(const std::vector<QString>& hrefs, RemoteChanges& changes,
                          std::vector<QString>& gone) {
    for (size_t first = 0; first < hrefs.size(); first += maxMultiget) {
        const size_t end = std::min(hrefs.size(), first + maxMultiget);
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
        const Reply reply = Send("REPORT", account.addressBookUrl, body, "1", true);
        const MultiStatus status = ParseMultiStatus(reply.body, reply.url);
        if (reply.failed || reply.status != 207) {
            changes.error = Failure(reply, QStringLiteral("カードの読み込み"));
            return false;
        }
        for (const DavResponse& r : status.responses) {
            if (asked.erase(r.href) == 0) {
                continue;
            }
            if (r.status == 404) {
                gone.push_back(r.href);
            } else if (IsGroup(r.data)) {
                // Left out of the cards, but handed back so that the caller counts it as known.
                changes.groups[r.href] = r.etag;
            } else if (!r.data.isEmpty()) {
                changes.cards.push_back({r.href, r.etag, r.data});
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
    }
    return true;
}

RemoteChanges CardDavSource::Changes(const QByteArray& syncToken,
                                     const std::map<QString, QByteArray>& known) {
    RemoteChanges changes;
    requests = 0;
    refusedFingerprint.clear();
    auto done = [&](bool complete) {
        changes.complete = complete;
        changes.requests = requests;
        if (!complete) {
            changes.cards.clear();
            changes.removed.clear();
            changes.groups.clear();
            changes.syncToken.clear();
            changes.fullListing = false;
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
        const Reply reply =
            Send("PROPFIND", account.addressBookUrl, PropfindBody("<d:supported-report-set/>"), "0", true);
        const MultiStatus status = ParseMultiStatus(reply.body, reply.url);
        if (reply.failed || reply.status != 207 || !status.ok) {
            changes.error = Failure(reply, QStringLiteral("アドレス帳の読み込み"));
            return done(false);
        }
        bookSyncCollection = std::any_of(status.responses.begin(), status.responses.end(),
                                         [](const DavResponse& r) { return r.syncCollection; });
        bookSyncKnown = true;
    }
    Listing listing;
    const bool bySync = !syncToken.isEmpty() || bookSyncCollection;
    if (!(bySync ? ListBySync(syncToken, listing, changes) : ListByEtags(listing, changes))) {
        return done(false);
    }
    std::vector<QString> wanted;
    std::set<QString> listed;
    for (const auto& [href, etag] : listing.items) {
        listed.insert(href);
        const auto it = known.find(href);
        // A card without an ETag cannot be compared: it is fetched.
        if (etag.isEmpty() || it == known.end() || it->second != etag) {
            wanted.push_back(href);
        }
    }
    std::vector<QString> gone;
    if (!Fetch(wanted, changes, gone)) {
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
