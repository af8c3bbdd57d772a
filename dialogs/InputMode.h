#pragma once

class QWidget;

// Whether the Japanese input method serves a field: on for names and readings, off for
// numbers, which are typed as plain ASCII.
enum class InputMode { Japanese, Off };

// Sets the mode now and again each time the field takes the focus (the input method's state
// belongs to the window, so another field may have changed it in between). A field whose mode is
// off also tells every input method that it takes none.
void KeepInputMode(QWidget* field, InputMode mode);

// Sets the mode once, and opens or closes the input method of the field's window where the
// system lets a program do so (platform/InputMethod.h).
void ApplyInputMode(QWidget* field, InputMode mode);
