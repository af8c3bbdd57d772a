#include "desktop/Console.h"

#include <QByteArray>
#include <algorithm>
#include <windows.h>

void WriteText(std::FILE* stream, QStringView text) {
    const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    // What went through the C stream first comes first.
    std::fflush(stream);
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode)) {
        // Past the C stream, whose text mode would make each line end CR LF.
        const QByteArray utf8 = text.toUtf8();
        DWORD written = 0;
        WriteFile(handle, utf8.constData(), DWORD(utf8.size()), &written, nullptr);
        return;
    }
    const auto* next = reinterpret_cast<const wchar_t*>(text.utf16());
    qsizetype left = text.size();
    while (left > 0) {
        DWORD written = 0;
        // In parts: old consoles refuse long writes.
        const auto part = DWORD(std::min<qsizetype>(left, 8192));
        if (!WriteConsoleW(handle, next, part, &written, nullptr) || written == 0) {
            return;
        }
        next += written;
        left -= qsizetype(written);
    }
}
