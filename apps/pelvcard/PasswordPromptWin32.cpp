/*
 * Asks on the console itself through CONIN$ and CONOUT$, so redirected standard streams do not
 * matter.
 */
#include "apps/pelvcard/PasswordPrompt.h"

#include <windows.h>

std::optional<QString> AskPasswordOnTerminal(const QString& prompt) {
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    // Both handles and a readable mode are needed; on failure, whichever handle did open is
    // closed.
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) {
        if (in != INVALID_HANDLE_VALUE) {
            CloseHandle(in);
        }
        if (out != INVALID_HANDLE_VALUE) {
            CloseHandle(out);
        }
        return std::nullopt;
    }
    DWORD done = 0;
    WriteConsoleW(out, prompt.utf16(), DWORD(prompt.size()), &done, nullptr);
    SetConsoleMode(in, mode & ~DWORD(ENABLE_ECHO_INPUT));
    QString password;
    wchar_t c;
    // Enter arrives as CR LF: the CR is skipped and the LF ends the loop. Units are UTF-16, so a
    // surrogate pair is appended in two steps.
    while (ReadConsoleW(in, &c, 1, &done, nullptr) && done == 1 && c != L'\n') {
        if (c != L'\r') {
            password += QChar(c);
        }
    }
    SetConsoleMode(in, mode);
    WriteConsoleW(out, L"\r\n", 2, &done, nullptr);
    CloseHandle(in);
    CloseHandle(out);
    return password;
}
