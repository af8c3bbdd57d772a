#include "widgets/Pointers.h"

#include "widgets/Pictures.h"

#include <QCursor>
#include <QWidget>

namespace {
constexpr QSize pointerSize(32, 32);
}

QString PointerPicturePath(Pointer kind) {
    switch (kind) {
    case Pointer::Click:
        return QStringLiteral(":/pointers/click");
    case Pointer::Select:
        return QStringLiteral(":/pointers/select");
    case Pointer::Hint:
        return QStringLiteral(":/pointers/hint");
    case Pointer::LeftRight:
        return QStringLiteral(":/pointers/leftright");
    }
    return {};
}

QPoint PointerHotSpot(Pointer kind) {
    // The signed pointers point with the arrow's tip in the top left corner.
    return kind == Pointer::LeftRight ? QPoint(16, 16) : QPoint(0, 0);
}

QCursor PointerCursor(Pointer kind) {
    const QPixmap pixmap = DrawnPixmap(PointerPicturePath(kind), pointerSize, ScreenPixelRatio());
    if (pixmap.isNull()) {
        return QCursor(Qt::ArrowCursor);
    }
    // Qt takes the hot spot in logical pixels, whatever the pixmap's pixel ratio.
    const QPoint hot = PointerHotSpot(kind);
    return QCursor(pixmap, hot.x(), hot.y());
}

void SetPointer(QWidget* widget, Pointer kind) {
    widget->setCursor(PointerCursor(kind));
}
