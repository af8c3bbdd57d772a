/*
 * Runs DialSelected against a fake desktop that notes what it is asked to do as strings, and
 * compares the notes with an expected list. Steps() gives the notes of a dial that goes well; the
 * failure tests cut that list, mark an entry as failed or put further entries in at the point of
 * failure. The question and the error boxes are caught by a recorder, or shown for real and
 * pressed by a helper or a timer. Whatever answers the box has to be set up before DialSelected is
 * called, because the question is asked and answered inside that call.
 */
#include "FakeDesktop.h"
#include "dialing/DialSelected.h"
#include "tests/support/RealBoxes.h"
#include "widgets/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// The tests that go through Dial() use this number and name, and Steps() falls back on them, so
// the expected notes follow when they change. The question text below spells both out and has to
// be changed by hand.
const QString number = QStringLiteral("03-1234-5678");
const QString name = QStringLiteral("山田太郎");
// Handed to DialSelected as the program to start. The fake desktop notes the path after "start ",
// so no such file has to exist.
const QString dialer = QStringLiteral("/opt/pelnova/pelnova-dialer");
// Written out whole, so that answerNoSendsNothing checks the exact wording, line break included.
// dialerRunning builds the same sentence from its row's values instead.
const QString question =
    QStringLiteral("名前： 山田太郎\r\n電話番号：03-1234-5678 にダイヤルしますよろしいですか");

// The six actions after the question, as the fake notes them.
QStringList Steps(const QString& num = number, const QString& who = name) {
    // The order matters, since tests pick steps by index: Steps()[0] is the activation, Steps()[3]
    // the Alt+D that dials and Steps()[5] the name. The name comes after Alt+D because it belongs
    // to the call just started.
    return {QStringLiteral("activate ﾀﾞｲﾔﾗｰ"),   QStringLiteral("chord Alt+N"),
            QStringLiteral("text ") + num,       QStringLiteral("chord Alt+D"),
            QStringLiteral("chord Alt+Shift+N"), QStringLiteral("text ") + who};
}

// The timeout limits the wait for the window of a dialer that has just been started. Two seconds
// leave room for a slow machine; the test in which no window comes passes a shorter one.
void Dial(FakeDesktop& desktop, std::chrono::milliseconds timeout = 2s) {
    DialSelected(nullptr, number, name, desktop, dialer, timeout);
}

} // namespace

// Every test builds its own FakeDesktop, so settings and notes do not carry over. A slot whose
// name ends in _data fills the table for the slot without that ending, which then runs once per
// row.
class TestDialSelected : public QObject {
    Q_OBJECT
private slots:
    void answerNoSendsNothing();
    void questionWaitsForAnAnswer();
    void dialerRunning_data();
    void dialerRunning();
    void dialerStartedWhenNotRunning();
    void failedStepResumesWithTheNext_data();
    void failedStepResumesWithTheNext();
    void dialerBroughtUpOnlyOnce();
    void dialerCannotStart();
    void dialerWindowNeverAppears();
    void dialerCannotBeActivated();
    void longerThanTheFieldsIsNotDialled_data();
    void longerThanTheFieldsIsNotDialled();
    void dialerGoneMidway_data();
    void dialerGoneMidway();
    void questionGoneBeforeFirstKey();
};

// The dialer is set as running, so a dial that went on in spite of the No would leave notes. The
// empty list shows that not even the activation was tried.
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

// Esc and the close box of the real question do not answer it; いいえ then sends nothing.
void TestDialSelected::questionWaitsForAnAnswer() {
    // The box is really shown here, because a recorded one could not tell whether Esc or the close
    // box would have ended it.
    RealBoxes boxes{QMessageBox::No};
    FakeDesktop desktop;
    desktop.dialerRunning = true;
    Dial(desktop);
    QCOMPARE(boxes.seen.size(), size_t(1));
    QCOMPARE(boxes.seen[0].title, QStringLiteral("ダイヤルの確認"));
    QVERIFY(!boxes.seen[0].closeButton);
    QVERIFY(boxes.seen[0].survivedEsc);
    QVERIFY(boxes.seen[0].survivedClose);
    QCOMPARE(desktop.actions, QStringList());
}

// Number and name go out as they are: characters that keystroke syntaxes treat as modifiers or
// groups included.
void TestDialSelected::dialerRunning_data() {
    QTest::addColumn<QString>("num");
    QTest::addColumn<QString>("who");
    QTest::newRow("plain") << number << name;
    // Text such as "+", "^", "%" or "(" stands for a modifier or a group in some keystroke
    // syntaxes. The expected notes hold it unescaped.
    QTest::newRow("key syntax characters")
        << QStringLiteral("+81(3)1234^5678") << QStringLiteral("%+^~(){}[]");
    QTest::newRow("full-width and spaces")
        << QStringLiteral("０３　１２３４") << QStringLiteral("山田 太郎　様");
    // The longest pair that is still dialled: 32 characters of number and 64 of name. One more of
    // either, 33 or 65, is refused in longerThanTheFieldsIsNotDialled.
    QTest::newRow("as long as the fields hold") << QString(32, u'9') << QString(64, u'名');
}

