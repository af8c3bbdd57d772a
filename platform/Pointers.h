#pragma once

class QCursor;
class QWidget;

// The program's own 32 x 32 mouse pointers: an arrow above a framed sign, and a double arrow.
enum class Pointer {
    Click,     // command images and dialog buttons
    Select,    // list boxes
    Hint,      // frames, disabled pictures and labels that carry a tooltip
    LeftRight, // the capacity scroll bar
};

QCursor PointerCursor(Pointer kind);
void SetPointer(QWidget* widget, Pointer kind);
