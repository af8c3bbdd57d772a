#include "DialerReport.h"
#include "apps/pelnova-dialer/DialerWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// Takes the place of the desktop's softphone: notes each URL handed to it.
class TelHandler : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// The stand-in dialer's side of the conversation, driven with Qt's own key events. The real
// keystrokes through X11 are the end-to-end test's part.
class TestDialer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void titleAndAccessKeys();
    void altDDialsAtOnce();
    void accessKeySelectsFocusedField();
    void nameBelongsToTheCallJustStarted();
    void emptyNumberDialsNothing();
    void telUri_data();
    void telUri();

private:
    // Character by character with its text, as typed (keyClicks knows only Latin-1).
    void Type(const QString& text) {
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        }
    }
    QLineEdit* Number() const { return window->findChild<QLineEdit*>(QStringLiteral("number")); }
    QLineEdit* Name() const { return window->findChild<QLineEdit*>(QStringLiteral("name")); }
    DialerReport Report() const { return ReadDialerReport(folder->filePath(QStringLiteral("report.txt"))); }

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<DialerWindow> window;
};

void TestDialer::init() {
    folder = std::make_unique<QTemporaryDir>();
    window = std::make_unique<DialerWindow>(folder->filePath(QStringLiteral("report.txt")), false);
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

void TestDialer::cleanup() {
    window.reset();
    folder.reset();
}

// Alt+N and Alt+Shift+N are different chords: each reaches only its own field.
void TestDialer::titleAndAccessKeys() {
    QCOMPARE(window->windowTitle(), QStringLiteral("ﾀﾞｲﾔﾗｰ"));
    QCOMPARE(window->findChild<QPushButton*>(QStringLiteral("dial"))->text(), QStringLiteral("ダイヤル(&D)"));

    QTest::keyClick(window.get(), Qt::Key_N, Qt::AltModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), Name());
    QTest::keyClick(window.get(), Qt::Key_N, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), Number());
    QTest::keyClick(window.get(), Qt::Key_N, Qt::AltModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), Name());
    QCOMPARE(Number()->text(), QString());
    QCOMPARE(Name()->text(), QString());
}

// Qt's own buttons click a tenth of a second after their access key; the name typed at once after
// Alt+D would then belong to the previous call.
void TestDialer::altDDialsAtOnce() {
    QTest::keyClick(window.get(), Qt::Key_N, Qt::AltModifier);
    Type(QStringLiteral("0312345678"));
    QTest::keyClick(window.get(), Qt::Key_D, Qt::AltModifier);
    QCOMPARE(Report().calls, QStringList{QStringLiteral("0312345678\t")});
}

// A stray click left the focus in the number field: Alt+N still selects the old number, so the
// new one replaces it rather than joining it. The same for the name.
void TestDialer::accessKeySelectsFocusedField() {
    QTest::keyClick(window.get(), Qt::Key_N, Qt::AltModifier);
    Type(u"03-0000-1000"_qs);
    QTest::mouseClick(Number(), Qt::LeftButton, {}, QPoint(5, Number()->height() / 2));
    QCOMPARE(QApplication::focusWidget(), Number());
    QVERIFY(!Number()->hasSelectedText());
    QTest::keyClick(window.get(), Qt::Key_N, Qt::AltModifier);
    Type(u"03-0001-1001"_qs);
    QCOMPARE(Number()->text(), u"03-0001-1001"_qs);

    QTest::keyClick(window.get(), Qt::Key_N, Qt::AltModifier | Qt::ShiftModifier);
    Type(u"山田"_qs);
    QTest::keyClick(window.get(), Qt::Key_N, Qt::AltModifier | Qt::ShiftModifier);
    Type(u"佐藤"_qs);
    QCOMPARE(Name()->text(), u"佐藤"_qs);
}

