#pragma once

#include <QStringView>
#include <cstdio>

// Text of the command line onto standard output or error (stream is stdout or stderr): into a
// file or a pipe as UTF-8 with LF line ends, the same bytes on every system; into a Windows
// console as UTF-16, which the console shows whatever its code page. One file per system (ConsolePosix.cpp,
// ConsoleWin32.cpp).
void WriteText(std::FILE* stream, QStringView text);
