#pragma once

// On Linux the programs talk to X11 (XWayland under a Wayland session): placing windows and
// typing into another program's window need it. A QT_QPA_PLATFORM of the user's is kept. Call
// before the QApplication exists.
void ChooseWindowSystem();
