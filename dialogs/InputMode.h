#pragma once

class QWidget;

// Whether the Japanese input method serves a field: on for names and readings, off for
// numbers, which are typed as plain ASCII.
enum class InputMode { Japanese, Off };

// Sets the mode now and again each time the field takes the focus (the input method's state
// belongs to the window, so another field may have changed it in between).
void KeepInputMode(QWidget* field, InputMode mode);

// Sets the mode once; on Windows it also opens or closes the input method of the field's window.
void ApplyInputMode(QWidget* field, InputMode mode);
