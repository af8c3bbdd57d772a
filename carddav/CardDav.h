#pragma once

#include "carddav/AddressBookSource.h"
#include "carddav/DavSession.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

// One account on a CardDAV server, as the user gave it and as the last sync left it.
struct CardDavAccount {
    QString server; // a URL or a bare host ("dav.example.jp", "https://dav.example.jp/dav/")
    QString user;
    QString password;    // never logged, never shown
    QString addressBook; // the display name to choose; empty: the only address book there is
    // Found by an earlier discovery: discovery is skipped, unless it is where the password may not go.
    QUrl addressBookUrl;
    // SHA-256 of a certificate the system does not trust, accepted by the user (hex, any case,
    // colons allowed); empty: only certificates the system trusts.
    QByteArray acceptedFingerprint;
};

struct AddressBookInfo {
    QUrl url;
    QString displayName;
    bool syncCollection = false; // offers the sync-collection report
};

struct DiscoveryResult {
    bool ok = false;
    QUrl addressBookUrl;                // the chosen one, to remember in the account
    std::vector<AddressBookInfo> books; // every address book found, to choose from
    QString error;                      // for the user, when not ok
    int requests = 0;
};

// The address book on a CardDAV server, read over HTTPS (plain HTTP only to a loopback address).
// Every call blocks until the server has answered or the timeout has passed.
class CardDavSource : public AddressBookSource {
public:
    explicit CardDavSource(CardDavAccount account);
    ~CardDavSource() override;

    // .well-known/carddav, the current user's principal, its address book home, and the address
    // books there; chooses the one named in the account (or the only one).
    DiscoveryResult Discover();
    // Discovers first unless the account names the address book's URL.
    RemoteChanges Changes(const QByteArray& syncToken, const std::map<QString, QByteArray>& known) override;

    // The address book's URL after a discovery, for the caller to remember.
    QUrl AddressBookUrl() const { return account.addressBookUrl; }
    // The SHA-256 fingerprint (colon-separated hex) of a certificate that was refused as untrusted
    // in the last call, for the caller to show and, once accepted, pass back in the account.
    QByteArray RefusedFingerprint() const { return session.RefusedFingerprint(); }
    SourceAccess Access() const override {
        return {session.SignedIn(), session.PasswordRefused(), session.RefusedFingerprint()};
    }

    // Waits asked for by the server (Retry-After), in seconds; tests replace the sleeping.
    void SetWait(std::function<void(int seconds)> wait) { session.SetWait(std::move(wait)); }
    // How long a request may stay without any traffic before it is given up.
    void SetTimeout(int milliseconds) { session.SetTimeout(milliseconds); }
    // All the work from now on (discovery, listings, fetches and the server's waits) ends within
    // this many seconds.
    void SetDeadline(int seconds) { session.SetDeadline(seconds); }
    // An answer that has begun must bring at least bytes in each window of milliseconds after
    // its first byte (a server that trickles its answer holds the sync no longer).
    void SetMinimumRate(qint64 bytes, int milliseconds) { session.SetMinimumRate(bytes, milliseconds); }
    // The most one answer may bring; a multiget over it is asked again in halves.
    void SetAnswerLimit(qsizetype bytes) { session.SetAnswerLimit(bytes); }

    static constexpr int maxMultiget = 100; // hrefs per addressbook-multiget
    // 100 cards with photos of a phone's size fit in one answer.
    static constexpr qsizetype largestAnswer = DavSession::largestAnswer;
    static constexpr qsizetype largestCard = 2 * 1024 * 1024;
    static constexpr int mostDepth = mostDavDepth; // elements open at once in a server's XML

private:
    struct Listing;
    bool FindBook(const QUrl& home, DiscoveryResult& result);
    void Choose(DiscoveryResult& result);
    bool ListBySync(const QByteArray& token, Listing& listing, RemoteChanges& changes);
    bool ListByEtags(Listing& listing, RemoteChanges& changes);
    bool Fetch(const std::vector<QString>& hrefs, const std::map<QString, QByteArray>& listed,
               RemoteChanges& changes, std::vector<QString>& gone);
    bool Wanted(const Listing& listing, const std::map<QString, QByteArray>& known, RemoteChanges& changes,
                std::vector<QString>& wanted, std::map<QString, QByteArray>& listed) const;

    CardDavAccount account;
    DavSession session;
    bool bookSyncCollection = false;
    bool bookSyncKnown = false;
};
