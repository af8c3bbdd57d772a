#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <map>
#include <vector>

// The most a source hands up, so that the sync's state can keep all of it: no card beyond these; a
// longer token is not passed on (the next sync lists without one), a longer ETag is passed empty.
inline constexpr qsizetype longestSyncToken = 4096; // bytes
inline constexpr qsizetype longestHref = 512;       // bytes of UTF-8
inline constexpr qsizetype longestEtag = 128;
inline constexpr int mostCards = 10000;

// One card as the address book server holds it.
struct RemoteCard {
    QString href;    // its path on the server, unique within the address book
    QByteArray etag; // the server's version of it (a digest of data where the server gives none)
    QByteArray data; // the vCard text
};

// What changed in the address book since the state that a sync token stands for.
struct RemoteChanges {
    // False when any listing or fetch failed or was cut short: nothing may be changed from it.
    bool complete = false;
    // True when cards holds every card of the address book (a first sync, a server without
    // sync tokens, or a token the server no longer accepts): a known card not among them is gone.
    bool fullListing = false;
    std::vector<RemoteCard> cards; // new and changed cards, with their data (groups among them)
    std::vector<QString> removed;  // hrefs removed since the token; empty for a full listing
    QByteArray syncToken;          // the token of this state; empty when the server gives none
    QString error;                 // for the user, when not complete
    int requests = 0;              // HTTP requests made
    // When this listing named every card (none was asked by a token); invalid otherwise.
    QDateTime listedInFull;
    // "「card」: why" of cards left out, for the report (too large for a card, or an href the
    // state cannot keep); such a card stays as the last sync took it.
    std::vector<QString> leftOut;
};

// What the server said of the account so far, for the caller to keep or put right.
struct SourceAccess {
    bool signedIn = false;         // the server accepted the password
    bool passwordRefused = false;  // the server refused the user name or password
    QByteArray refusedFingerprint; // SHA-256 of a certificate the system does not trust, refused
};

// Where a sync reads the address book from. known holds the href and ETag of every card that
// the last sync took, for servers that can only list ETags.
class AddressBookSource {
public:
    virtual ~AddressBookSource() = default;
    virtual RemoteChanges Changes(const QByteArray& syncToken,
                                  const std::map<QString, QByteArray>& known) = 0;
    virtual SourceAccess Access() const { return {}; }
};
