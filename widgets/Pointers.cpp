#include "widgets/Pointers.h"

#include "widgets/Pictures.h"

#include <QCoreApplication>
#include <QCursor>
#include <QHash>
#include <QWidget>

namespace {

constexpr QSize pointerSize(32, 32);

// The pointers made so far, by kind and pixel ratio: one pointer serves every widget of its kind
// (building one converts its picture to a mask, and the window system makes one cursor of each).
// Emptied as the application ends, while the window system can still free them.
using PointerKey = std::pair<int, qreal>;
QHash<PointerKey, QCursor>& MadePointers() {
    static QHash<PointerKey, QCursor> made;
    return made;
}

void ForgetMadePointers() {
    MadePointers().clear();
}

QCursor MakePointerCursor(Pointer kind, qreal ratio) {
    const QPixmap pixmap = DrawnPixmap(PointerPicturePath(kind), pointerSize, ratio);
    if (pixmap.isNull()) {
        return QCursor(Qt::ArrowCursor);
    }
    // Qt takes the hot spot in logical pixels, whatever the pixmap's pixel ratio.
    const QPoint hot = PointerHotSpot(kind);
    return QCursor(pixmap, hot.x(), hot.y());
}

} // namespace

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
    const PointerKey key(int(kind), ScreenPixelRatio());
    auto& made = MadePointers();
    if (const auto found = made.constFind(key); found != made.cend()) {
        return *found;
    }
    if (made.isEmpty()) {
        qAddPostRoutine(ForgetMadePointers);
    }
    return *made.insert(key, MakePointerCursor(kind, key.second));
}

void SetPointer(QWidget* widget, Pointer kind) {
    widget->setCursor(PointerCursor(kind));
}
