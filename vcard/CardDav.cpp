/*
 * Reads the changes of one CardDAV address book since the last sync. Changes is the main path: it
 * finds the address book if none is remembered, lists its cards by sync token or by ETags, picks
 * those that differ from the known ones and has Fetch load them in batches. All requests go
 * through Send, which checks the address before each connection and enforces the limits on
 * redirects, waiting, size and time. ParseMultiStatus turns the XML answers into plain structs for
 * the other steps. Calls block until the answer is there, and the deadline and the request count
 * run across them.
 */
#include "vcard/CardDav.h"

#include "vcard/ServerAddress.h"
#include "vcard/SyncState.h"

#include <QAuthenticator>
#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslError>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>
#include <algorithm>
#include <limits>
#include <set>

namespace {

// Elements are compared by namespace and local name, so the prefixes a server chooses do not
// matter.
constexpr auto davNs = u"DAV:";
constexpr auto cardNs = u"urn:ietf:params:xml:ns:carddav";
// A server that keeps asking to wait is given up after this many tries or this many seconds.
constexpr int maxRetries = 3;
// The sum of all waits within one Send, not the length of a single one: after 30 and 30 seconds a
// further wait of 1 second is refused.
constexpr int maxWaitSeconds = 60;
// Send compares this with the addresses already visited, the first one included, so five redirects
// are followed and the sixth is refused.
constexpr int maxRedirects = 5;
// Used for a 507 as the status of the whole answer as well as for a 507 inside a listing.
const QString truncatedListing = QStringLiteral("サーバーが一覧を途中までしか返しませんでした（507）。");
const QString truncatedReply = QStringLiteral("サーバーの返事が途中で終わっていました。");
const QString tooDeepReply = QStringLiteral("サーバーの返事の入れ子が深すぎるため、読みませんでした。");
// Qt keeps no more than this of an answer before it is read here.
constexpr qint64 readChunk = 1024 * 1024;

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

// With tooDeep set, ok stays false, so checking ok is enough to reject the answer; tooDeep only
// picks the message.
struct MultiStatus {
    bool ok = false; // well-formed and complete
    bool tooDeep = false;
    std::vector<DavResponse> responses;
    QByteArray syncToken;
};

// Gives 404 for "HTTP/1.1 404 Not Found", and 0 when the second word is missing or is not a
// number.
int StatusCode(const QString& line) {
    // "HTTP/1.1 404 Not Found"
    const QStringList parts = line.simplified().split(u' ');
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

// An href may be a whole URL, an absolute path or a relative one; resolving against the address
// that answered covers all three.
QUrl UrlOf(const QUrl& base, const QString& href) {
    return base.resolved(QUrl(href.trimmed(), QUrl::TolerantMode));
}

// The decoded path is the form in which cards are named and compared here, so "/book/a%20b.vcf"
// and "/book/a b.vcf" are the same card. The host is dropped.
QString PathOf(const QUrl& base, const QString& href) {
    return UrlOf(base, href).path(QUrl::FullyDecoded);
}

QString WithoutSlash(QString path) {
    while (path.endsWith(u'/')) {
        path.chop(1);
    }
    return path;
}

// Servers name a collection with or without the slash at the end; both forms have to match.
bool SamePath(const QString& a, const QString& b) {
    return WithoutSlash(a) == WithoutSlash(b);
}

// Reads the answer in one pass. Properties gather in props and move to response when their
// propstat closes, and a response moves to the result when it closes. base is the address after
// redirects, against which hrefs are resolved.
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
    // True at whatever depth the element is open, whereas parent below looks only at the innermost
    // open element.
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
                // The status may come after the properties, so they are judged only when the
                // propstat closes. A 404 propstat lists properties the server does not have, and
                // one without a status leaves 0; both are dropped.
                if (propstatStatus >= 200 && propstatStatus < 300) {
                    response.collection |= props.collection;
                    response.addressBook |= props.addressBook;
                    response.syncCollection |= props.syncCollection;
                    for (auto [to, from] :
                         {std::pair{&response.etag, &props.etag}, std::pair{&response.data, &props.data}}) {
                        // Only values with text are taken over, so a second successful propstat
                        // does not wipe what the first one brought.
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
            // Matches the push at the end of the loop. Elements read with readElementText do not
            // come by here, because that call consumes their end tag; this is why their branches
            // continue without pushing.
            if (!open.empty()) {
                open.pop_back();
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        // Bounds the list of open elements, which inside searches from its start. Parsing stops at
        // once, with ok still false.
        if (open.size() >= size_t(CardDavSource::mostDepth)) {
            result.tooDeep = true;
            return result;
        }
        // What an href means depends on its parent: the card or collection itself, the user's
        // principal, or the home of the address books, of which the first is kept. An href
        // elsewhere is read and dropped.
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
            // A status directly in the response is about the resource as a whole, such as the 404
            // of a removed card. It must not be mixed up with the status of a propstat.
            if (parent(davNs, u"propstat")) {
                propstatStatus = code;
            } else if (parent(davNs, u"response")) {
                response.status = code;
            }
            continue;
        }
        if (is(reader, davNs, u"getetag")) {
            // The quotes stay part of the ETag; it is only compared as bytes.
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
        // Only the token of the whole answer counts, not a property of the same name within a
        // response.
        if (is(reader, davNs, u"sync-token") && parent(davNs, u"multistatus")) {
            result.syncToken = reader.readElementText().trimmed().toUtf8();
            continue;
        }
        // Starting afresh here keeps the values of one card from showing up in the next.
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
    // A document that breaks off is a reader error too, so a half-received list does not pass for
    // a complete one. The responses read up to that point stay in the result.
    result.ok = !reader.hasError();
    return result;
}

// props goes in as it stands, so its elements must use the prefixes d and c declared here.
QByteArray PropfindBody(const QByteArray& props) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:prop>" +
           props + "</d:prop></d:propfind>";
}

// Asks for everything discovery may need at once, so the same body serves for the entry address
// and for the home's listing.
const QByteArray discoveryProps = "<d:resourcetype/><d:current-user-principal/><c:addressbook-home-set/>"
                                  "<d:displayname/><d:supported-report-set/>";

// For text placed inside an XML element: a token that contains & or < must not break the request.
QByteArray Escaped(const QByteArray& text) {
    return QString::fromUtf8(text).toHtmlEscaped().toUtf8();
}

// Group cards are left out of the changes (iCloud, for one, keeps its groups as cards).
bool IsGroup(const QByteArray& data) {
    // The expression is tried on each line of the card and allows a group prefix and parameters:
    // "item1.X-ADDRESSBOOKSERVER-KIND:group" matches, "KIND:groups" does not. The optional \r is
    // needed because $ stops only before the \n.
    static const QRegularExpression kind(QStringLiteral("^(?:[A-Za-z0-9-]+\\.)?(?:X-ADDRESSBOOKSERVER-KIND|"
                                                        "KIND)(?:;[^:\\r\\n]*)?:[ \\t]*group[ \\t]*\\r?$"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::MultilineOption);
    return kind.match(QString::fromUtf8(data)).hasMatch();
}

QByteArray Fingerprint(const QSslCertificate& certificate) {
    return certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper();
}

// Leaves only the hex digits, in capitals, so that "ab:cd", "AB CD" and "ABCD" compare equal. A
// text without hex digits becomes empty.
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
    // "120" gives 120 and "-5" gives 0. A text that is not a number is tried as a date next, and a
    // date already past gives 0 as well.
    if (number) {
        return std::max(seconds, 0);
    }
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(value.trimmed()), Qt::RFC2822Date);
    if (!when.isValid()) {
        return -1;
    }
    return static_cast<int>(std::max<qint64>(QDateTime::currentDateTimeUtc().secsTo(when), 0));
}

// Why Receive gave up an answer; Send chooses its message by it.
enum class Cut { None, TooLarge, TooSlow, Deadline };

// Waits for the answer to finish, reading it as it comes so that Qt holds no more than
// readChunk of it: given up past limit bytes, when a window of rateWindowMs after its first
// byte brings fewer than rateBytes, or at the deadline.
Cut Receive(QNetworkReply* answer, QByteArray& body, qsizetype limit, qint64 rateBytes, int rateWindowMs,
            const QDeadlineTimer& deadline) {
    Cut cut = Cut::None;
    QTimer rate;
    QTimer end;
    qsizetype windowStart = 0;
    // The first reason stands. cut is set before the abort, because aborting can raise signals
    // that lead back into take, which must then do nothing. The abort also finishes the answer and
    // so ends the event loop below.
    const auto give = [&](Cut why) {
        if (cut == Cut::None) {
            cut = why;
            answer->abort();
        }
    };
    const auto take = [&] {
        while (cut == Cut::None && answer->bytesAvailable() > 0) {
            const QByteArray chunk = answer->read(readChunk);
            // Compared with the room that is left, so the sum cannot overflow. With a limit of 10
            // and 8 bytes held, a chunk of 2 is kept and one of 3 gives the answer up.
            if (chunk.size() > limit - body.size()) {
                give(Cut::TooLarge);
                return;
            }
            body += chunk;
        }
        // The rate is measured from the first byte on. The time before it, while the server may
        // still be working out its answer, is bounded by the transfer timeout and the deadline
        // instead.
        if (!rate.isActive() && !body.isEmpty() && cut == Cut::None && !answer->isFinished()) {
            windowStart = 0;
            rate.start(rateWindowMs);
        }
    };
    QObject::connect(&rate, &QTimer::timeout, [&] {
        // With 1000 bytes asked for and a window that began at byte 5000, a body of 5800 bytes has
        // gained only 800 and is given up. Otherwise the next window starts where this one ended.
        if (body.size() - windowStart < rateBytes) {
            give(Cut::TooSlow);
        }
        windowStart = body.size();
    });
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, [&] { give(Cut::Deadline); });
    if (!deadline.isForever()) {
        // The timer takes an int, so a very long time left is capped; a deadline already past
        // gives 0 and fires as soon as the loop runs.
        end.start(int(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max())));
    }
    QObject::connect(answer, &QIODevice::readyRead, &rate, take);
    // An answer that is finished already will not signal it again, and the loop would wait for
    // nothing.
    if (!answer->isFinished()) {
        QEventLoop loop;
        QObject::connect(answer, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Fetches what arrived together with the end of the answer. The size limit holds here too, so
    // cut can still change at this point.
    take();
    // take refers to local variables of this function, so it must not be called once they are
    // gone.
    QObject::disconnect(answer, &QIODevice::readyRead, &rate, nullptr);
    return cut;
}

// Rounds down to whole units: 1536 bytes are shown as 1 KB.
QString Size(qsizetype bytes) {
    return bytes >= 1024 * 1024 ? QStringLiteral("%1 MB").arg(bytes / (1024 * 1024))
                                : QStringLiteral("%1 KB").arg(bytes / 1024);
}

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

// The last part of the path, for messages and for books without a display name: "/book/a.vcf"
// gives "a.vcf".
QString CardName(const QString& href) {
    return WithoutSlash(href).section(u'/', -1);
}

// The authentication schemes a 401 asks for ("Digest, Basic"), from its WWW-Authenticate.
QString Schemes(const QByteArray& challenge) {
    // A scheme is a word at the start or after a comma that is followed by a space or the end. In
    // 'Basic realm="x", Digest nonce="y"' this finds Basic and Digest, but not nonce, which is
    // followed by an equals sign.
    static const QRegularExpression scheme(
        QStringLiteral("(?:^|,)\\s*([A-Za-z][A-Za-z0-9!#$%&'*+.^_`|~-]*)(?=\\s|$)"));
    static const QRegularExpression algorithm(QStringLiteral("algorithm\\s*=\\s*\"?([^\",\\s]+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    const QString text = QString::fromLatin1(challenge);
    for (const auto& m : scheme.globalMatch(text)) {
        names << m.captured(1);
    }
    // The algorithm is named as well, since a known scheme can fail on an algorithm that is not
    // supported. Only the first one is shown.
    const auto a = algorithm.match(text);
    if (a.hasMatch()) {
        names << QStringLiteral("algorithm=") + a.captured(1);
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

// An HTTP error such as 404 does not set failed: it is left in status for the caller to judge.
// When failed is set, error holds the finished message.
struct CardDavSource::Reply {
    int status = 0;
    bool failed = false; // no usable answer: refused, cut or unreachable
    QString error;       // for the user, when failed
    QByteArray body;
    QByteArray retryAfter;
    QUrl url;              // after the redirects
    bool tooLarge = false; // given up past the answer limit
    bool answered = false; // the server's challenge was answered with the password
};

// Every card listed (a full listing) or every card changed since the token.
struct CardDavSource::Listing {
    // Cards without a usable ETag are in here too, with an empty one.
    std::vector<std::pair<QString, QByteArray>> items; // href and ETag
    std::vector<QString> removed;
    bool full = false;
};

CardDavSource::CardDavSource(CardDavAccount account_)
    : account(std::move(account_)), network(std::make_unique<QNetworkAccessManager>()),
      wait([](int seconds) { QThread::sleep(static_cast<unsigned long>(seconds)); }) {
    // Qt must not follow redirects by itself, since Send checks each new address before it
    // connects there.
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const ServerAddress address = ParseServerAddress(account.server);
    // Has to be set before the check below, because Allowed measures addresses against it.
    named = address.url;
    namedError = address.error;
    // A remembered address book elsewhere than the password may go is not used: discovery again.
    if (!account.addressBookUrl.isEmpty() && !Allowed(account.addressBookUrl)) {
        account.addressBookUrl.clear();
    }
}

CardDavSource::~CardDavSource() = default;

// Replaces the default wait, which puts the calling thread to sleep. Send calls it with the
// seconds a busy server asked for.
void CardDavSource::SetWait(std::function<void(int seconds)> wait_) {
    wait = std::move(wait_);
}

// The time runs from this call and covers all requests that follow together, not each one. The
// seconds are kept only for the message.
void CardDavSource::SetDeadline(int seconds) {
    deadlineSeconds = seconds;
    deadline.setRemainingTime(qint64(seconds) * 1000);
}

// While the account's address could not be read, this refuses every address, so Send makes no
// connection at all.
bool CardDavSource::Allowed(const QUrl& url) const {
    return named.isValid() && CredentialsMayGo(named, url);
}

// Explains what Allowed refused, in order: an unusable account address, a connection without
// encryption to another computer, then a place other than the named server. User names and
// passwords are taken out of the addresses shown.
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

// Each pass of the loop is one HTTP request. The loop goes round again after a wait the server
// asked for or after a redirect, with the same method and body; otherwise it returns. Retries,
// waiting time and visited addresses count across the passes.
CardDavSource::Reply CardDavSource::Send(const QByteArray& method, const QUrl& url, const QByteArray& body,
                                         const char* depth, bool followRedirects) {
    Reply reply;
    reply.url = url;
    int retries = 0;
    int waited = 0;
    const QString late =
        QStringLiteral("同期が制限時間（%1 秒）を超えたため、接続をやめました。").arg(deadlineSeconds);
    std::set<QString> visited;
    for (;;) {
        // Checked before each pass, so neither a retry nor a redirect starts after the time is up.
        if (deadline.hasExpired()) {
            reply.failed = true;
            reply.error = late;
            return reply;
        }
        // Refused before any connection.
        if (!Allowed(reply.url)) {
            reply.failed = true;
            reply.error = Refusal(reply.url);
            return reply;
        }
        visited.insert(reply.url.toString(QUrl::FullyEncoded));
        QNetworkRequest request(reply.url);
        // Ends a request during which no data moves for this long; a steady trickle is left to the
        // rate check in Receive.
        request.setTransferTimeout(timeoutMs);
        if (depth) {
            request.setRawHeader("Depth", depth);
        }
        if (!body.isEmpty()) {
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QByteArray("application/xml; charset=utf-8"));
        }
        QNetworkReply* answer = network->sendCustomRequest(request, method, body);
        // With a full buffer Qt stops reading from the network until Receive has taken something
        // out, so memory stays bounded even for a fast server.
        answer->setReadBufferSize(readChunk);
        // Counts each pass, so retries and redirects are included.
        ++requests;
        // The password only once the server asks for it, in the way it asks (Basic, Digest), and once
        // per request. Qt then sends it with the connection's later requests, and answers a new
        // connection's challenge of the same server from its cache: asked after that, the
        // authenticator holds the user already and the password was refused.
        reply.answered = false;
        QObject::connect(network.get(), &QNetworkAccessManager::authenticationRequired, answer,
                         [&, answer](QNetworkReply* asking, QAuthenticator* authenticator) {
                             // The signal belongs to the network manager, not to one answer, so
                             // questions about other answers are ignored. The address is checked
                             // once more before the password is handed over.
                             if (asking != answer || !Allowed(asking->url())) {
                                 return;
                             }
                             // When the user name is already set, the password has been tried.
                             // Leaving the authenticator unchanged makes Qt give up with the 401,
                             // and answered marks this as a refused password rather than an
                             // unknown login method.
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
            // The accepted fingerprint covers the server's own certificate only. If one of the
            // errors concerns another certificate of the chain, the connection is refused even
            // when the fingerprint matches.
            const bool samePeer = std::all_of(errors.begin(), errors.end(),
                                              [&](const QSslError& e) { return e.certificate() == peer; });
            const QByteArray fingerprint = Fingerprint(peer);
            if (!peer.isNull() && samePeer && !account.acceptedFingerprint.isEmpty() &&
                Normalized(account.acceptedFingerprint) == Normalized(fingerprint)) {
                // Only the errors just looked at are ignored, not errors in general.
                answer->ignoreSslErrors(errors);
                return;
            }
            // Kept beyond this request, so that the caller can show the user which certificate was
            // refused.
            refusedFingerprint = fingerprint;
            refusal =
                QStringLiteral(
                    "サーバー（%1）の証明書はこのコンピューターが信頼していないため、接続をやめました"
                    "（%2）。\n証明書の指紋（SHA-256）: %3")
                    .arg(reply.url.host(), errors.value(0).errorString(), QString::fromLatin1(fingerprint));
        });
        // A redirect or a busy answer may have left its own body from the pass before.
        reply.body.clear();
        const Cut cut = Receive(answer, reply.body, answerLimit, rateBytes, rateWindowMs, deadline);
        // Releases the answer on each way out of the pass, continue included. deleteLater is used
        // because Qt may still have work under way for it.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
            answer, [](QNetworkReply* r) { r->deleteLater(); });
        // 0 when no HTTP answer arrived.
        reply.status = answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Both flags stay set once they are true, so they speak about all requests so far and not
        // just the last.
        passwordRefused = passwordRefused || (reply.status == 401 && reply.answered);
        signedIn = signedIn || (reply.status >= 200 && reply.status < 300);
        reply.retryAfter = answer->rawHeader("Retry-After");
        const auto error = answer->error();
        // Looked at before the error code, because a refused certificate also ends as a connection
        // error, whose message would not show the fingerprint.
        if (!refusal.isEmpty()) {
            reply.failed = true;
            reply.error = refusal;
            return reply;
        }
        // Must come before the check of the error code: the abort in Receive leaves a cancelled
        // operation there, which would otherwise be reported as the transfer timeout.
        if (cut != Cut::None) {
            reply.failed = true;
            // Lets Fetch ask again for fewer cards instead of giving up.
            reply.tooLarge = cut == Cut::TooLarge;
            reply.body.clear();
            reply.error =
                cut == Cut::TooLarge
                    ? QStringLiteral(
                          "サーバーの返事が大きすぎる（%1 を超えた）ため、受け取るのをやめました。")
                          .arg(Size(answerLimit))
                : cut == Cut::TooSlow
                    ? QStringLiteral("サーバー（%1）の返事が遅すぎる（%2 秒に %3 バイトより少ない）ため、"
                                     "接続をやめました。")
                          .arg(reply.url.host())
                          .arg(rateWindowMs / 1000)
                          .arg(rateBytes)
                    : late;
            return reply;
        }
        // The server asked for a login, but Qt never asked for the password, so it has no scheme
        // in common with the server. The message names what the server offered.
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
            // If the wait is not possible, the busy answer itself goes back to the caller, and
            // Failure words it as a server that is busy.
            const int seconds = RetryAfter(reply.retryAfter);
            // The waits count against the deadline: one that would pass it is not waited.
            if (seconds >= 0 && retries < maxRetries && waited + seconds <= maxWaitSeconds &&
                (deadline.isForever() || qint64(seconds) * 1000 < deadline.remainingTime())) {
                ++retries;
                waited += seconds;
                wait(seconds);
                continue;
            }
        }
        const bool redirect = reply.status == 301 || reply.status == 302 || reply.status == 303 ||
                              reply.status == 307 || reply.status == 308;
        if (redirect && followRedirects) {
            // Location may be relative. If it is missing, the address stays the same and is caught
            // as a loop below.
            const QUrl next = reply.url.resolved(QUrl(QString::fromUtf8(answer->rawHeader("Location"))));
            const QString shown = next.toDisplayString(QUrl::RemoveUserInfo);
            // Set in advance for the refusals that follow, and taken back once the new address has
            // passed all of them.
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
            // The start of the loop would refuse this address too, but this message says that it
            // was the server that led there.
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

// The message for an answer the caller cannot use. what names the thing asked for and appears only
// with 403, 404 and statuses without a text of their own.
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
    // Depth 1 lists the home and what lies directly in it. Every address book found is added;
    // Discover chooses among them.
    const Reply reply = Send("PROPFIND", home, PropfindBody(discoveryProps), "1", true);
    const MultiStatus listing = ParseMultiStatus(reply.body, reply.url);
    if (reply.failed || reply.status != 207 || !listing.ok) {
        result.error = reply.status == 207 ? (listing.tooDeep ? tooDeepReply : truncatedReply)
                                           : Failure(reply, QStringLiteral("アドレス帳の一覧"));
        return false;
    }
    for (const DavResponse& r : listing.responses) {
        if (r.addressBook) {
            // Only the path is replaced, so the book stays on the host that answered, after
            // redirects. The slash at the end marks it as a collection.
            QUrl url = reply.url;
            url.setPath(r.href.endsWith(u'/') ? r.href : r.href + u'/');
            // A book without a display name is called by the last part of its path:
            // "/home/friends/" gives "friends".
            result.books.push_back(
                {url, r.displayName.isEmpty() ? WithoutSlash(r.href).section(u'/', -1) : r.displayName,
                 r.syncCollection});
        }
    }
    return true;
}

DiscoveryResult CardDavSource::Discover() {
    DiscoveryResult result;
    // The counter is not reset here, because Changes may be counting too; the difference is what
    // discovery used.
    const int before = requests;
    if (!namedError.isEmpty()) {
        result.error = namedError;
        return result;
    }
    const QUrl& start = named;
    std::vector<QUrl> tries;
    const QUrl wellKnown = start.resolved(QUrl(QStringLiteral("/.well-known/carddav")));
    // A bare host name is tried at the well-known address first. A given path may be the address
    // book itself, so it goes first and the well-known address is the fallback.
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
        // A refused login, a busy server or a broken connection ends the search instead of trying
        // the next address. The description is empty because none of these messages uses it.
        if (reply.failed || reply.status == 401 || reply.status == 429 || reply.status == 503) {
            result.error = Failure(reply, QString());
            result.requests = requests - before;
            return result;
        }
        const MultiStatus status = ParseMultiStatus(reply.body, reply.url);
        if (reply.status != 207 || !status.ok || status.responses.empty()) {
            continue;
        }
        // With depth 0 the answer is about the address asked for, so its first response is the one
        // that counts.
        const DavResponse& r = status.responses.front();
        if (r.addressBook) {
            result.books.push_back({reply.url, r.displayName, r.syncCollection});
            found = true;
            break;
        }
        QString home = r.home;
        // Some servers give the home directly, others only the principal, which must then be asked
        // for it.
        if (home.isEmpty() && !r.principal.isEmpty()) {
            const Reply p =
                Send("PROPFIND", QUrl(r.principal), PropfindBody("<c:addressbook-home-set/>"), "0", true);
            const MultiStatus ps = ParseMultiStatus(p.body, p.url);
            if (p.failed || p.status != 207 || !ps.ok || ps.responses.empty()) {
                lastError = Failure(p, QStringLiteral("利用者の情報"));
                // Without a usable connection the next address is not tried; after an HTTP error
                // it is.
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
        // FindBook has already put its message into the result.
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
    // Points into result.books, which must not grow from here on.
    std::vector<const AddressBookInfo*> chosen;
    for (const AddressBookInfo& book : result.books) {
        // The wanted name may be the display name or the last part of the path. Without a wanted
        // name all books match, so a single one is taken at once, while two or more lead to the
        // message that lists them.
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
    // Remembered so that the next Changes on this object goes straight to the book, without asking
    // again whether it offers the sync report.
    account.addressBookUrl = result.addressBookUrl;
    bookSyncCollection = chosen.front()->syncCollection;
    bookSyncKnown = true;
    return result;
}

// Lists by the sync-collection report. With a token the server names only what changed since; with
// an empty one it names all cards, and the listing counts as full.
bool CardDavSource::ListBySync(const QByteArray& token, Listing& listing, RemoteChanges& changes) {
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                            "<d:sync-collection xmlns:d=\"DAV:\"><d:sync-token>" +
                            Escaped(token) +
                            "</d:sync-token><d:sync-level>1</d:sync-level>"
                            "<d:prop><d:getetag/></d:prop></d:sync-collection>";
    const Reply reply = Send("REPORT", account.addressBookUrl, body, "0", true);
    if (!token.isEmpty() &&
        (((reply.status == 403 || reply.status == 409) && reply.body.contains("valid-sync-token")) ||
         (!reply.failed && TokenFailed(reply.status)))) {
        // The server no longer knows the token (or fails on it, as servers do once the address
        // book was made anew): everything, as on a first sync.
        return ListBySync({}, listing, changes);
    }
    const MultiStatus status = ParseMultiStatus(reply.body, reply.url);
    if (reply.failed || reply.status != 207) {
        changes.error = Failure(reply, QStringLiteral("変更の一覧"));
        return false;
    }
    if (!status.ok) {
        changes.error = status.tooDeep ? tooDeepReply : truncatedReply;
        return false;
    }
    listing.full = token.isEmpty();
    const QString book = account.addressBookUrl.path(QUrl::FullyDecoded);
    for (const DavResponse& r : status.responses) {
        // The entry for the address book itself is no card. A 507 on it means that the list was
        // cut off, and a partial list is refused.
        if (SamePath(r.href, book)) {
            if (r.status == 507) {
                changes.error = truncatedListing;
                return false;
            }
            continue;
        }
        // In this report a 404 on an entry means that the card was deleted since the token.
        if (r.status == 404) {
            listing.removed.push_back(r.href);
        } else if (!r.collection) {
            listing.items.emplace_back(r.href, r.etag);
        }
    }
    // A token longer than the state keeps is not taken: the next sync lists without one.
    changes.syncToken = status.syncToken.size() <= longestSyncToken ? status.syncToken : QByteArray();
    return true;
}

// The way for servers without the sync report: all cards with their ETags, each time. No token
// comes of it, and deleted cards show only by their absence, which Changes works out.
bool CardDavSource::ListByEtags(Listing& listing, RemoteChanges& changes) {
    const Reply reply =
        Send("PROPFIND", account.addressBookUrl, PropfindBody("<d:resourcetype/><d:getetag/>"), "1", true);
    const MultiStatus status = ParseMultiStatus(reply.body, reply.url);
    if (reply.failed || reply.status != 207) {
        changes.error = Failure(reply, QStringLiteral("カードの一覧"));
        return false;
    }
    if (!status.ok) {
        changes.error = status.tooDeep ? tooDeepReply : truncatedReply;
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

// Loads the cards in batches and adds them to changes; cards deleted since the listing go to gone.
// On false the changes may be half filled, and Changes clears them. An empty list sends no
// request.
bool CardDavSource::Fetch(const std::vector<QString>& hrefs, const std::map<QString, QByteArray>& listed,
                          RemoteChanges& changes, std::vector<QString>& gone) {
    const auto tooLarge = [&](const QString& href) {
        changes.leftOut.push_back(
            QStringLiteral("「%1」: カードが大きすぎる（%2 を超える）ため、取り込みませんでした")
                .arg(CardName(href), Size(largestCard)));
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
            // hrefs are kept decoded, so they are encoded again here, with the slashes left alone:
            // "/book/a b.vcf" becomes "/book/a%20b.vcf". asked keeps the decoded form, in which
            // the answers are compared.
            body += "<d:href>" + QUrl::toPercentEncoding(hrefs[i], "/") + "</d:href>";
            asked.insert(hrefs[i]);
        }
        body += "</c:addressbook-multiget>";
        const Reply reply = Send("REPORT", account.addressBookUrl, body, "1", true);
        if (reply.tooLarge) {
            // Asked again in halves; a single card over the limit is left out.
            if (end - first > 1) {
                // first stays where it is, so the same cards are asked for again: 50 become 25,
                // then 12. The smaller batch also holds for the rest of the list.
                batch = (end - first) / 2;
            } else {
                tooLarge(hrefs[first]);
                first = end;
            }
            continue;
        }
        const MultiStatus status = ParseMultiStatus(reply.body, reply.url);
        if (reply.failed || reply.status != 207) {
            changes.error = Failure(reply, QStringLiteral("カードの読み込み"));
            return false;
        }
        // Tested before the entries, because otherwise the cards not read would be reported as an
        // answer that broke off.
        if (status.tooDeep) {
            changes.error = tooDeepReply;
            return false;
        }
        for (const DavResponse& r : status.responses) {
            // Crosses the card off. A card that was not asked for, or that comes a second time, is
            // ignored.
            if (asked.erase(r.href) == 0) {
                continue;
            }
            // Without an ETag in the answer the listing's stands, failing that the card's digest.
            QByteArray etag = r.etag.size() <= longestEtag ? r.etag : QByteArray();
            if (etag.isEmpty()) {
                const auto it = listed.find(r.href);
                // The digest keeps the ETag handed back from being empty when neither the answer
                // nor the listing has one.
                etag = it != listed.end() && !it->second.isEmpty() ? it->second : DigestTag(r.data);
            }
            // Not an error: the card was deleted between the listing and this request.
            if (r.status == 404) {
                gone.push_back(r.href);
            } else if (r.data.size() > largestCard) {
                tooLarge(r.href);
            } else if (IsGroup(r.data)) {
                // Left out of the cards, but handed back so that the caller counts it as known.
                changes.groups[r.href] = etag;
            } else if (!r.data.isEmpty()) {
                changes.cards.push_back({r.href, etag, r.data});
            } else {
                // Neither data nor a 404 means that the card did not arrive, so it is put back and
                // counted as missing below.
                asked.insert(r.href);
            }
        }
        // A single missing card fails the whole sync. If it were passed over, the new token would
        // be stored and the card might not be offered again.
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

// known holds the href and ETag of each card the last sync took. The result is either complete or,
// with complete false, holds only the error and the number of requests.
RemoteChanges CardDavSource::Changes(const QByteArray& syncToken,
                                     const std::map<QString, QByteArray>& known) {
    RemoteChanges changes;
    requests = 0;
    refusedFingerprint.clear();
    // Each way out goes through here. An incomplete run drops all it gathered, above all the
    // token, so that the caller cannot store half a sync as a whole one.
    auto done = [&](bool complete) {
        changes.complete = complete;
        changes.requests = requests;
        if (!complete) {
            changes.cards.clear();
            changes.removed.clear();
            changes.groups.clear();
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
        // Asked once for each object; after that, or after a discovery, bookSyncKnown saves the
        // request.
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
    // Taken before the request, so that a change made on the server while the list is on its way
    // counts as later than the listing.
    const QDateTime listedAt = QDateTime::currentDateTimeUtc();
    if (!(bySync ? ListBySync(syncToken, listing, changes) : ListByEtags(listing, changes))) {
        return done(false);
    }
    // Checked before a single card is loaded, so a very large address book costs only its listing.
    if (listing.items.size() + listing.removed.size() > size_t(mostCards)) {
        changes.error = QStringLiteral("アドレス帳のカードが多すぎる（%1枚を超える）ため、同期しません。"
                                       "別のアドレス帳を選んで下さい（--addressbook）。")
                            .arg(mostCards);
        return done(false);
    }
    std::vector<QString> wanted;
    std::map<QString, QByteArray> listed;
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
        // An ETag too long to keep counts as none, so its card is fetched on each listing that
        // names it.
        const QByteArray kept = etag.size() <= longestEtag ? etag : QByteArray();
        listed.emplace(href, kept);
        const auto it = known.find(href);
        // A card without an ETag cannot be compared: it is fetched.
        if (kept.isEmpty() || it == known.end() || it->second != kept) {
            wanted.push_back(href);
        }
    }
    std::vector<QString> gone;
    if (listing.full) {
        changes.listedInFull = listedAt;
    }
    if (!Fetch(wanted, listed, changes, gone)) {
        return done(false);
    }
    // With nothing known before, there is nothing that could have been removed, and the cards go
    // back as the complete contents.
    if (listing.full && known.empty()) {
        changes.fullListing = true;
        return done(true);
    }
    // A full listing against what the last sync took becomes the changes since then.
    std::set<QString> removed(listing.removed.begin(), listing.removed.end());
    removed.insert(gone.begin(), gone.end());
    // Only a full listing allows this conclusion: with a, b and d known and only a and b listed, d
    // was deleted. After a listing by token, absence just means unchanged.
    if (listing.full) {
        for (const auto& entry : known) {
            if (!listed.contains(entry.first)) {
                removed.insert(entry.first);
            }
        }
    }
    // The set has merged the sources, so a card found missing in two ways is named once.
    changes.removed.assign(removed.begin(), removed.end());
    return done(true);
}

// Gives the outcome of the parser as counts and the token, without the private structs. textBytes
// adds up the lengths of the texts kept, in characters for strings and in bytes for ETags and card
// data.
MultiStatusSummary SummarizeMultiStatus(const QByteArray& xml, const QUrl& base) {
    const MultiStatus status = ParseMultiStatus(xml, base);
    MultiStatusSummary summary{status.ok, int(status.responses.size()), 0, status.syncToken};
    for (const DavResponse& r : status.responses) {
        summary.textBytes += r.href.size() + r.etag.size() + r.data.size() + r.displayName.size() +
                             r.principal.size() + r.home.size();
    }
    return summary;
}