void TestDialSelected::dialerRunning() {
    QFETCH(QString, num);
    QFETCH(QString, who);
    MessageBox::Recorder boxes;
    FakeDesktop desktop;
    desktop.dialerRunning = true;
    // Called directly because Dial() has a fixed number and name. The timeout is left to the
    // function's own default; with the dialer running there is no window to wait for.
    DialSelected(nullptr, num, who, desktop, dialer);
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
    // The window does not come up at once after the start, so DialSelected has to look for it
    // repeatedly. Those looks leave no notes: in the expected list the successful activation
    // follows the start directly.
    desktop.checksUntilWindow = 3;
    Dial(desktop);
    QStringList expected{QStringLiteral("activate ﾀﾞｲﾔﾗｰ failed"), QStringLiteral("start ") + dialer,
                         QStringLiteral("activate ﾀﾞｲﾔﾗｰ")};
    // The activation is already in the list above, so the first of the six steps is left out here.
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
        // The question counts as step 1, so index 0, the activation, is named "step 2" and index 5
        // "step 7".
        QTest::addRow("step %d", step + 2) << step;
    }
}

void TestDialSelected::failedStepResumesWithTheNext() {
    QFETCH(int, failing);
    MessageBox::Recorder boxes;
    FakeDesktop desktop;
    desktop.dialerRunning = true;
    // The step to fail is picked by the text of its note, which works because the six texts
    // differ.
    desktop.failOnce << Steps()[failing];
    Dial(desktop);
    // With failing = 2 the list becomes activate, Alt+N, "text 03-1234-5678 failed", activate,
    // Alt+D, Alt+Shift+N and the name. The failed step is not repeated. With failing = 0 the
    // second activation stands in for the first.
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
    // Two steps fail after the start, one in the middle and one at the end, to show that neither
    // brings a further activation.
    desktop.failOnce << QStringLiteral("chord Alt+D") << QStringLiteral("text ") + name;
    Dial(desktop);
    // Alt+D is lost, yet Alt+Shift+N and the name still go out. With a dialer that was running
    // from the beginning, the first failure would have put another activation after "chord Alt+D
    // failed".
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
    // The first box is the question, answered Yes by the recorder since no other answer was set.
    // The error is therefore calls[1].
    QCOMPARE(boxes.calls.size(), size_t(2));
    QCOMPARE(boxes.calls[1].title, QStringLiteral("ダイヤルエラー"));
    // The path is shown with the separators of the platform, so the expected text is converted in
    // the same way.
    QCOMPARE(boxes.calls[1].text,
             QStringLiteral("ダイヤラーを起動できませんでした\r\n") + QDir::toNativeSeparators(dialer));
    QCOMPARE(boxes.calls[1].icon, MessageBox::Icon::Critical);
    QCOMPARE(boxes.calls[1].buttons, MessageBox::Buttons::Ok);
}

void TestDialSelected::dialerWindowNeverAppears() {
    MessageBox::Recorder boxes;
    FakeDesktop desktop;
    // Stands for a window that does not come up at all. The short timeout below keeps the test
    // from waiting the usual two seconds.
    desktop.checksUntilWindow = -1;
    Dial(desktop, 150ms);
    // There is no second activation: when the wait runs out, the dial ends without trying to bring
    // up a window that is not there.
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
    // The first failure is the step itself, the second the one attempt to bring the dialer back.
    // As its window exists, nothing is started, and no key follows.
    QCOMPARE(desktop.actions, (QStringList{QStringLiteral("activate ﾀﾞｲﾔﾗｰ failed"),
                                           QStringLiteral("activate ﾀﾞｲﾔﾗｰ failed")}));
    QCOMPARE(desktop.starts, 0);
    QCOMPARE(desktop.strayKeys, 0);
    QCOMPARE(boxes.calls.size(), size_t(2));
    QCOMPARE(boxes.calls[1].text,
             QStringLiteral("ダイヤラーの画面を前面に出せないため、ダイヤルを中止しました"));
    QCOMPARE(boxes.calls[1].icon, MessageBox::Icon::Critical);
}

void TestDialSelected::longerThanTheFieldsIsNotDialled_data() {
    QTest::addColumn<QString>("num");
    QTest::addColumn<QString>("who");
    // Each row makes one of the two values too long and leaves the other valid, so the refusal can
    // be put down to that value.
    QTest::newRow("number") << QString(33, u'9') << name;
    QTest::newRow("name") << number << QString(65, u'名');
    QTest::newRow("a thousand digits") << QString(1000, u'1') << name;
}

