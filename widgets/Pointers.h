#pragma once

#include <QPoint>
#include <QString>

class QCursor;
class QWidget;

// The program's own 32 x 32 mouse pointers: an arrow above a framed sign, and a double arrow.
enum class Pointer {
    Click,     // command images and dialog buttons
    Select,    // list boxes
    Hint,      // frames, disabled pictures and labels that carry a tooltip
    LeftRight, // the capacity scroll bar
};

// Needs a QGuiApplication; the pictures are drawn on first use.
QCursor PointerCursor(Pointer kind);
void SetPointer(QWidget* widget, Pointer kind);

// The picture behind a pointer (":/pointers/click", see DrawnPixmap) and its hot spot in logical pixels.
QString PointerPicturePath(Pointer kind);
QPoint PointerHotSpot(Pointer kind);
