/*
 * Maps each kind of pointer to one of Qt's standard cursor shapes and sets it on widgets.
 */
#include "platform/Pointers.h"

#include <QCursor>
#include <QWidget>

QCursor PointerCursor(Pointer kind) {
    switch (kind) {
    case Pointer::Click: return QCursor(Qt::PointingHandCursor);
    case Pointer::Select: return QCursor(Qt::ArrowCursor);
    case Pointer::Hint: return QCursor(Qt::WhatsThisCursor);
    case Pointer::LeftRight: return QCursor(Qt::SizeHorCursor);
    }
    // Reached only by a value outside the enum; gives the default arrow.
    return QCursor();
}

void SetPointer(QWidget* widget, Pointer kind) { widget->setCursor(PointerCursor(kind)); }
