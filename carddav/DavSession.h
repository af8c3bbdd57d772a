#pragma once

#include "carddav/DavXml.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class QNetworkAccessManager;
class QNetworkReply;

// What one request brought back.
struct DavReply {
    int status = 0;
    bool failed = false; // no usable answer: refused, cut or unreachable
    QString error;       // for the user, when failed
    QByteArray body;
    QByteArray retryAfter;
    QUrl url;              // after the redirects
    bool tooLarge = false; // given up past the answer limit
    bool answered = false; // the server's challenge was answered with the password
};

// Why an answer was given up before its end.
enum class AnswerCut { None, TooLarge, TooSlow, Deadline };

// For the user: a listing or an answer that ended early, or XML nested past mostDavDepth.
extern const QString truncatedListing;
extern const QString truncatedReply;
extern const QString tooDeepReply;
// A SHA-256 fingerprint as a refusal shows it (colon-separated hex, upper case), from one typed in
// any case, with or without colons and spaces; empty when the text is not one.
QByteArray CanonicalFingerprint(QStringView text);
// "2 MB", "512 KB".
QString ShownSize(qsizetype bytes);

// The HTTP session with the server the user named: the password only where it may go (that
// origin, or its registrable domain over HTTPS) and only once the server asks for it (Basic,
// Digest); certificates the system does not trust unless the user accepted that one; redirects,
// the server's own waits (Retry-After), and the limits of every answer (its size, a minimum rate)
// and of the whole work (a deadline). Every call blocks until the server has answered.
class DavSession {
public:
    DavSession(const QString& server, QString user, QString password, QByteArray acceptedFingerprint);
    ~DavSession();

    DavReply Send(const QByteArray& method, const QUrl& url, const QByteArray& body, const char* depth,
                  bool followRedirects = false);
    // The multistatus of a 207 answer; nothing, with why for the user in error, when the request
    // failed, the status is another, or the answer is cut short or nested too deep. what names the
    // request for the user ("カードの一覧").
    std::optional<MultiStatus> Read(const DavReply& reply, const QString& what, QString& error) const;
    // Why the request gave no answer to use, for the user.
    QString Failure(const DavReply& reply, const QString& what) const;

    // The server the user named, or why its address cannot be used.
    const QUrl& Named() const { return named; }
    const QString& NamedError() const { return namedError; }
    // The password may go to url.
    bool Allowed(const QUrl& url) const;

    int Requests() const { return requests; }
    bool SignedIn() const { return signedIn; }
    bool PasswordRefused() const { return passwordRefused; }
    QByteArray RefusedFingerprint() const { return refusedFingerprint; }
    // From now on, count the requests and the refused certificate afresh.
    void Restart() {
        requests = 0;
        refusedFingerprint.clear();
    }

    void SetWait(std::function<void(int seconds)> wait);
    void SetTimeout(int milliseconds) { timeoutMs = milliseconds; }
    void SetDeadline(int seconds);
    void SetMinimumRate(qint64 bytes, int milliseconds) {
        rateBytes = bytes;
        rateWindowMs = milliseconds;
    }
    void SetAnswerLimit(qsizetype bytes) { answerLimit = bytes; }
    qsizetype AnswerLimit() const { return answerLimit; }
    static constexpr qsizetype largestAnswer = 32 * 1024 * 1024;

private:
    QString Refusal(const QUrl& url) const;
    QString Late() const;
    QNetworkReply* Start(const QByteArray& method, const QByteArray& body, const char* depth, DavReply& reply,
                         QString& refusal);
    bool Failed(QNetworkReply* answer, AnswerCut cut, const QString& refusal, DavReply& reply) const;
    bool WaitAsked(const DavReply& reply, int& retries, int& waited);
    bool Redirect(QNetworkReply* answer, std::set<QString>& visited, DavReply& reply) const;

    QString user;
    QString password; // never logged, never shown
    QByteArray acceptedFingerprint;
    QUrl named;         // the server the user named: the password goes there, or where the rule allows
    QString namedError; // why the server's address cannot be used
    std::unique_ptr<QNetworkAccessManager> network;
    std::function<void(int)> wait;
    int timeoutMs = 60000;
    QDeadlineTimer deadline = QDeadlineTimer::Forever;
    int deadlineSeconds = 0;
    qint64 rateBytes = 16 * 1024;
    int rateWindowMs = 30000;
    qsizetype answerLimit = largestAnswer;
    int requests = 0;
    QByteArray refusedFingerprint;
    bool signedIn = false;
    bool passwordRefused = false;
};
