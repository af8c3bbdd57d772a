#include "desktop/Credentials.h"
#include "tests/support/CredentialCases.h"

#include <QTest>
#include <string>

// wincred.h needs windows.h's types first.
#include <windows.h>

#include <wincred.h>

namespace {

// The Credential Manager's own entry of that name, read past our class.
struct RawEntry {
    bool found = false;
    QString user;
    QByteArray blob;
};

RawEntry Raw(const QString& name) {
    RawEntry entry;
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(name.toStdWString().c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        return entry;
    }
    entry.found = true;
    entry.user = QString::fromWCharArray(credential->UserName);
    entry.blob = QByteArray(reinterpret_cast<const char*>(credential->CredentialBlob),
                            static_cast<qsizetype>(credential->CredentialBlobSize));
    CredFree(credential);
    return entry;
}

// Another program's entry, named by the server alone as a keychain library keyed by the key would.
bool WriteForeign(const QString& name, const QByteArray& secret) {
    std::wstring target = name.toStdWString();
    QByteArray blob = secret;
    CREDENTIALW credential = {};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    return CredWriteW(&credential, 0);
}

} // namespace

// Account passwords in Wine's Credential Manager, through the same calls as on Windows.
class TestWin32Credentials : public QObject {
    Q_OBJECT

private slots:
    void storeLoadRemove() {
        auto keychain = SystemCredentials();
        CredentialCases::StoreLoadRemove(*keychain);
        if (QTest::currentTestFailed()) {
            return;
        }
        // Each account is an entry of its own, under our prefix, holding its user's name.
        QVERIFY(!Raw(QStringLiteral("PELNOVA210/https://dav.example.jp//taro")).found);
        const RawEntry raw = Raw(QStringLiteral("PELNOVA210/https://dav.example.jp//hanako"));
        QVERIFY(raw.found);
        QCOMPARE(raw.user, QStringLiteral("hanako"));
        QCOMPARE(raw.blob, QByteArray("other"));
        QCOMPARE(keychain->Store(CredentialCases::server, QStringLiteral("taro"), CredentialCases::password)
                     .status,
                 CredentialAnswer::Status::Done);
        QCOMPARE(Raw(QStringLiteral("PELNOVA210/https://dav.example.jp//taro")).blob,
                 CredentialCases::password.toUtf8());
        QCOMPARE(keychain->Remove(CredentialCases::server, QStringLiteral("taro")).status,
                 CredentialAnswer::Status::Done);
        QCOMPARE(keychain->Remove(CredentialCases::server, QStringLiteral("taro")).status,
                 CredentialAnswer::Status::NotFound);
    }

    // Entries of other programs for the same server stay as they are.
    void othersUntouched() {
        const QString bare = QStringLiteral("dav.example.jp");
        QVERIFY(WriteForeign(bare, "another program's secret"));
        QVERIFY(WriteForeign(QStringLiteral("jiro"), "yet another"));
        auto keychain = SystemCredentials();
        QCOMPARE(keychain->Store(bare, QStringLiteral("jiro"), QStringLiteral("ours")).status,
                 CredentialAnswer::Status::Done);
        QCOMPARE(keychain->Load(bare, QStringLiteral("jiro")).password, QStringLiteral("ours"));
        QCOMPARE(keychain->Remove(bare, QStringLiteral("jiro")).status, CredentialAnswer::Status::Done);
        QCOMPARE(Raw(bare).blob, QByteArray("another program's secret"));
        QCOMPARE(Raw(QStringLiteral("jiro")).blob, QByteArray("yet another"));
    }
};

QTEST_GUILESS_MAIN(TestWin32Credentials)
#include "test_win32_credentials.moc"
