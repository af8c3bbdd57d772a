#pragma once

class QWidget;

// When the system tells the program to end (SIGTERM, as at the end of a desktop session), the
// window is closed as its close command would close it: the program asks to save first. A
// dialog open at that moment is closed first, as by its close box; a message box waiting for the
// user's answer is left to the user. Does nothing where there is no such signal.
void CloseOnTermination(QWidget& window);
