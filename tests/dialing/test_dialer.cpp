#include "DialerReport.h"
#include "platform/dialer/DialerWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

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

QTEST_MAIN(TestDialer)
#include "test_dialer.moc"
