// PELVCARD's sync page against a real Radicale over TLS with a self-signed certificate.
#include "apps/pelvcard/SyncForm.h"
#include "storage/BookFile.h"
#include "tests/support/DavServer.h"
#include "tests/support/TestFiles.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSslCertificate>
#include <QTest>

class TestSyncWindow : public QObject {
    Q_OBJECT

    DavServer::Server secure;
    QTemporaryDir folder;

    struct Page {
        SyncForm form{nullptr};
        Page(const QString& server, const QString& book, const QString& password) {
            form.show();
            form.findChild<QLineEdit*>("Text1")->setText(server);
            form.findChild<QLineEdit*>("Text2")->setText(DavServer::user);
            form.findChild<QLineEdit*>("Text3")->setText(password);
            FileDialog::Recorder files;
            files.Answer(book);
            Click("Command1");
        }
        void Click(const char* name) {
            QTest::mouseClick(form.findChild<QPushButton*>(name), Qt::LeftButton);
        }
        QString Report() { return form.findChild<QPlainTextEdit*>("Text5")->toPlainText(); }
    };

private slots:
    void initTestCase() {
        // No keychain: a typed password is kept nowhere, and never in the keychain of whoever runs this.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pelnova-test-bus");
        if (!DavServer::Available()) {
            QSKIP("Radicale is not installed (apt-get install radicale)");
        }
        QVERIFY(secure.Start(true));
        QVERIFY(secure.MakeContacts());
    }

