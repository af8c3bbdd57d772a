// A small Windows program over the Win32 desktop layer. Built by the cross compiler to prove
// that the layer compiles and links for Windows; run on Windows it checks the title matching
// and reports what it finds of the phone dialer.
#include "desktop/win32/Win32Desktop.h"

#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    const std::vector<std::wstring> titles{L"ﾀﾞｲﾔﾗｰ - 接続中", L"ﾀﾞｲﾔﾗｰ"};
    if (win32::MatchTitle(titles, L"ﾀﾞｲﾔﾗｰ") != 1 || win32::MatchTitle(titles, L"ﾀﾞｲ") != 0 ||
        win32::MatchTitle(titles, L"電話") != -1) {
        std::fputs("title matching is wrong\n", stderr);
        return 1;
    }
    const std::wstring dialer = win32::DialerProgramPath();
    std::wprintf(L"dialer program: %ls\n", dialer.c_str());
    std::wprintf(L"dialer window: %ls\n", win32::WindowExists(L"ﾀﾞｲﾔﾗｰ") ? L"present" : L"absent");
    // With "start", also starts it and types a test call into it.
    if (argc > 1 && std::wstring(argv[1]) == L"start") {
        if (!win32::StartProgram(dialer)) {
            std::fputs("cannot start the dialer\n", stderr);
            return 1;
        }
        for (int i = 0; i < 100 && !win32::WindowExists(L"ﾀﾞｲﾔﾗｰ"); ++i) {
            Sleep(100);
        }
        const bool typed = win32::ActivateWindow(L"ﾀﾞｲﾔﾗｰ") &&
                           win32::SendChord(L"ﾀﾞｲﾔﾗｰ", {false, true, false, L'N'}) &&
                           win32::SendText(L"ﾀﾞｲﾔﾗｰ", L"0312345678") &&
                           win32::SendChord(L"ﾀﾞｲﾔﾗｰ", {false, true, false, L'D'}) &&
                           win32::SendChord(L"ﾀﾞｲﾔﾗｰ", {false, true, true, L'N'}) &&
                           win32::SendText(L"ﾀﾞｲﾔﾗｰ", L"山田太郎%+^~(){}[]");
        return typed ? 0 : 1;
    }
    return 0;
}
