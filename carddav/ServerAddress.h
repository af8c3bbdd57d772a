#pragma once

#include <QString>
#include <QUrl>

// The server address the user gave, and where the account's password may go.

struct ServerAddress {
    QUrl url;      // https or http, without user info; invalid when error is set
    QString error; // for the user
};
// A bare host or a URL ("dav.example.jp", "https://dav.example.jp/dav/"); without a scheme, https.
// A URL with a user name or password in it is refused: the password would be kept in the clear.
ServerAddress ParseServerAddress(const QString& text);

// The URL an account is known by: the path ends with a slash, the host is in lower case and a
// default port is left out, so that "https://host" and "https://HOST:443/" are the same.
QString AccountKey(const QUrl& url);

// The registrable domain of a host name by the public suffix list ("example.co.jp" for
// "dav.example.co.jp"); empty for an address, for a public suffix itself and for a name that is
// not one.
QString RegistrableDomain(const QString& host);

bool IsLoopback(const QString& host);

// Whether a request to url, with the password of the account on named, may be made: the origin
// the user named (scheme, host and port), or over HTTPS a host of the same registrable domain on
// the same port, as the server's discovery or redirects may lead. Plain HTTP only to loopback.
bool CredentialsMayGo(const QUrl& named, const QUrl& url);
