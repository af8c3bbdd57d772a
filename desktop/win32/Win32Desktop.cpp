/*
 * Finds other programs' windows by title, brings them to the front, types into them and starts
 * programs. Functions that take a title look the window up afresh, so no handle is kept between
 * calls and a window closed meanwhile is simply not found. SendChord and SendText build their
 * whole key sequence first and send it only if InFront holds at that moment; they never raise a
 * window themselves, so ActivateWindow normally comes first.
 */
#include "desktop/win32/Win32Desktop.h"

#include <windows.h>

#include <QStringList>
#include <vector>

namespace win32 {

namespace {

// Parallel lists: windows[i] has the title titles[i]. Collect must append to both or to neither,
// since FindTopLevel uses the index of the matching title to pick the handle.
struct TopLevel {
    std::vector<HWND> windows;
    QStringList titles;
};

// Returning TRUE keeps the enumeration going, so a hidden window is skipped without ending the
// search.
BOOL CALLBACK Collect(HWND window, LPARAM param) {
    if (!IsWindowVisible(window)) {
        return TRUE;
    }
    // One unit more for the terminating null. The title may change between the two calls, so the
    // string is then cut to the length really copied.
    std::wstring title(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(static_cast<size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
    auto* found = reinterpret_cast<TopLevel*>(param);
    found->windows.push_back(window);
    found->titles.push_back(QString::fromStdWString(title));
    return TRUE;
}

HWND FindTopLevel(const std::wstring& title) {
    TopLevel found;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&found));
    const int match = MatchWindowTitle(found.titles, QString::fromStdWString(title));
    return match < 0 ? nullptr : found.windows[static_cast<size_t>(match)];
}

INPUT Key(WORD virtualKey, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

// wVk stays 0, as KEYEVENTF_UNICODE requires, and the unit travels in wScan. A character outside
// the basic plane arrives as its two surrogates, one call for each.
INPUT Unit(wchar_t unit, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = static_cast<WORD>(unit);
    input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
    return input;
}

// Fewer events accepted than given counts as failure, but those already accepted are not taken
// back. An empty list succeeds without a call.
bool Send(std::vector<INPUT>& inputs) {
    if (inputs.empty()) {
        return true;
    }
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    return sent == inputs.size();
}

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring SystemFolder() {
    std::wstring folder(MAX_PATH, L'\0');
    const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    // On success the length excludes the terminating null; if the buffer is too small, it is the
    // size needed. So a value at or above the buffer's size is a failure, like 0.
    if (length == 0 || length >= folder.size()) {
        return {};
    }
    folder.resize(length);
    return folder;
}

// Accepts "C:\x", "C:/x" and "\\server" forms. "C:x" is refused because it depends on the drive's
// current folder.
bool IsAbsolute(const std::wstring& path) {
    const bool drive = path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool share = path.size() > 2 && path[0] == L'\\' && path[1] == L'\\';
    return drive || share;
}

DWORD ProcessOf(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

// The foreground window is the titled one or belongs to its program.
bool InFront(const std::wstring& title) {
    HWND target = FindTopLevel(title);
    HWND front = GetForegroundWindow();
    return target && front && (front == target || ProcessOf(front) == ProcessOf(target));
}

// Activation may take effect only after SetForegroundWindow has returned, so the foreground window
// is polled every 10 ms. This blocks the calling thread for up to the given time.
bool WaitForFront(HWND window, DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (GetForegroundWindow() != window) {
        if (GetTickCount64() >= end) {
            return false;
        }
        Sleep(10);
    }
    return true;
}

} // namespace

bool WindowExists(const std::wstring& title) {
    return FindTopLevel(title) != nullptr;
}

bool ActivateWindow(const std::wstring& title) {
    HWND window = FindTopLevel(title);
    if (!window) {
        return false;
    }
    // A minimised window would otherwise stay minimised when it is made the foreground window.
    if (IsIconic(window)) {
        ShowWindow(window, SW_RESTORE);
    }
    if (SetForegroundWindow(window) && WaitForFront(window, 1000)) {
        return true;
    }
    // Windows lets a program take the foreground for another only while it holds it itself or
    // shares input with the program that does: join the foreground thread's input for the moment.
    const DWORD self = GetCurrentThreadId();
    const DWORD front = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    // There is nothing to join when no window is in front (0) or when the foreground thread is
    // this one. The flag makes sure that only a join that succeeded is undone below.
    const bool joined = front != 0 && front != self && AttachThreadInput(self, front, TRUE);
    BringWindowToTop(window);
    SetForegroundWindow(window);
    if (joined) {
        AttachThreadInput(self, front, FALSE);
    }
    // The calls' own results are ignored here; what counts is whether the window does come to the
    // front.
    return WaitForFront(window, 1000);
}

bool WindowIsActive(const std::wstring& title) {
    HWND window = FindTopLevel(title);
    return window && GetForegroundWindow() == window;
}

bool SendChord(const std::wstring& title, const ChordKeys& chord) {
    // Lower-case letters are refused because their codes are other virtual keys: 'n' is 0x6E, the
    // keypad's decimal key.
    const bool letter = chord.key >= 'A' && chord.key <= 'Z';
    const bool digit = chord.key >= '0' && chord.key <= '9';
    if (!letter && !digit) {
        return false;
    }
    std::vector<WORD> modifiers;
    if (chord.control) {
        modifiers.push_back(VK_CONTROL);
    }
    if (chord.alt) {
        modifiers.push_back(VK_MENU);
    }
    if (chord.shift) {
        modifiers.push_back(VK_SHIFT);
    }
    std::vector<INPUT> inputs;
    for (const WORD modifier : modifiers) {
        inputs.push_back(Key(modifier, false));
    }
    inputs.push_back(Key(static_cast<WORD>(chord.key), false));
    inputs.push_back(Key(static_cast<WORD>(chord.key), true));
    // Modifiers are released in reverse order, after the key. Alt+Shift+N goes out as Alt down,
    // Shift down, N down, N up, Shift up, Alt up, so no modifier is left held.
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
        inputs.push_back(Key(*it, true));
    }
    return InFront(title) && Send(inputs);
}

bool SendText(const std::wstring& title, const std::wstring& text) {
    std::vector<INPUT> inputs;
    inputs.reserve(text.size() * 2);
    for (const wchar_t unit : text) {
        inputs.push_back(Unit(unit, false));
        inputs.push_back(Unit(unit, true));
    }
    // One call, so that the user's own typing cannot land in the middle.
    return InFront(title) && Send(inputs);
}

bool StartProgram(const std::wstring& fullPath) {
    if (!IsAbsolute(fullPath) || !IsFile(fullPath)) {
        return false;
    }
    // IsAbsolute has made sure that there is a separator to find.
    const std::wstring folder = fullPath.substr(0, fullPath.find_last_of(L"\\/"));
    // CreateProcessW may write into the command line, so it needs a string of its own. The quotes
    // keep a path with spaces together as the program's first argument.
    std::wstring commandLine = L"\"" + fullPath + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(fullPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &process)) {
        return false;
    }
    // We hold the foreground, so we may pass it on to the new window.
    AllowSetForegroundWindow(process.dwProcessId);
    // Closing the handles does not end the program; keeping them would leak them.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// Empty when the system folder cannot be read; StartProgram then refuses the path, as it is not
// absolute.
std::wstring DialerProgramPath() {
    const std::wstring folder = SystemFolder();
    return folder.empty() ? std::wstring() : folder + L"\\Dialer.exe";
}

} // namespace win32
