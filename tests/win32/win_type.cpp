// win-type TITLE TEXT: brings the window titled TITLE to the front and types TEXT into it as
// Unicode keystrokes, as the dial command does; Japanese arrives whole, without an input method.
// Exits 1 when the window cannot be brought up.
#include "desktop/win32/Win32Desktop.h"

#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        return 2;
    }
    if (!win32::ActivateWindow(argv[1]) || !win32::SendText(argv[1], argv[2])) {
        return 1;
    }
    // SendInput returns at once; the keys are in the queue of the window's thread.
    Sleep(200);
    return 0;
}
