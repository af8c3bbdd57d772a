/*
 * Sends HTTP requests to one server and blocks until each is answered, by running a nested event
 * loop. Send drives the work: Start issues one request with its login and certificate handlers,
 * Receive collects the body within the limits, then Failed, WaitAsked and Redirect decide in that
 * order whether to return, repeat or move on. Allowed is consulted before connecting, before
 * giving the password and before following a redirect. The outcome travels in a DavReply, which
 * Read and Failure turn into parsed data or a message. The deadline, request count and login flags
 * last across calls to Send.
 */
#include "carddav/DavSession.h"

#include "carddav/ServerAddress.h"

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
#include <algorithm>
#include <limits>
#include <memory>

namespace {

// A server that keeps asking to wait is given up after this many tries or this many seconds.
constexpr int maxRetries = 3;
// The sum of all waits within one Send, not the length of a single wait.
constexpr int maxWaitSeconds = 60;
constexpr int maxRedirects = 5;
// Qt keeps no more than this of an answer before it is read here.
constexpr qint64 readChunk = 1024 * 1024;

// Same form as CanonicalFingerprint returns, so the two can be compared byte for byte.
QByteArray Fingerprint(const QSslCertificate& certificate) {
    return certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper();
}

// Seconds, or an HTTP date; -1 when there is none.
int RetryAfter(const QByteArray& value) {
    bool number = false;
    const int seconds = value.trimmed().toInt(&number);
    if (number) {
        // A negative number of seconds becomes 0, since -1 is kept for "no usable value".
        return std::max(seconds, 0);
    }
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(value.trimmed()), Qt::RFC2822Date);
    if (!when.isValid()) {
        return -1;
    }
    // A date already past gives 0, which means try again at once.
    return static_cast<int>(std::max<qint64>(QDateTime::currentDateTimeUtc().secsTo(when), 0));
}

