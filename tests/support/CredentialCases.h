#pragma once

// The round trip every system's keychain must pass: accounts kept apart by server and user, a
// store replacing the last, a removal taking one account only.

#include "desktop/Credentials.h"

#include <QTest>

namespace CredentialCases {

inline const QString server = QStringLiteral("https://dav.example.jp/");
inline const QString password = QStringLiteral("かえるの歌 7%:/");

// Leaves hanako's "other" stored and taro's entry removed; check QTest::currentTestFailed() after.
inline void StoreLoadRemove(Credentials& keychain) {
    QCOMPARE(keychain.Store(server, QStringLiteral("taro"), password).status, CredentialAnswer::Status::Done);
    QCOMPARE(keychain.Store(server, QStringLiteral("hanako"), QStringLiteral("other")).status,
             CredentialAnswer::Status::Done);
    // Another user on the same server, and the same user on another server, are other entries.
    CredentialAnswer loaded = keychain.Load(server, QStringLiteral("taro"));
    QCOMPARE(loaded.status, CredentialAnswer::Status::Done);
    QCOMPARE(loaded.password, password);
    QCOMPARE(keychain.Load(QStringLiteral("https://other.example.jp/"), QStringLiteral("taro")).status,
             CredentialAnswer::Status::NotFound);
    // A second store replaces the first.
    QCOMPARE(keychain.Store(server, QStringLiteral("taro"), QStringLiteral("new")).status,
             CredentialAnswer::Status::Done);
    QCOMPARE(keychain.Load(server, QStringLiteral("taro")).password, QStringLiteral("new"));

    QCOMPARE(keychain.Remove(server, QStringLiteral("taro")).status, CredentialAnswer::Status::Done);
    QCOMPARE(keychain.Load(server, QStringLiteral("taro")).status, CredentialAnswer::Status::NotFound);
    loaded = keychain.Load(server, QStringLiteral("hanako"));
    QCOMPARE(loaded.status, CredentialAnswer::Status::Done);
    QCOMPARE(loaded.password, QStringLiteral("other"));
}

} // namespace CredentialCases
