// A small Windows program over the Win32 desktop layer: it reports what it finds of the phone
// dialer, and with "start" starts it and types a test call into it.
#include "desktop/win32/Win32Desktop.h"

#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    const std::wstring dialer = win32::DialerProgramPath();
    std::wprintf(L"dialer program: %ls\n", dialer.c_str());
    std::wprintf(L"dialer window: %ls\n", win32::WindowExists(L"ﾀﾞｲﾔﾗｰ") ? L"present" : L"absent");
    if (argc > 1 && std::wstring(argv[1]) == L"start") {
        if (!win32::StartProgram(dialer)) {
            std::fputs("cannot start the dialer\n", stderr);
            return 1;
        }
        for (int i = 0; i < 100 && !win32::WindowExists(L"ﾀﾞｲﾔﾗｰ"); ++i) {
            Sleep(100);
        }
        const bool typed = win32::ActivateWindow(L"ﾀﾞｲﾔﾗｰ") &&
                           win32::SendChord(L"ﾀﾞｲﾔﾗｰ", ChordKeys{false, true, false, 'N'}) &&
                           win32::SendText(L"ﾀﾞｲﾔﾗｰ", L"0312345678") &&
                           win32::SendChord(L"ﾀﾞｲﾔﾗｰ", ChordKeys{false, true, false, 'D'}) &&
                           win32::SendChord(L"ﾀﾞｲﾔﾗｰ", ChordKeys{false, true, true, 'N'}) &&
                           win32::SendText(L"ﾀﾞｲﾔﾗｰ", L"山田太郎%+^~(){}[]");
        return typed ? 0 : 1;
    }
    return 0;
}
