#include "desktop/InputMethod.h"

#include <QWidget>

#if defined(Q_OS_WIN)
#include <windows.h>

#include <imm.h>

void SetInputMethodOpen(QWidget* field, bool open) {
    const auto window = reinterpret_cast<HWND>(field->window()->winId());
    // Qt takes the input context away from a field that accepts no input method: nothing to close.
    HIMC context = ImmGetContext(window);
    if (!context) {
        return;
    }
    ImmSetOpenStatus(context, open ? TRUE : FALSE);
    if (open) {
        DWORD conversion = 0;
        DWORD sentence = 0;
        ImmGetConversionStatus(context, &conversion, &sentence);
        conversion = (conversion & ~DWORD(IME_CMODE_KATAKANA)) | IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE;
        ImmSetConversionStatus(context, conversion, sentence);
    }
    ImmReleaseContext(window, context);
}
#else
void SetInputMethodOpen(QWidget*, bool) {}
#endif
