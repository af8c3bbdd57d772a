#include "widgets/MessageBox.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

#if defined(Q_OS_LINUX)
#include <QGuiApplication>
#if QT_CONFIG(xcb)
#include <cstdlib>
#include <xcb/xcb.h>
#define PELNOVA_MOTIF_HINTS 1
#endif
#endif

namespace MessageBox {

namespace {
Recorder* recorder = nullptr;

QMessageBox::Icon QtIcon(Icon icon) {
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

#if defined(PELNOVA_MOTIF_HINTS)
// Qt asks X11 window managers for every function of a frame when the window has none of the
// minimize, maximize and close buttons; ask for moving alone, so that no close box is drawn.
// Set before the window is mapped, when the manager reads it.
void AskForNoCloseBox(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Other platforms may answer too (offscreen does, without a connection).
    if (!x11 || QGuiApplication::platformName() != u"xcb" || !x11->connection()) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    static const char name[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(sizeof name - 1), name), nullptr);
    if (!atom) {
        return;
    }
    enum : uint32_t { functionsGiven = 1, decorationsGiven = 2, move = 4, border = 2, title = 8 };
    const uint32_t hints[5] = {functionsGiven | decorationsGiven, move, border | title, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), atom->atom,
                        atom->atom, 32, 5, hints);
    std::free(atom);
}
#endif

// A question of this platform must be answered: it has no close box, and Esc and the window
// manager's close do nothing. Its text keeps its own line breaks; the box grows to the longest
// line instead of wrapping inside words, as far as the screen allows.
class Box : public QMessageBox {
public:
    Box(Icon icon, const QString& title, const QString& text, bool question, QWidget* parent)
        : QMessageBox(icon, title, text, NoButton, parent), question_(question) {
        if (question) {
            // QMessageBox adds the close box to whatever flags it is given.
            setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint);
        }
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (question_ && event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (question_) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }
    void showEvent(QShowEvent* event) override {
#if defined(PELNOVA_MOTIF_HINTS)
        if (question_) {
            AskForNoCloseBox(*this);
        }
#endif
        QMessageBox::showEvent(event);
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!label || !layout()) {
            return;
        }
        const int screenWidth = screen()->availableGeometry().width();
        label->setWordWrap(false);
        layout()->activate();
        int width = std::max(layout()->totalMinimumSize().width(), this->width());
        if (width > screenWidth) {
            label->setWordWrap(true);
            width = screenWidth;
        }
        layout()->activate();
        setFixedSize(width, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                          : layout()->totalMinimumSize().height());
        // Centred again for the new size, as QDialog centres it (still counting as not moved).
        if (!event->spontaneous() && !testAttribute(Qt::WA_Moved)) {
            adjustPosition(parentWidget());
            setAttribute(Qt::WA_Moved, false);
        }
    }

private:
    bool question_;
};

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

    Box box(QtIcon(icon), title, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
            buttons == Buttons::YesNo, parent);
    // The texts carry names and numbers: never let Qt take them for markup.
    box.setTextFormat(Qt::PlainText);
    if (buttons == Buttons::Ok) {
        box.setStandardButtons(QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    } else {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
        box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
        box.setDefaultButton(QMessageBox::Yes);
    }
    // The desktop's boxes show words on their buttons, never pictures.
    for (QAbstractButton* button : box.buttons()) {
        button->setIcon(QIcon());
    }
    const int result = box.exec();
    if (buttons == Buttons::Ok) {
        return Answer::Ok;
    }
    return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

} // namespace MessageBox
