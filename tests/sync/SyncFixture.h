#pragma once

#include "carddav/AddressBookSource.h"
#include "sync/SyncState.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <map>

// Address books for the sync's tests: the real server is the CardDAV client's to test.

inline QByteArray Card(const QString& uid, const QString& name, const QString& reading,
                       const QStringList& tels, const QString& extra = {}) {
    QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nFN:%2\r\n").arg(uid, name);
    if (!reading.isEmpty()) {
        text += QStringLiteral("X-PHONETIC-LAST-NAME:%1\r\n").arg(reading);
    }
    for (const QString& tel : tels) {
        text += QStringLiteral("TEL;TYPE=%1\r\n").arg(tel);
    }
    text += extra + QStringLiteral("END:VCARD\r\n");
    return text.toUtf8();
}

inline QByteArray ETagOf(const QByteArray& data) {
    return '"' + QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex().left(16) + '"';
}

inline const SyncAccount fakeAccount{u"https://dav.example"_qs, u"hanako"_qs, {}, {}, {}};

// Cards in memory, with sync tokens: a token is the version it was given at.
class FakeAddressBook : public AddressBookSource {
public:
    void Put(const QString& href, const QByteArray& data) {
        cards_[href] = {++version_, data};
        deleted_.erase(href);
    }
    void Remove(const QString& href) {
        cards_.erase(href);
        deleted_[href] = ++version_;
    }
    // Past tokens become invalid: the next listing is a full one.
    void ForgetTokens() { epoch_ += 1; }

    bool incomplete = false;
    // The next listings refuse the token and show the address book empty, as a server may for
    // a moment.
    int emptyListings = 0;
    int calls = 0;

    RemoteChanges Changes(const QByteArray& syncToken, const std::map<QString, QByteArray>&) override {
        ++calls;
        RemoteChanges r;
        if (incomplete) {
            r.error = u"507 Insufficient Storage"_qs;
            return r;
        }
        r.complete = true;
        if (emptyListings > 0) {
            --emptyListings;
            r.fullListing = true;
            r.syncToken = "empty";
            return r;
        }
        const QByteArray prefix = QByteArray::number(epoch_) + ':';
        bool ok = syncToken.startsWith(prefix);
        const int since = ok ? syncToken.mid(prefix.size()).toInt(&ok) : 0;
        r.fullListing = !ok;
        for (const auto& [href, card] : cards_) {
            if (!ok || card.first > since) {
                r.cards.push_back({href, ETagOf(card.second), card.second});
            }
        }
        if (ok) {
            for (const auto& [href, at] : deleted_) {
                if (at > since) {
                    r.removed.push_back(href);
                }
            }
        }
        r.syncToken = prefix + QByteArray::number(version_);
        return r;
    }

private:
    int version_ = 0;
    int epoch_ = 0;
    std::map<QString, std::pair<int, QByteArray>> cards_;
    std::map<QString, int> deleted_;
};

// A folder of .vcf files, one card each, listed whole every time (a server without tokens).
class FolderAddressBook : public AddressBookSource {
public:
    explicit FolderAddressBook(QString folder) : folder_(std::move(folder)) {}
    RemoteChanges Changes(const QByteArray&, const std::map<QString, QByteArray>&) override {
        RemoteChanges r;
        r.complete = true;
        r.fullListing = true;
        for (const QString& name : QDir(folder_).entryList({u"*.vcf"_qs}, QDir::Files, QDir::Name)) {
            QFile f(folder_ + u'/' + name);
            if (!f.open(QIODevice::ReadOnly)) {
                r.complete = false;
                return r;
            }
            const QByteArray data = f.readAll();
            r.cards.push_back({name, ETagOf(data), data});
        }
        return r;
    }

private:
    QString folder_;
};
