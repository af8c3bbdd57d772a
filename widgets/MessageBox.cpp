#include "widgets/MessageBox.h"

#include "desktop/WindowPlacing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <vector>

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

// Where a line wider than `room` pixels may break: Japanese phrase boundaries, so that no word
// is cut in two. A phrase wider than the room alone is cut between characters.
QStringList PhraseLines(const QString& line, const QFontMetrics& metrics, int room) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> phrases(
        icu::BreakIterator::createLineInstance(icu::Locale("ja@lw=phrase"), status));
    std::vector<int> breaks;
    if (U_SUCCESS(status)) {
        const icu::UnicodeString text(false, reinterpret_cast<const UChar*>(line.utf16()),
                                      int32_t(line.size()));
        phrases->setText(text);
        for (int32_t at = phrases->next(); at != icu::BreakIterator::DONE; at = phrases->next()) {
            breaks.push_back(at);
        }
    }
    if (breaks.empty() || breaks.back() != line.size()) {
        breaks.push_back(int(line.size()));
    }
    const auto fits = [&](int from, int to) {
        return metrics.horizontalAdvance(line.mid(from, to - from).trimmed()) <= room;
    };
    QStringList lines;
    int start = 0;
    auto next = breaks.begin();
    while (start < line.size()) {
        int end = -1;
        for (; next != breaks.end() && fits(start, *next); ++next) {
            end = *next;
        }
        if (end < 0) {
            // A phrase wider than the room alone: as many characters as fit, one at least.
            end = start + 1;
            while (end < *next && fits(start, end + 1)) {
                ++end;
            }
            if (end < line.size() && QChar::isLowSurrogate(line.at(end).unicode())) {
                ++end;
            }
        }
        lines.append(line.mid(start, end - start));
        start = end;
        while (next != breaks.end() && *next <= start) {
            ++next;
        }
    }
    return lines;
}

// The text with its own line breaks, each line wider than `room` broken at phrases.
QString Wrapped(const QString& text, const QFontMetrics& metrics, int room) {
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        if (metrics.horizontalAdvance(line) <= room) {
            lines.append(line);
        } else {
            lines.append(PhraseLines(line, metrics, room));
        }
    }
    return lines.join(u'\n');
}

// A question of this platform must be answered: it has no close box, and Esc and the window
// manager's close do nothing. Its text keeps its own line breaks and the box grows to the
// longest line; only a line wider than the screen is broken, between phrases. QMessageBox's own
// sizing, which wraps at 500 pixels between any two characters, is never used.
class Box : public QMessageBox {
public:
    Box(Icon icon, const QString& title, const QString& text, bool question, QWidget* parent)
        : QMessageBox(icon, title, text, NoButton, parent), text_(text), question_(question) {
        if (question) {
            // QMessageBox adds the close box to whatever flags it is given.
            setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint);
        }
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            const bool done = QDialog::event(event);
            Fit();
            return done;
        }
        return QMessageBox::event(event);
    }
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
        Fit();
        // Centred by its frame, as the dialogs are; a box shown again keeps its place.
        if (!event->spontaneous() && !centred_) {
            centred_ = true;
            CentreOverParentWithFrame(*this);
        }
    }

private:
    // The frame the window manager puts around the box; until it has, that of the window the
    // box belongs to.
    QMargins Frame() const {
        for (const QWidget* window : std::initializer_list<const QWidget*>{this, parentWidget()}) {
            const QWindow* handle = window ? window->window()->windowHandle() : nullptr;
            if (handle && handle->handle() && !handle->frameMargins().isNull()) {
                return handle->frameMargins();
            }
        }
        return {};
    }

    void Fit() {
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!isVisible() || !label || !layout()) {
            return;
        }
        const QMargins frame = Frame();
        const int widest = screen()->availableGeometry().width() - frame.left() - frame.right();
        label->setWordWrap(false);
        if (label->text() != text_) {
            label->setText(text_);
        }
        layout()->activate();
        // What the box needs beside its text: margins and icon.
        const int beside = layout()->totalMinimumSize().width() - label->minimumSizeHint().width();
        const QString shown = Wrapped(text_, label->fontMetrics(), widest - beside);
        if (shown != text_) {
            label->setText(shown);
            layout()->activate();
        }
        const QFontMetrics titleFont(QApplication::font("QMdiSubWindowTitleBar"));
        const int title = titleFont.horizontalAdvance(windowTitle()) + 50;
        const int width = std::min(std::max(layout()->totalMinimumSize().width(), title), widest);
        setFixedSize(width, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                          : layout()->totalMinimumSize().height());
        // The sizes just set ask for a layout again; it would come to the same.
        QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
    }

    QString text_;
    bool question_;
    bool centred_ = false;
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
            return buttons == Buttons::YesNoDefaultNo ? Answer::No : Answer::Yes;
        }
        const Answer next = recorder->script.front();
        recorder->script.pop_front();
        return next;
    }

    Box box(QtIcon(icon), title, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
            buttons != Buttons::Ok, parent);
    // The texts carry names and numbers: never let Qt take them for markup.
    box.setTextFormat(Qt::PlainText);
    if (buttons == Buttons::Ok) {
        box.setStandardButtons(QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    } else {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
        box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
        box.setDefaultButton(buttons == Buttons::YesNoDefaultNo ? QMessageBox::No : QMessageBox::Yes);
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
