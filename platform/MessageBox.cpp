/*
 * Shows a message box and returns the answer, or, while a Recorder exists, notes the call and
 * answers from its script without opening anything. Recorders nest through previous_, so they must
 * be destroyed in the reverse order of their making.
 */
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace MessageBox {

namespace {
Recorder* recorder = nullptr;

QMessageBox::Icon qtIcon(Icon icon) {
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

Recorder::Recorder() : previous_(recorder) {
    recorder = this;
}
Recorder::~Recorder() {
    recorder = previous_;
}

Answer Show(QWidget* parent, const QString& title, const QString& text, Icon icon, Buttons buttons) {
    if (recorder) {
        recorder->calls.push_back({title, text, icon, buttons});
        // An Ok box takes nothing from the script; only questions use up its answers, and once it
        // is empty they get Yes.
        if (buttons == Buttons::Ok) {
            return Answer::Ok;
        }
        if (recorder->script.empty()) {
            return Answer::Yes;
        }
        const Answer next = recorder->script.front();
        recorder->script.pop_front();
        return next;
    }

    QMessageBox box(qtIcon(icon), title, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                    QMessageBox::NoButton, parent);
    // The texts carry names and numbers: never let Qt take them for markup.
    box.setTextFormat(Qt::PlainText);
    if (buttons == Buttons::Ok) {
        box.setStandardButtons(QMessageBox::Ok);
        // The button exists only after setStandardButtons, so its text is set afterwards.
        box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    } else {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
        box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
        box.setDefaultButton(QMessageBox::Yes);
    }
    const int result = box.exec();
    if (buttons == Buttons::Ok) {
        return Answer::Ok;
    }
    // Any result but Yes counts as No, including a box closed without a choice.
    return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

} // namespace MessageBox