    // Asked with the fingerprint, No by default: nothing written. Yes: the sync is tried again
    // and the certificate kept, so that the next sync asks nothing.
    void untrustedCertificateAsked() {
        const QByteArray fingerprint =
            QSslCertificate::fromPath(secure.CertificatePath(QStringLiteral("first")))
                .value(0)
                .digest(QCryptographicHash::Sha256)
                .toHex(':')
                .toUpper();
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("pelnova210.dat"));
        const QStringList data = secure.Data();
        Page page(secure.Root(), book, DavServer::password);
        {
            MessageBox::Recorder boxes;
            page.Click("Command3");
            QCOMPARE(boxes.calls.size(), size_t(2));
            QCOMPARE(boxes.calls[0].buttons, MessageBox::Buttons::YesNoDefaultNo);
            QVERIFY2(boxes.calls[0].text.contains(QString::fromLatin1(fingerprint)),
                     qPrintable(boxes.calls[0].text));
            QCOMPARE(boxes.calls[1].icon, MessageBox::Icon::Critical);
            QVERIFY(!QFile::exists(book));
        }
        {
            MessageBox::Recorder boxes;
            boxes.Answer(MessageBox::Answer::Yes);
            page.Click("Command3");
            QCOMPARE(boxes.calls.size(), size_t(2));
            QCOMPARE(boxes.calls[1].title, QStringLiteral("同期完了の確認"));
            QVERIFY2(page.Report().contains(QStringLiteral("090-1111-2222")), qPrintable(page.Report()));
            PhoneBook synced;
            QCOMPARE(ReadBook(ReadTestFile(book), synced).outcome, LoadOutcome::Loaded);
            QCOMPARE(synced.Count(), 1);
        }
        {
            MessageBox::Recorder boxes;
            page.Click("Command3");
            QCOMPARE(boxes.calls.size(), size_t(1));
            QCOMPARE(boxes.calls[0].title, QStringLiteral("同期完了の確認"));
        }
        QCOMPARE(secure.Data(), data); // the sync only reads
    }

    // With deletions allowed, the window asks: No keeps them and syncs the rest. A sync that
    // would empty the book asks a second time, naming the count, No by default.
    void deletionsAsked() {
        const QString book = folder.filePath(QStringLiteral("asked.dat"));
        QCOMPARE(secure.MakeBook(QStringLiteral("/taro/asked/"), QStringLiteral("尋ねる")).status, 201);
        const auto path = [](int i) { return QStringLiteral("/taro/asked/c%1.vcf").arg(i); };
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(secure.Put(path(i),
                                DavServer::Card(QStringLiteral("a%1").arg(i), QStringLiteral("佐藤%1").arg(i),
                                                QStringLiteral("090-2000-%1").arg(i, 4, 10, QChar(u'0')),
                                                "X-PHONETIC-LAST-NAME:さとう\r\n")),
                     201);
        }
        Page page(secure.Root(), book, DavServer::password);
        page.form.findChild<QLineEdit*>("Text4")->setText(QStringLiteral("尋ねる"));
        page.form.findChild<QCheckBox*>("Check1")->setChecked(true);
        const auto count = [&] {
            PhoneBook synced;
            return ReadBook(ReadTestFile(book), synced).outcome == LoadOutcome::Loaded ? synced.Count() : -1;
        };
        {
            MessageBox::Recorder boxes;
            boxes.Answer(MessageBox::Answer::Yes); // the certificate
            page.Click("Command3");
            QCOMPARE(count(), 12);
        }
        const auto remove = [&](int i) {
            QCOMPARE(DavServer::Http("DELETE", QUrl(secure.Root() + path(i))).status, 200);
        };
        remove(0);
        {
            MessageBox::Recorder boxes;
            boxes.Answer(MessageBox::Answer::No);
            page.Click("Command3");
            QCOMPARE(boxes.calls.size(), size_t(2));
            QCOMPARE(boxes.calls[0].title, QStringLiteral("削除の確認"));
            QCOMPARE(boxes.calls[1].title, QStringLiteral("同期完了の確認"));
            QCOMPARE(boxes.calls[1].text,
                     QStringLiteral("同期が終わりました（サーバーで削除されたカードの項目は残しました）"));
            QCOMPARE(count(), 12);
        }
        for (int i = 1; i < 12; ++i) {
            remove(i);
        }
        const QByteArray before = ReadTestFile(book);
        {
            MessageBox::Recorder boxes;
            boxes.Answer(MessageBox::Answer::Yes);
            page.Click("Command3");
            QCOMPARE(boxes.calls.size(), size_t(3));
            QCOMPARE(boxes.calls[1].buttons, MessageBox::Buttons::YesNoDefaultNo);
            QVERIFY2(boxes.calls[1].text.contains(QStringLiteral("項目12件がすべて削除されます")),
                     qPrintable(boxes.calls[1].text));
            QCOMPARE(boxes.calls[2].title, QStringLiteral("同期エラー"));
            QCOMPARE(ReadTestFile(book), before);
        }
        {
            MessageBox::Recorder boxes;
            boxes.Answer(MessageBox::Answer::Yes);
            boxes.Answer(MessageBox::Answer::Yes);
            page.Click("Command3");
            QCOMPARE(boxes.calls.size(), size_t(3));
            QCOMPARE(boxes.calls[2].title, QStringLiteral("同期完了の確認"));
            QCOMPARE(count(), 0);
        }
    }

    // A server address with a user name and password is refused before anything is asked or sent.
    void serverWithUserInfo() {
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("pelnova210.dat"));
        Page page(QStringLiteral("https://taro:secret@127.0.0.1:%1/").arg(secure.port), book,
                  DavServer::password);
        MessageBox::Recorder boxes;
        page.Click("Command3");
        QCOMPARE(boxes.calls.size(), size_t(1));
        QCOMPARE(boxes.calls[0].title,
                 QStringLiteral("同期の確認")); // the form's own check, as for an empty field
        QVERIFY2(boxes.calls[0].text.contains(QStringLiteral("ユーザー名やパスワードを含めないで")) &&
                     !boxes.calls[0].text.contains(QStringLiteral("secret")),
                 qPrintable(boxes.calls[0].text));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // An empty password field means the kept one; without a keychain there is none to use.
    void emptyPasswordWithoutKeychain() {
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("pelnova210.dat"));
        Page page(secure.Root(), book, {});
        MessageBox::Recorder boxes;
        page.Click("Command3");
        QCOMPARE(boxes.calls.size(), size_t(1));
        QCOMPARE(boxes.calls[0].text, QStringLiteral("パスワードを入力して下さい"));
        QVERIFY(!QFile::exists(book));
    }
};

QTEST_MAIN(TestSyncWindow)
#include "test_syncwindow.moc"
