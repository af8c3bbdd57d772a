#include "FakeDesktop.h"
#include "dialing/DialSelected.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString number = QStringLiteral("03-1234-5678");
const QString name = QStringLiteral("山田太郎");
const QString tooltip = QStringLiteral("名前： 山田太郎");
const QString dialer = QStringLiteral("/opt/pelnova/pelnova-dialer");
const QString question =
    QStringLiteral("名前： 山田太郎\r\n電話番号：03-1234-5678 にダイヤルしますよろしいですか");

// The six actions after the question, as the fake notes them.
QStringList Steps(const QString& num = number, const QString& who = name) {
    return {QStringLiteral("activate ﾀﾞｲﾔﾗｰ"),   QStringLiteral("chord Alt+N"),
            QStringLiteral("text ") + num,       QStringLiteral("chord Alt+D"),
            QStringLiteral("chord Alt+Shift+N"), QStringLiteral("text ") + who};
}

void Dial(FakeDesktop& desktop, std::chrono::milliseconds timeout = 2s) {
    DialSelected(nullptr, number, tooltip, name, desktop, dialer, timeout);
}

} // namespace

class TestDialSelected : public QObject {
    Q_OBJECT
private slots:
    void answerNoSendsNothing();
    void dialerRunning_data();
    void dialerRunning();
    void dialerStartedWhenNotRunning();
    void failedStepResumesWithTheNext_data();
    void failedStepResumesWithTheNext();
    void dialerBroughtUpOnlyOnce();
    void dialerCannotStart();
    void dialerWindowNeverAppears();
    void dialerCannotBeActivated();
};

void TestDialSelected::answerNoSendsNothing() {
    MessageBox::Recorder boxes;
    boxes.Answer(MessageBox::Answer::No);
    FakeDesktop desktop;
    desktop.dialerRunning = true;
    Dial(desktop);
    QCOMPARE(boxes.calls.size(), size_t(1));
    QCOMPARE(boxes.calls[0].title, QStringLiteral("ダイヤルの確認"));
    QCOMPARE(boxes.calls[0].text, question);
    QCOMPARE(boxes.calls[0].icon, MessageBox::Icon::Question);
    QCOMPARE(boxes.calls[0].buttons, MessageBox::Buttons::YesNo);
    QCOMPARE(desktop.actions, QStringList());
}

// Number and name go out as they are: characters that keystroke syntaxes treat as modifiers or
// groups included.
void TestDialSelected::dialerRunning_data() {
    QTest::addColumn<QString>("num");
    QTest::addColumn<QString>("who");
    QTest::newRow("plain") << number << name;
    QTest::newRow("key syntax characters")
        << QStringLiteral("+81(3)1234^5678") << QStringLiteral("%+^~(){}[]");
    QTest::newRow("full-width and spaces")
        << QStringLiteral("０３　１２３４") << QStringLiteral("山田 太郎　様");
}

void TestDialSelected::dialerRunning() {
    QFETCH(QString, num);
    QFETCH(QString, who);
    MessageBox::Recorder boxes;
    FakeDesktop desktop;
    desktop.dialerRunning = true;
    DialSelected(nullptr, num, QStringLiteral("名前： ") + who, who, desktop, dialer);
    QCOMPARE(boxes.calls.size(), size_t(1));
    QCOMPARE(boxes.calls[0].text, QStringLiteral("名前： ") + who + QStringLiteral("\r\n電話番号：") + num +
                                      QStringLiteral(" にダイヤルしますよろしいですか"));
    QCOMPARE(desktop.actions, Steps(num, who));
    QCOMPARE(desktop.starts, 0);
    QCOMPARE(desktop.strayKeys, 0);
}

void TestDialSelected::dialerStartedWhenNotRunning() {
    MessageBox::Recorder boxes;
    FakeDesktop desktop;
    desktop.checksUntilWindow = 3;
    Dial(desktop);
    QStringList expected{QStringLiteral("activate ﾀﾞｲﾔﾗｰ failed"), QStringLiteral("start ") + dialer,
                         QStringLiteral("activate ﾀﾞｲﾔﾗｰ")};
    expected += Steps().mid(1);
    QCOMPARE(desktop.actions, expected);
    QCOMPARE(desktop.starts, 1);
    QCOMPARE(desktop.strayKeys, 0);
    QCOMPARE(boxes.calls.size(), size_t(1)); // the question only
}

// With the dialer running, a failure brings it to the front again (it is not started twice)
// and the sequence goes on after the failed step.
void TestDialSelected::failedStepResumesWithTheNext_data() {
    QTest::addColumn<int>("failing");
    for (int step = 0; step < 6; ++step) {
        QTest::addRow("step %d", step + 2) << step;
    }
}

