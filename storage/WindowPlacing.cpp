/*
 * Moves a window to its saved place and records that place again. PlaceWindow turns the twips of
 * one slot into pixels and uses them if enough of the title bar would show on a screen; otherwise
 * the window goes over its parent or onto the nearest screen. RememberWindow writes to the same
 * slot, so a later PlaceWindow with the same places finds what was stored.
 */
#include "storage/WindowPlacing.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <limits>

namespace {

// Enough of the title bar to grab the window with the mouse.
constexpr int grabSize = 24;

// One screen alone must show 24 by 12 pixels of the title bar; parts on two screens are not added
// up. With a screen starting at y 0, a frame at y -12 still passes and one at -13 does not.
bool reachable(const QRect& frame) {
    const QRect titleBar(frame.topLeft(), QSize(std::max(frame.width(), grabSize), grabSize));
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect seen = screen->availableGeometry().intersected(titleBar);
        if (seen.width() >= grabSize && seen.height() >= grabSize / 2) {
            return true;
        }
    }
    return false;
}

// Nearest is judged by the squared distance from the frame's top left corner, which is 0 inside a
// screen. With no screens the position comes back unchanged.
QPoint ontoNearestScreen(const QRect& frame) {
    const QScreen* best = nullptr;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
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
    // std::clamp needs its upper bound not below the lower, hence the inner max: a window wider
    // than the screen is put at the left edge.
    const int x =
        std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1));
    const int y =
        std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1));
    return {x, y};
}

// The clamp comes before the cast because converting a double outside the range of int is
// undefined.
int toPixels(double twips) {
    const double px = std::round(twips / TwipsPerPixel);
    return int(std::clamp(px, -1.0e6, 1.0e6));
}

} // namespace

void CentreOverParent(QWidget& window) {
    const QWidget* parent = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    QRect over;
    if (parent) {
        over = parent->frameGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        over = screen->availableGeometry();
    }
    // On Windows the frame is known as soon as the native window exists, before the first show:
    // create it, so that the window and not only its inside is centred.
    window.winId();
    QRect frame(QPoint(), window.frameGeometry().size().expandedTo(window.size()));
    frame.moveCenter(over.center());
    window.move(ontoNearestScreen(frame));
}

// False means that an edge holds no usable number and the window was not moved, so placing it is
// left to the caller. The fallback places count as success.
bool PlaceWindow(QWidget& window, const WindowPlaces& places, WindowSlot slot) {
    const auto top = places.Top(slot).Twips();
    const auto left = places.Left(slot).Twips();
    if (!top || !left) {
        return false;
    }
    const QRect frame(QPoint(toPixels(*left), toPixels(*top)), window.size());
    if (reachable(frame)) {
        window.move(frame.topLeft());
    } else if (window.parentWidget()) {
        CentreOverParent(window);
    } else {
        window.move(ontoNearestScreen(frame));
    }
    return true;
}

// pos() includes the frame, as move() does, so saving and placing again does not shift the window
// by its title bar.
void RememberWindow(const QWidget& window, WindowPlaces& places, WindowSlot slot) {
    const QPoint at = window.pos();
    places.Top(slot).number = float(at.y() * TwipsPerPixel);
    places.Left(slot).number = float(at.x() * TwipsPerPixel);
}
