#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <vector>

// The WebDAV XML of a CardDAV server: the multistatus answers read, the request bodies written.

// The most elements open at once in a server's XML.
inline constexpr int mostDavDepth = 64;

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
    bool tooDeep = false;
    std::vector<DavResponse> responses;
    QByteArray syncToken;
};

// Reads a multistatus answer; hrefs are resolved against base, the URL that answered.
MultiStatus ParseMultiStatus(const QByteArray& xml, const QUrl& base);

QByteArray PropfindBody(const QByteArray& props);
// The properties that discovery asks every place for.
extern const QByteArray discoveryProps;
QByteArray Escaped(const QByteArray& text);

QString WithoutSlash(QString path);
bool SamePath(const QString& a, const QString& b);

// What the reader of a server's multistatus answers takes from any bytes, for the fuzz target.
struct MultiStatusSummary {
    bool ok = false; // well-formed, complete and within the depth
    int responses = 0;
    qsizetype textBytes = 0; // of the hrefs, ETags, cards and names taken
    QByteArray syncToken;
};
MultiStatusSummary SummarizeMultiStatus(const QByteArray& xml, const QUrl& base);
