#include "desktop/WindowPlacing.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <limits>

namespace {

// Enough of the title bar to grab the window with the mouse.
constexpr int grabSize = 24;

// At least 24 by 12 pixels of the title bar strip must show on one single screen. With a screen
// starting at x = 0, a frame 300 wide passes at x = -276 (24 columns left) and fails at -277.
bool Reachable(const QRect& frame) {
    const QRect titleBar(frame.topLeft(), QSize(std::max(frame.width(), grabSize), grabSize));
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect seen = screen->availableGeometry().intersected(titleBar);
        if (seen.width() >= grabSize && seen.height() >= grabSize / 2) {
            return true;
        }
    }
    return false;
}

QPoint OntoNearestScreen(const QRect& frame) {
    const QScreen* best = nullptr;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        // Distance from the frame's top left corner to the screen's area, 0 on an axis where the
        // corner lies within it. Squares are compared, so no root is needed, and on a tie the
        // earlier screen stays.
        const qint64 dx = std::max({0, area.left() - frame.left(), frame.left() - area.right()});
        const qint64 dy = std::max({0, area.top() - frame.top(), frame.top() - area.bottom()});
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = screen;
        }
    }
    if (!best) {
        return frame.topLeft();
    }
    const QRect area = best->availableGeometry();
    // QRect::right() is left + width - 1, hence the + 1: in an area from 0 to 1919 a frame 400
    // wide can start at 1520 at most. For a frame wider than the area, the inner max keeps the
    // upper bound from falling below the lower one, which std::clamp forbids, and the left edge
    // wins.
    const int x =
        std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1));
    const int y =
        std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1));
    return {x, y};
}

// QWidget::move() of a shown window reckons with the widget's copy of the frame, which may lag
// behind; the inside is placed from the frame the window system has now.
void MoveFrameTo(QWidget& window, QPoint topLeft) {
    const QWindow* handle = window.windowHandle();
    if (handle && handle->handle()) {
        const QMargins frame = handle->frameMargins();
        window.setGeometry(QRect(topLeft + QPoint(frame.left(), frame.top()), window.size()));
    } else {
        window.move(topLeft);
    }
}

// 1500 twips give 100 pixels. The clamp comes before the cast because converting a double beyond
// int's range is undefined.
int ToPixels(double twips) {
    const double px = std::round(twips / twipsPerPixel);
    return int(std::clamp(px, -1.0e6, 1.0e6));
}

} // namespace

QRect OuterFrame(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle && handle->handle() ? handle->frameGeometry() : window.frameGeometry();
}

void CentreOverParent(QWidget& window) {
    const QWidget* parent = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    QRect over;
    if (parent) {
        over = OuterFrame(*parent);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        over = screen->availableGeometry();
    }
#if defined(Q_OS_WIN)
    // On Windows the frame is known as soon as the native window exists, before the first show:
    // create it, so that the window and not only its inside is centred.
    window.winId();
#endif
    QRect frame(QPoint(), OuterFrame(window).size().expandedTo(window.size()));
    frame.moveCenter(over.center());
    MoveFrameTo(window, OntoNearestScreen(frame));
}

namespace {

// Waits for the first exposure of a window centred before it was mapped.
class FrameWatch : public QObject {
public:
    // Being a child of the window, the watch goes with it if no exposure ever comes.
    explicit FrameWatch(QWidget& window)
        : QObject(&window), window_(window), centredAt_(window.geometry().topLeft()) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && watched == window_.windowHandle() &&
            window_.windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            // A different position means something has moved the window since, and equal sizes
            // mean the frame adds nothing; either way the first centring stands.
            if (window_.geometry().topLeft() == centredAt_ && OuterFrame(window_).size() != window_.size()) {
                CentreOverParent(window_);
            }
            // Not a plain delete, as this object's own method is still running.
            deleteLater();
        }
        return false;
    }

private:
    QWidget& window_;
    QPoint centredAt_;
};

} // namespace

void CentreOverParentWithFrame(QWidget& window) {
    CentreOverParent(window);
    if (QWindow* handle = window.windowHandle()) {
        handle->installEventFilter(new FrameWatch(window));
    }
}

bool PlaceWindow(QWidget& window, std::optional<QPointF> twips) {
    if (!twips) {
        return false;
    }
    const QRect frame(QPoint(ToPixels(twips->x()), ToPixels(twips->y())), window.size());
    if (Reachable(frame)) {
        window.move(frame.topLeft());
    } else if (window.parentWidget()) {
        CentreOverParent(window);
    } else {
        window.move(OntoNearestScreen(frame));
    }
    return true;
}

QPointF TopLeftTwips(const QWidget& window) {
    return QPointF(window.pos() * twipsPerPixel);
}
