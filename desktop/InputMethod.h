#pragma once

class QWidget;

// Opens the input method of the field's window for Japanese (hiragana) or closes it, where a
// program can: on Windows through IMM32; on Linux through Fcitx 5's controller on the session
// bus, when Fcitx is there (nothing happens and nothing waits otherwise). IBus keeps the mode the
// user chose: it takes mode switches only from the connection of Qt's own plugin, and its engine
// switch would change every program.
void SetInputMethodOpen(QWidget* field, bool open);
