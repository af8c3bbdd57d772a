#pragma once

// The desktop operations of the dial command on Windows, with wide strings as Win32 takes them;
// the Desktop interface reaches them through a thin adapter.

#include "desktop/Desktop.h"

#include <string>

namespace win32 {

// Visible top-level windows, matched by MatchWindowTitle.
bool WindowExists(const std::wstring& title);
// Restores the window if minimised and makes it the foreground window, waiting until Windows
// has done so.
bool ActivateWindow(const std::wstring& title);
// Whether the window is the foreground window.
bool WindowIsActive(const std::wstring& title);
// Keystrokes through SendInput, sent only while the foreground window is the window with this
// title (or another window of its program, such as its own dialog): keys meant for it never
// land in whatever else has come to the front. Nothing waits for the window to handle them.
// The key is 'A'-'Z' or '0'-'9': their virtual-key codes are the characters themselves.
bool SendChord(const std::wstring& title, const ChordKeys& chord);
// Every UTF-16 unit as a Unicode keystroke, so no character is read as key syntax.
bool SendText(const std::wstring& title, const std::wstring& text);
// A normal window that may take the focus; the working folder is the program's own.
bool StartProgram(const std::wstring& fullPath);

// "Dialer.exe" in the system folder (System32), by its full path.
std::wstring DialerProgramPath();

} // namespace win32