void TestDialSelected::failedStepResumesWithTheNext() {
    QFETCH(int, failing);
    MessageBox::Recorder boxes;
    FakeDesktop desktop;
    desktop.dialerRunning = true;
    desktop.failOnce << Steps()[failing];
    Dial(desktop);
    QStringList expected = Steps().mid(0, failing + 1);
    expected.last() += QStringLiteral(" failed");
    expected << QStringLiteral("activate ﾀﾞｲﾔﾗｰ");
    expected += Steps().mid(failing + 1);
    QCOMPARE(desktop.actions, expected);
    QCOMPARE(desktop.starts, 0);
    QCOMPARE(desktop.strayKeys, 0);
    QCOMPARE(boxes.calls.size(), size_t(1));
}

// After the dialer was started, a later failure only loses its own step.
void TestDialSelected::dialerBroughtUpOnlyOnce() {
    MessageBox::Recorder boxes;
    FakeDesktop desktop;
    desktop.failOnce << QStringLiteral("chord Alt+D") << QStringLiteral("text ") + name;
    Dial(desktop);
    const QStringList expected{
        QStringLiteral("activate ﾀﾞｲﾔﾗｰ failed"), QStringLiteral("start ") + dialer,
        QStringLiteral("activate ﾀﾞｲﾔﾗｰ"),        QStringLiteral("chord Alt+N"),
        QStringLiteral("text ") + number,         QStringLiteral("chord Alt+D failed"),
        QStringLiteral("chord Alt+Shift+N"),      QStringLiteral("text ") + name + QStringLiteral(" failed")};
    QCOMPARE(desktop.actions, expected);
    QCOMPARE(desktop.starts, 1);
    QCOMPARE(boxes.calls.size(), size_t(1));
}

void TestDialSelected::dialerCannotStart() {
    MessageBox::Recorder boxes;
    FakeDesktop desktop;
    desktop.startWorks = false;
    Dial(desktop);
    QCOMPARE(desktop.actions, (QStringList{QStringLiteral("activate ﾀﾞｲﾔﾗｰ failed"),
                                           QStringLiteral("start ") + dialer + QStringLiteral(" failed")}));
    QCOMPARE(boxes.calls.size(), size_t(2));
    QCOMPARE(boxes.calls[1].title, QStringLiteral("ダイヤルエラー"));
    QCOMPARE(boxes.calls[1].text,
             QStringLiteral("ダイヤラーを起動できませんでした\r\n") + QDir::toNativeSeparators(dialer));
    QCOMPARE(boxes.calls[1].icon, MessageBox::Icon::Critical);
    QCOMPARE(boxes.calls[1].buttons, MessageBox::Buttons::Ok);
}

void TestDialSelected::dialerWindowNeverAppears() {
    MessageBox::Recorder boxes;
    FakeDesktop desktop;
    desktop.checksUntilWindow = -1;
    Dial(desktop, 150ms);
    QCOMPARE(desktop.actions,
             (QStringList{QStringLiteral("activate ﾀﾞｲﾔﾗｰ failed"), QStringLiteral("start ") + dialer}));
    QCOMPARE(desktop.starts, 1);
    QCOMPARE(boxes.calls.size(), size_t(2));
    QCOMPARE(boxes.calls[1].title, QStringLiteral("ダイヤルエラー"));
    QCOMPARE(boxes.calls[1].text,
             QStringLiteral("ダイヤラーの画面が表示されないため、ダイヤルを中止しました"));
    QCOMPARE(boxes.calls[1].icon, MessageBox::Icon::Critical);
}

// The window is there but will not come to the front: the keys would land elsewhere.
void TestDialSelected::dialerCannotBeActivated() {
    MessageBox::Recorder boxes;
    FakeDesktop desktop;
    desktop.dialerRunning = true;
    desktop.activationWorks = false;
    Dial(desktop);
    QCOMPARE(desktop.actions, (QStringList{QStringLiteral("activate ﾀﾞｲﾔﾗｰ failed"),
                                           QStringLiteral("activate ﾀﾞｲﾔﾗｰ failed")}));
    QCOMPARE(desktop.starts, 0);
    QCOMPARE(desktop.strayKeys, 0);
    QCOMPARE(boxes.calls.size(), size_t(2));
    QCOMPARE(boxes.calls[1].text,
             QStringLiteral("ダイヤラーの画面を前面に出せないため、ダイヤルを中止しました"));
    QCOMPARE(boxes.calls[1].icon, MessageBox::Icon::Critical);
}

QTEST_MAIN(TestDialSelected)
#include "test_dialselected.moc"