// Waits for the answer to finish, reading it as it comes so that Qt holds no more than
// readChunk of it: given up past limit bytes, when a window of rateWindowMs after its first
// byte brings fewer than rateBytes, or at the deadline.
AnswerCut Receive(QNetworkReply* answer, QByteArray& body, qsizetype limit, qint64 rateBytes,
                  int rateWindowMs, const QDeadlineTimer& deadline) {
    AnswerCut cut = AnswerCut::None;
    QTimer rate;
    QTimer end;
    qsizetype windowStart = 0;
    // The first reason wins. cut is set before abort(), because aborting finishes the reply and
    // can run handlers at once; those must already see that the answer was given up.
    const auto give = [&](AnswerCut why) {
        if (cut == AnswerCut::None) {
            cut = why;
            answer->abort();
        }
    };
    const auto take = [&] {
        while (cut == AnswerCut::None && answer->bytesAvailable() > 0) {
            const QByteArray chunk = answer->read(readChunk);
            // Compared before appending, so body never grows past limit; an answer of exactly
            // limit bytes is still accepted.
            if (chunk.size() > limit - body.size()) {
                give(AnswerCut::TooLarge);
                return;
            }
            body += chunk;
        }
        // The rate is measured from the first byte on; silence before that is left to the transfer
        // timeout and the deadline. windowStart is 0, so the bytes just read count towards the
        // first window.
        if (!rate.isActive() && !body.isEmpty() && cut == AnswerCut::None && !answer->isFinished()) {
            windowStart = 0;
            rate.start(rateWindowMs);
        }
    };
    QObject::connect(&rate, &QTimer::timeout, [&] {
        // With 16384 bytes per window, a body of 20000 at the first timeout passes; if it has only
        // reached 30000 at the second, that window brought 10000 and the answer is given up.
        if (body.size() - windowStart < rateBytes) {
            give(AnswerCut::TooSlow);
        }
        windowStart = body.size();
    });
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, [&] { give(AnswerCut::Deadline); });
    if (!deadline.isForever()) {
        // QTimer takes an int, so a far deadline is clamped to the largest one. A deadline already
        // past gives 0 and fires as soon as the loop runs.
        end.start(int(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max())));
    }
    QObject::connect(answer, &QIODevice::readyRead, &rate, take);
    // A reply that has already finished will not emit finished again, so entering the loop then
    // would wait for a signal that does not come.
    if (!answer->isFinished()) {
        QEventLoop loop;
        QObject::connect(answer, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Picks up what is still buffered when the reply finishes; after a cut it reads nothing.
    take();
    // take refers to locals of this function, while the reply lives on after it returns.
    QObject::disconnect(answer, &QIODevice::readyRead, &rate, nullptr);
    return cut;
}

// The authentication schemes a 401 asks for ("Digest, Basic"), from its WWW-Authenticate.
QString Schemes(const QByteArray& challenge) {
    // A scheme is a token at the start or after a comma that is followed by a space or the end; a
    // parameter is followed by "=" and so does not match. For 'Digest realm="a", algorithm=MD5,
    // Basic realm="a"' the result is "Digest, Basic, algorithm=MD5".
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

// Other 3xx answers, such as 304, are not followed and go back to the caller as they are.
bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

const QString truncatedListing = QStringLiteral("サーバーが一覧を途中までしか返しませんでした（507）。");
const QString truncatedReply = QStringLiteral("サーバーの返事が途中で終わっていました。");
const QString tooDeepReply = QStringLiteral("サーバーの返事の入れ子が深すぎるため、読みませんでした。");

// Whole units, rounded down: 1.5 MB is shown as "1 MB".
QString ShownSize(qsizetype bytes) {
    return bytes >= 1024 * 1024 ? QStringLiteral("%1 MB").arg(bytes / (1024 * 1024))
                                : QStringLiteral("%1 KB").arg(bytes / 1024);
}

QByteArray CanonicalFingerprint(QStringView text) {
    QByteArray hex;
    for (const QChar c : text) {
        if (c.isDigit() || (c.toUpper() >= u'A' && c.toUpper() <= u'F')) {
            hex += char(c.toUpper().unicode());
        } else if (c != u':' && c != u' ') {
            return {};
        }
    }
    // SHA-256 is 32 bytes, hence 64 hex digits. An empty result matches no certificate, so a
    // mistyped fingerprint accepts nothing.
    return hex.size() == 64 ? QByteArray::fromHex(hex).toHex(':').toUpper() : QByteArray();
}

DavSession::DavSession(const QString& server, QString user_, QString password_,
                       QByteArray acceptedFingerprint_)
    : user(std::move(user_)), password(std::move(password_)),
      acceptedFingerprint(std::move(acceptedFingerprint_)),
      network(std::make_unique<QNetworkAccessManager>()),
      wait([](int seconds) { QThread::sleep(static_cast<unsigned long>(seconds)); }) {
    // Qt must not follow redirects by itself: Redirect has to check each target before anything is
    // sent there.
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const ServerAddress address = ParseServerAddress(server);
    // If the address cannot be used, the object still exists; with an invalid named, Allowed
    // refuses every URL and Send reports namedError without connecting.
    named = address.url;
    namedError = address.error;
}

DavSession::~DavSession() = default;

void DavSession::SetWait(std::function<void(int seconds)> wait_) {
    wait = std::move(wait_);
}

// The time starts to run at this call and covers all later requests together. deadlineSeconds is
// kept only for the message in Late.
void DavSession::SetDeadline(int seconds) {
    deadlineSeconds = seconds;
    deadline.setRemainingTime(qint64(seconds) * 1000);
}

bool DavSession::Allowed(const QUrl& url) const {
    return named.isValid() && CredentialsMayGo(named, url);
}

// The most basic reason comes first: an unusable server address, then plain http to a host that is
// not loopback, then a different place. User info is removed from what is shown.
QString DavSession::Refusal(const QUrl& url) const {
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

QString DavSession::Late() const {
    return QStringLiteral("同期が制限時間（%1 秒）を超えたため、接続をやめました。").arg(deadlineSeconds);
}

// Each turn of the loop is one request. A retry or a followed redirect repeats the same method,
// body and Depth, while retries, waited and visited carry over between turns. An HTTP error status
// comes back with failed unset, so callers must look at status too.
DavReply DavSession::Send(const QByteArray& method, const QUrl& url, const QByteArray& body,
                          const char* depth, bool followRedirects) {
    DavReply reply;
    reply.url = url;
    int retries = 0;
    int waited = 0;
    std::set<QString> visited;
    for (;;) {
        // Checked on every turn, so that neither a wait nor a redirect starts another request
        // after the deadline.
        if (deadline.hasExpired()) {
            reply.failed = true;
            reply.error = Late();
            return reply;
        }
        // Refused before any connection.
        if (!Allowed(reply.url)) {
            reply.failed = true;
            reply.error = Refusal(reply.url);
            return reply;
        }
        // Repeating a request after a wait inserts the same address again, which the set ignores,
        // so waits do not use up redirects.
        visited.insert(reply.url.toString(QUrl::FullyEncoded));
        QString refusal;
        QNetworkReply* answer = Start(method, body, depth, reply, refusal);
        // Receive appends to the body and counts the limit from its size, so the remains of an
        // earlier turn have to go first. The handlers set up in Start hold references to reply and
        // refusal, which must outlive the event loop in Receive.
        reply.body.clear();
        const AnswerCut cut = Receive(answer, reply.body, answerLimit, rateBytes, rateWindowMs, deadline);
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
            answer, [](QNetworkReply* r) { r->deleteLater(); });
        // Stays 0 when no HTTP status arrived.
        reply.status = answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Both flags stay set once they are; Restart does not clear them. A 401 counts as a
        // refused password only if the login was answered.
        passwordRefused = passwordRefused || (reply.status == 401 && reply.answered);
        signedIn = signedIn || (reply.status >= 200 && reply.status < 300);
        reply.retryAfter = answer->rawHeader("Retry-After");
        // Must come before the two checks below, which rely on a complete HTTP answer.
        if (Failed(answer, cut, refusal, reply)) {
            return reply;
        }
        if (WaitAsked(reply, retries, waited)) {
            continue;
        }
        if (followRedirects && IsRedirect(reply.status)) {
            if (!Redirect(answer, visited, reply)) {
                return reply;
            }
            continue;
        }
        return reply;
    }
}

QNetworkReply* DavSession::Start(const QByteArray& method, const QByteArray& body, const char* depth,
                                 DavReply& reply, QString& refusal) {
    QNetworkRequest request(reply.url);
    // Limits the time without any transfer, not the length of the whole request.
    request.setTransferTimeout(timeoutMs);
    if (depth) {
        request.setRawHeader("Depth", depth);
    }
    if (!body.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/xml; charset=utf-8"));
    }
    QNetworkReply* answer = network->sendCustomRequest(request, method, body);
    // With a bounded buffer Qt stops reading from the network until take empties it, so a huge
    // answer cannot pile up in memory before the limit is checked.
    answer->setReadBufferSize(readChunk);
    // Counts retries and redirects as well, one for each call of Start.
    ++requests;
    // The password only once the server asks for it, in the way it asks (Basic, Digest), and once
    // per request. Qt then sends it with the connection's later requests, and answers a new
    // connection's challenge of the same server from its cache: asked after that, the
    // authenticator holds the user already and the password was refused.
    reply.answered = false;
    QObject::connect(network.get(), &QNetworkAccessManager::authenticationRequired, answer,
                     [&, answer](QNetworkReply* asking, QAuthenticator* authenticator) {
                         // The signal belongs to the manager, not to one reply, so requests other
                         // than this one are ignored. With the authenticator left untouched, Qt
                         // gives up and the 401 becomes the answer.
                         if (asking != answer || !Allowed(asking->url())) {
                             return;
                         }
                         const bool again = reply.answered || !authenticator->user().isEmpty();
                         // Set even when the password is not given again, so that Failed does not
                         // take a refused password for a login scheme that cannot be answered.
                         reply.answered = true;
                         if (!again) {
                             authenticator->setUser(user);
                             authenticator->setPassword(password);
                         }
                     });
    QObject::connect(answer, &QNetworkReply::sslErrors, answer, [&, answer](const QList<QSslError>& errors) {
        const QSslCertificate peer = answer->sslConfiguration().peerCertificate();
        // Accepting a fingerprint vouches for the server's own certificate only; an error about
        // another certificate in the chain still refuses the connection.
        const bool samePeer = std::all_of(errors.begin(), errors.end(),
                                          [&](const QSslError& e) { return e.certificate() == peer; });
        const QByteArray fingerprint = Fingerprint(peer);
        const QByteArray accepted = CanonicalFingerprint(QString::fromLatin1(acceptedFingerprint));
        if (!peer.isNull() && samePeer && !accepted.isEmpty() && accepted == fingerprint) {
            answer->ignoreSslErrors(errors);
            return;
        }
        // Kept so that the caller can offer this certificate to the user. Without ignoreSslErrors
        // Qt ends the connection, and Failed reports the text in refusal.
        refusedFingerprint = fingerprint;
        refusal =
            QStringLiteral("サーバー（%1）の証明書はこのコンピューターが信頼していないため、接続をやめました"
                           "（%2）。\n証明書の指紋（SHA-256）: %3")
                .arg(reply.url.host(), errors.value(0).errorString(), QString::fromLatin1(fingerprint));
    });
    return answer;
}

// The request gave no answer to use: a certificate refused, an answer cut, a login the program
// cannot give, or the connection's own failure. An HTTP status is left to the caller.
bool DavSession::Failed(QNetworkReply* answer, AnswerCut cut, const QString& refusal, DavReply& reply) const {
    const auto error = answer->error();
    // The order matters. A refused certificate also shows up as a connection error, and a cut as a
    // cancelled operation, which the last check would report as a transfer timeout.
    if (!refusal.isEmpty()) {
        reply.failed = true;
        reply.error = refusal;
        return true;
    }
    if (cut != AnswerCut::None) {
        reply.failed = true;
        reply.tooLarge = cut == AnswerCut::TooLarge;
        reply.body.clear();
        reply.error =
            cut == AnswerCut::TooLarge
                ? QStringLiteral("サーバーの返事が大きすぎる（%1 を超えた）ため、受け取るのをやめました。")
                      .arg(ShownSize(answerLimit))
            : cut == AnswerCut::TooSlow
                ? QStringLiteral("サーバー（%1）の返事が遅すぎる（%2 秒に %3 バイトより少ない）ため、"
                                 "接続をやめました。")
                      .arg(reply.url.host())
                      .arg(rateWindowMs / 1000)
                      .arg(rateBytes)
                : Late();
        return true;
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
        return true;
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
        return true;
    }
    return false;
}

// A server that is busy and says how long to wait is waited for, within the retries and the deadline.
bool DavSession::WaitAsked(const DavReply& reply, int& retries, int& waited) {
    // Without Retry-After the busy answer goes back to the caller at once.
    if ((reply.status == 503 || reply.status == 429) && !reply.retryAfter.isEmpty()) {
        const int seconds = RetryAfter(reply.retryAfter);
        // The waits count against the deadline: one that would pass it is not waited.
        if (seconds >= 0 && retries < maxRetries && waited + seconds <= maxWaitSeconds &&
            (deadline.isForever() || qint64(seconds) * 1000 < deadline.remainingTime())) {
            // With waits of 30 seconds asked each time, two are granted (30, then 60 in all) and
            // the third would make 90, so the 503 or 429 is returned. A wait of 0 still uses up a
            // retry.
            ++retries;
            waited += seconds;
            wait(seconds);
            return true;
        }
    }
    return false;
}

// Follows a redirect where the password may go; false, with the reason in reply, otherwise.
bool DavSession::Redirect(QNetworkReply* answer, std::set<QString>& visited, DavReply& reply) const {
    // Location may be relative to the current address. An empty one resolves to that address
    // itself and is reported as a loop.
    const QUrl next = reply.url.resolved(QUrl(QString::fromUtf8(answer->rawHeader("Location"))));
    const QString shown = next.toDisplayString(QUrl::RemoveUserInfo);
    // Assumed failed until every check has passed, so each early return only has to add its
    // message.
    reply.failed = true;
    if (!next.userInfo().isEmpty()) {
        reply.error = QStringLiteral("サーバーがユーザー名かパスワードを含むアドレス（%1）へ転送しよう"
                                     "としたため、接続をやめました。")
                          .arg(shown);
        return false;
    }
    const bool loop = visited.contains(next.toString(QUrl::FullyEncoded));
    // visited holds the starting address too: at the fifth redirect it has 5 entries and is
    // followed, at the sixth it has 6 and is refused.
    if (loop || int(visited.size()) > maxRedirects) {
        reply.error =
            (loop ? QStringLiteral("サーバーの転送が堂々巡りになっているため（%1）、接続をやめました。")
                  : QStringLiteral("サーバーの転送が多すぎるため（%1）、接続をやめました。"))
                .arg(shown);
        return false;
    }
    // Send would refuse this address as well, but here the message can say that the server's
    // redirect led there.
    if (!Allowed(next)) {
        reply.error =
            QStringLiteral("サーバーが別の場所（%1）へ転送しようとしたため、接続をやめました。").arg(shown);
        return false;
    }
    reply.failed = false;
    reply.url = next;
    return true;
}

// For a request that did get an HTTP answer the message is chosen by status, and what fills in the
// name of the operation.
QString DavSession::Failure(const DavReply& reply, const QString& what) const {
    if (reply.failed) {
        return reply.error;
    }
    switch (reply.status) {
    case 401:
        return QStringLiteral(
                   "サーバーにログインできませんでした。ユーザー名（%1）とパスワードを確かめて下さい。")
            .arg(user);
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

std::optional<MultiStatus> DavSession::Read(const DavReply& reply, const QString& what,
                                            QString& error) const {
    if (reply.failed || reply.status != 207) {
        error = Failure(reply, what);
        return std::nullopt;
    }
    // The address after redirects is the base, so relative hrefs resolve against the place that
    // really answered.
    MultiStatus status = ParseMultiStatus(reply.body, reply.url);
    if (!status.ok) {
        // Any XML error other than the depth limit is reported as an answer that ended early.
        error = status.tooDeep ? tooDeepReply : truncatedReply;
        return std::nullopt;
    }
    return status;
}
