// A stand-in for the phone dialer, for the tests of the Win32 layer: plain Win32, a window titled
// "ﾀﾞｲﾔﾗｰ" (or the title given as the first argument) with a number field, a name field and a
// dial button. Its access keys answer like the real dialer's: Alt+N focuses the number, Alt+D
// dials it, Alt+Shift+N focuses the name of the call just started.
//
// After every change it rewrites the UTF-8 file named by PELNOVA_DIALER_REPORT with
//   pid=<process id>      started=<how the window was shown at start: normal or minimised>
//   number=<number field> name=<name field>
//   keys=<the access keys in the order they came: N, D, SN, space separated>
//   chars=<every character that reached either field, in order>
#include <windows.h>

#include <string>

namespace {

HWND numberField;
HWND nameField;
std::wstring keys;
std::wstring chars;
std::wstring started = L"normal";
WNDPROC editProc;

std::string Utf8(const std::wstring& text) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring TextOf(HWND field) {
    std::wstring text(size_t(GetWindowTextLengthW(field)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(field, text.data(), int(text.size()))));
    return text;
}

void WriteReport() {
    wchar_t path[MAX_PATH];
    if (!GetEnvironmentVariableW(L"PELNOVA_DIALER_REPORT", path, MAX_PATH)) {
        return;
    }
    const std::wstring report = L"pid=" + std::to_wstring(GetCurrentProcessId()) + L"\nstarted=" + started +
                                L"\nnumber=" + TextOf(numberField) + L"\nname=" + TextOf(nameField) +
                                L"\nkeys=" + keys + L"\nchars=" + chars + L"\n";
    // Written beside and moved into place, so that a reader never sees half a report.
    const std::wstring temporary = std::wstring(path) + L".new";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::string bytes = Utf8(report);
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // A reader that has the report open keeps it from being replaced for that moment.
    for (int attempt = 0; attempt < 200 && !MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING);
         ++attempt) {
        Sleep(10);
    }
}

void Note(const wchar_t* key) {
    if (!keys.empty()) {
        keys += L' ';
    }
    keys += key;
    WriteReport();
}

// Alt+N, Alt+Shift+N and Alt+D, whichever control has the focus.
bool AccessKey(const MSG& message) {
    if (message.message != WM_SYSKEYDOWN) {
        return false;
    }
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    if (message.wParam == 'N') {
        Note(shift ? L"SN" : L"N");
        SetFocus(shift ? nameField : numberField);
        return true;
    }
    if (message.wParam == 'D' && !shift) {
        Note(L"D");
        return true;
    }
    return false;
}

LRESULT CALLBACK Edit(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR && wParam >= 0x20) {
        chars += wchar_t(wParam);
    }
    return CallWindowProcW(editProc, window, message, wParam, lParam);
}

LRESULT CALLBACK Window(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == EN_CHANGE) {
            WriteReport();
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND Child(HWND parent, const wchar_t* kind, const wchar_t* text, DWORD style, int x, int y, int w) {
    return CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, x, y, w, 24, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const std::wstring title = argc > 1 ? argv[1] : L"ﾀﾞｲﾔﾗｰ";
    if (show == SW_MINIMIZE || show == SW_SHOWMINIMIZED || show == SW_SHOWMINNOACTIVE) {
        started = L"minimised";
    }

    WNDCLASSW type{};
    type.lpfnWndProc = Window;
    type.hInstance = instance;
    type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    type.lpszClassName = L"PelnovaStandInDialer";
    RegisterClassW(&type);
    HWND window = CreateWindowExW(0, type.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW, 40, 40, 360, 160,
                                  nullptr, nullptr, instance, nullptr);
    Child(window, L"STATIC", L"番号(&N)", 0, 10, 12, 80);
    numberField = Child(window, L"EDIT", L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 100, 10, 230);
    Child(window, L"STATIC", L"名前", 0, 10, 44, 80);
    nameField = Child(window, L"EDIT", L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 100, 42, 230);
    Child(window, L"BUTTON", L"ダイヤル(&D)", WS_TABSTOP | BS_PUSHBUTTON, 100, 80, 120);
    editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(numberField, GWLP_WNDPROC, LONG_PTR(Edit)));
    SetWindowLongPtrW(nameField, GWLP_WNDPROC, LONG_PTR(Edit));
    ShowWindow(window, show);
    WriteReport();

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (AccessKey(message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
