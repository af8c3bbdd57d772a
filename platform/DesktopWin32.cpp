// Joins the plain Win32 layer to the Desktop interface.
#include "platform/Desktop.h"
#include "platform/win32/Win32Desktop.h"

#include <QDir>

namespace {

// Converts Qt strings and key combinations for the win32 functions. SendChord and SendText take no
// window of their own: they use the title kept by ActivateWindow and return false until one has
// succeeded.
class Win32Desktop final : public Desktop {
public:
    bool WindowExists(const QString& title) override { return win32::WindowExists(title.toStdWString()); }
    bool ActivateWindow(const QString& title) override {
        // A failed activation leaves the earlier target_ in place.
        if (!win32::ActivateWindow(title.toStdWString())) {
            return false;
        }
        target_ = title.toStdWString();
        return true;
    }

    bool SendChord(QKeyCombination chord) override {
        const Qt::KeyboardModifiers modifiers = chord.keyboardModifiers();
        // Any other modifier, such as Meta, refuses the whole chord; dropping it would send a
        // different one.
        if (modifiers & ~(Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier)) {
            return false;
        }
        win32::Chord keys;
        keys.control = modifiers.testFlag(Qt::ControlModifier);
        keys.alt = modifiers.testFlag(Qt::AltModifier);
        keys.shift = modifiers.testFlag(Qt::ShiftModifier);
        const int key = chord.key();
        // Qt numbers the letters and the digits consecutively, so the offset gives the character:
        // Key_C is 2 past Key_A and becomes L'C'. The letter is a capital even without Shift,
        // which travels only in keys.shift.
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            keys.key = wchar_t(L'A' + (key - Qt::Key_A));
        } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
            keys.key = wchar_t(L'0' + (key - Qt::Key_0));
        } else {
            return false;
        }
        return !target_.empty() && win32::SendChord(target_, keys);
    }

    bool SendText(const QString& text) override {
        return !target_.empty() && win32::SendText(target_, text.toStdWString());
    }
    bool StartProgram(const QString& fullPath) override {
        // Qt paths use forward slashes; they become backslashes here.
        return win32::StartProgram(QDir::toNativeSeparators(fullPath).toStdWString());
    }

private:
    // Keys go to the window last brought to the front, and only while it is still there.
    std::wstring target_;
};

} // namespace

std::unique_ptr<Desktop> CreateDesktop() {
    return std::make_unique<Win32Desktop>();
}

QString DialerProgramPath() {
    return QString::fromStdWString(win32::DialerProgramPath());
}
