#pragma once

class QWidget;

// Opens the window's input method for Japanese (hiragana) or closes it, where the system lets a
// program do so (Windows, through IMM32); elsewhere the input method keeps its own state.
void SetInputMethodOpen(QWidget* field, bool open);