// Only a book edited by hand holds such an entry: the user is told, and nothing is asked, started
// or typed.
void TestDialSelected::longerThanTheFieldsIsNotDialled() {
    QFETCH(QString, num);
    QFETCH(QString, who);
    MessageBox::Recorder boxes;
    FakeDesktop desktop;
    DialSelected(nullptr, num, who, desktop, dialer);
    // The single box is the error itself. Had the question been asked first, there would be two.
    QCOMPARE(boxes.calls.size(), size_t(1));
    QCOMPARE(boxes.calls[0].title, QStringLiteral("ダイヤルエラー"));
    QCOMPARE(boxes.calls[0].buttons, MessageBox::Buttons::Ok);
    QCOMPARE(desktop.actions, QStringList());
    QCOMPARE(desktop.starts, 0);
}

void TestDialSelected::dialerGoneMidway_data() {
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("closes");
    // Stops at index 4: after the last step no key is left that could go astray. Each step gives
    // two rows, ten in all, numbered from 2 as above.
    for (int step = 0; step < 5; ++step) {
        QTest::addRow("closed after step %d", step + 2) << step << true;
        QTest::addRow("another window in front after step %d", step + 2) << step << false;
    }
}

// A dialer that closes, or loses the keyboard to another window, between two steps gets no more
// keys, and neither does the other window: the dial stops and says so.
void TestDialSelected::dialerGoneMidway() {
    QFETCH(int, after);
    QFETCH(bool, closes);
    MessageBox::Recorder boxes;
    FakeDesktop desktop;
    desktop.dialerRunning = true;
    desktop.focusLostAfter = Steps()[after];
    desktop.dialerClosesThen = closes;
    Dial(desktop);
    // The step after which the focus goes still counts as done. With after = 2 the notes are the
    // activation, Alt+N and the number, and Alt+D is held back. Unlike a failed step, a lost
    // window is not activated again.
    QCOMPARE(desktop.actions, Steps().mid(0, after + 1));
    QCOMPARE(desktop.strayKeys, 0);
    QCOMPARE(desktop.starts, 0);
    QCOMPARE(boxes.calls.size(), size_t(2));
    QCOMPARE(boxes.calls[1].title, QStringLiteral("ダイヤルエラー"));
    QCOMPARE(boxes.calls[1].text, QStringLiteral("ダイヤラーの画面が前面にないため、ダイヤルを中止しました"));
    QCOMPARE(boxes.calls[1].icon, MessageBox::Icon::Critical);
    QCOMPARE(boxes.calls[1].buttons, MessageBox::Buttons::Ok);
}

// The real question box, answered Yes: when the first key goes out, the box is hidden and the
// window it covered has been drawn again since.
void TestDialSelected::questionGoneBeforeFirstKey() {
    QWidget main;
    main.resize(400, 300);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // One filter serves both the main window and the box. A paint counts only once the box has
    // been hidden, as an earlier one would say nothing about the uncovered window. The QPointer
    // turns null if the box is destroyed.
    struct Watch : QObject {
        QPointer<QWidget> box;
        bool boxHidden = false;
        bool paintedSince = false;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (watched == box && event->type() == QEvent::Hide) {
                boxHidden = true;
            } else if (boxHidden && event->type() == QEvent::Paint) {
                paintedSince = true;
            }
            // Events are watched and passed on, so that both widgets behave as usual.
            return false;
        }
    } watch;
    main.installEventFilter(&watch);
    QTimer answer;
    // Runs inside the event loop of the modal box, while DialSelected is waiting. It tries again
    // until a visible message box is the active modal widget, then stops itself so that the box is
    // answered once.
    connect(&answer, &QTimer::timeout, &answer, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            return;
        }
        answer.stop();
        // The filter has to be in place before the button is clicked, since the click is what
        // hides the box.
        watch.box = box;
        box->installEventFilter(&watch);
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
            // Only the beginning of the button's text is compared, so whatever follows the word
            // does not matter.
            if (button->text().startsWith(QStringLiteral("はい"))) {
                button->click();
            }
        }
    });
    answer.start(20);

    FakeDesktop desktop;
    desktop.dialerRunning = true;
    // Both start with the failing value: if the hook below did not run, the checks at the end
    // would not pass.
    bool boxVisibleAtFirstKey = true;
    bool paintedAtFirstKey = false;
    desktop.onAction = [&](const QString&) {
        // The hook runs before the action is noted, so an empty list marks the first one. That is
        // the activation, which comes ahead of any key.
        if (desktop.actions.isEmpty()) {
            boxVisibleAtFirstKey = watch.box && watch.box->isVisible();
            paintedAtFirstKey = watch.paintedSince;
        }
    };
    // The main window is passed as the parent here, unlike in Dial(), because the test is about
    // the window that the box covers.
    DialSelected(&main, number, name, desktop, dialer);
    QCOMPARE(desktop.actions, Steps());
    QVERIFY(watch.boxHidden);
    QVERIFY(!boxVisibleAtFirstKey);
    QVERIFY(paintedAtFirstKey);
}

// Supplies a main() with a QApplication, which the real widgets need. The moc file is included
// after it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestDialSelected)
#include "test_dialselected.moc"
