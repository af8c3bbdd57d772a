#include "dialing/DialSelected.h"

#include "book/EntryRules.h"

#include "desktop/Desktop.h"
#include "widgets/MessageBox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QWidget>
#include <functional>

namespace {

const QString problemTitle = QStringLiteral("ダイヤルエラー");

// The register and change dialogs' field lengths. Every key is typed at a user's pace while the
// window waits, so a longer text, which only a book edited by hand can hold, would keep it
// waiting for seconds; such a number could be no real one either.

// A freshly started dialer needs a moment before its window is there. The user's input waits
// meanwhile, so that the dial command cannot be run again from inside itself.
bool WaitForWindow(Desktop& desktop, const QString& title, std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        if (desktop.WindowExists(title)) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(30);
    }
}

// Brings up the dialer after a failed step: started unless its window is there already, and
// then put in front. False (the user told why) when the keys would have nowhere to go.
bool BringUpDialer(QWidget* parent, Desktop& desktop, const QString& dialerPath,
                   std::chrono::milliseconds readyTimeout) {
    const QString title = DialerWindowTitle();
    if (!desktop.WindowExists(title)) {
        if (!desktop.StartProgram(dialerPath)) {
            MessageBox::Inform(parent, problemTitle,
                               QStringLiteral("ダイヤラーを起動できませんでした") + QStringLiteral("\r\n") +
                                   QDir::toNativeSeparators(dialerPath),
                               MessageBox::Icon::Critical);
            return false;
        }
        if (!WaitForWindow(desktop, title, readyTimeout)) {
            MessageBox::Inform(parent, problemTitle,
                               QStringLiteral("ダイヤラーの画面が表示されないため、ダイヤルを中止しました"),
                               MessageBox::Icon::Critical);
            return false;
        }
    }
    if (!desktop.ActivateWindow(title)) {
        MessageBox::Inform(parent, problemTitle,
                           QStringLiteral("ダイヤラーの画面を前面に出せないため、ダイヤルを中止しました"),
                           MessageBox::Icon::Critical);
        return false;
    }
    return true;
}

// The question's box is gone and the windows it covered are drawn again before the first key goes
// out: the typing keeps this thread busy for a while. The user's input waits, as above.
void SettleAfterQuestion(QWidget* parent) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (parent && parent->window()->isVisible()) {
        parent->window()->repaint();
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void DialSelected(QWidget* parent, const QString& number, const QString& name, Desktop& desktop,
                  const QString& dialerPath, std::chrono::milliseconds readyTimeout) {
    if (number.size() > longestNumber || name.size() > longestName) {
        MessageBox::Inform(
            parent, problemTitle,
            QStringLiteral("ダイヤルできるのは、名前が64文字まで、電話番号が32文字までの項目です"),
            MessageBox::Icon::Critical);
        return;
    }
    const QString question = QStringLiteral("名前： ") + name + QStringLiteral("\r\n") +
                             QStringLiteral("電話番号：") + number +
                             QStringLiteral(" にダイヤルしますよろしいですか");
    if (MessageBox::Show(parent, QStringLiteral("ダイヤルの確認"), question, MessageBox::Icon::Question,
                         MessageBox::Buttons::YesNo) != MessageBox::Answer::Yes) {
        return;
    }

    SettleAfterQuestion(parent);

    const QString title = DialerWindowTitle();
    const std::function<bool()> steps[] = {
        [&] { return desktop.ActivateWindow(title); },
        [&] { return desktop.SendChord(QKeyCombination(Qt::AltModifier, Qt::Key_N)); },
        [&] { return desktop.SendText(number); },
        [&] { return desktop.SendChord(QKeyCombination(Qt::AltModifier, Qt::Key_D)); },
        [&] { return desktop.SendChord(QKeyCombination(Qt::AltModifier | Qt::ShiftModifier, Qt::Key_N)); },
        [&] { return desktop.SendText(name); },
    };
    // A failed step brings up the dialer and the sequence goes on with the next step; the
    // dialer is brought up once per dial, and later failures only skip their step.
    bool broughtUp = false;
    bool first = true;
    for (const auto& step : steps) {
        // Keys go to the dialer only: one that has gone (or lost the keyboard) since the last
        // step ends the dial.
        if (!first && !desktop.WindowIsActive(title)) {
            MessageBox::Inform(parent, problemTitle,
                               QStringLiteral("ダイヤラーの画面が前面にないため、ダイヤルを中止しました"),
                               MessageBox::Icon::Critical);
            return;
        }
        first = false;
        if (step() || broughtUp) {
            continue;
        }
        broughtUp = true;
        if (!BringUpDialer(parent, desktop, dialerPath, readyTimeout)) {
            return;
        }
    }
}