void TestDialer::nameBelongsToTheCallJustStarted() {
    for (const auto& [number, name] :
         {std::pair{u"0312345678"_qs, u"山田太郎"_qs}, {u"0698765432"_qs, u"%+^~"_qs}}) {
        QTest::keyClick(window.get(), Qt::Key_N, Qt::AltModifier);
        Type(number); // replaces the number of the call before, selected by the access key
        QTest::keyClick(window.get(), Qt::Key_D, Qt::AltModifier);
        QTest::keyClick(window.get(), Qt::Key_N, Qt::AltModifier | Qt::ShiftModifier);
        Type(name);
    }
    const DialerReport report = Report();
    QVERIFY(report.read);
    QCOMPARE(report.pid, QCoreApplication::applicationPid());
    QCOMPARE(report.number, u"0698765432"_qs);
    QCOMPARE(report.name, u"%+^~"_qs);
    QCOMPARE(report.calls, (QStringList{u"0312345678\t山田太郎"_qs, u"0698765432\t%+^~"_qs}));
    const auto* calls = window->findChild<QListWidget*>(QStringLiteral("calls"));
    QCOMPARE(calls->count(), 2);
    QCOMPARE(calls->item(0)->text(), u"0312345678　山田太郎"_qs);
}

void TestDialer::emptyNumberDialsNothing() {
    QTest::keyClick(window.get(), Qt::Key_D, Qt::AltModifier);
    QTest::keyClick(window.get(), Qt::Key_N, Qt::AltModifier | Qt::ShiftModifier);
    Type(u"山田"_qs);
    const DialerReport report = Report();
    QCOMPARE(report.calls, QStringList());
    QCOMPARE(report.name, u"山田"_qs);
}

void TestDialer::telUri_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("uri");
    QTest::newRow("hyphens") << "03-1234-5678"
                             << "tel:03-1234-5678";
    QTest::newRow("other visual separators") << "(03)1234.5678"
                                             << "tel:(03)1234.5678";
    QTest::newRow("star and hash") << "*31#0312345678"
                                   << "tel:*31%230312345678";
    QTest::newRow("global, with spaces") << "+81 3 1234 5678"
                                         << "tel:+81%203%201234%205678";
    QTest::newRow("a percent sign") << "%41"
                                    << "tel:%2541";
    QTest::newRow("parameter and query syntax") << "03;ext=1?a&b/c"
                                                << "tel:03%3Bext%3D1%3Fa%26b%2Fc";
    QTest::newRow("markup") << "<b>1</b>"
                            << "tel:%3Cb%3E1%3C%2Fb%3E";
    QTest::newRow("full-width digits") << "０３"
                                       << "tel:%EF%BC%90%EF%BC%93";
}

// The number reaches the softphone as typed: the URI it is handed is exactly the encoded one,
// decodes back to the number, and has no fragment.
void TestDialer::telUri() {
    QFETCH(QString, number);
    QFETCH(QString, uri);
    QCOMPARE(TelUri(number), uri);

    TelHandler handler;
    QDesktopServices::setUrlHandler(QStringLiteral("tel"), &handler, "open");
    DialerWindow dialer(QString(), true);
    dialer.show();
    QApplication::setActiveWindow(&dialer);
    QVERIFY(QTest::qWaitForWindowActive(&dialer));
    dialer.findChild<QLineEdit*>(QStringLiteral("number"))->setText(number);
    QTest::keyClick(&dialer, Qt::Key_D, Qt::AltModifier);
    QDesktopServices::unsetUrlHandler(QStringLiteral("tel"));

    QCOMPARE(handler.urls.size(), 1);
    const QUrl& url = handler.urls.constFirst();
    QCOMPARE(QString::fromLatin1(url.toEncoded()), uri);
    QCOMPARE(url.scheme(), u"tel"_qs);
    QCOMPARE(url.path(QUrl::FullyDecoded), number);
    QVERIFY(!url.hasFragment());
    const auto* status = dialer.findChild<QLabel*>(QStringLiteral("status"));
    QCOMPARE(status->textFormat(), Qt::PlainText);
    QCOMPARE(status->text(), number + u" に発信しました"_qs);
}

QTEST_MAIN(TestDialer)
#include "test_dialer.moc"
