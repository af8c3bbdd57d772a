// Joins the plain Win32 layer to the Desktop interface.
#include "desktop/Desktop.h"
#include "desktop/win32/Win32Desktop.h"

#include <QDir>

namespace {

class Win32Desktop final : public Desktop {
public:
    bool WindowExists(const QString& title) override { return win32::WindowExists(title.toStdWString()); }
    bool ActivateWindow(const QString& title) override {
        if (!win32::ActivateWindow(title.toStdWString())) {
            return false;
        }
        target_ = title.toStdWString();
        return true;
    }
    bool WindowIsActive(const QString& title) override { return win32::WindowIsActive(title.toStdWString()); }

    bool SendChord(QKeyCombination chord) override {
        const std::optional<ChordKeys> split = SplitChord(chord);
        if (!split) {
            return false;
        }
        return !target_.empty() && win32::SendChord(target_, *split);
    }

    bool SendText(const QString& text) override {
        return !target_.empty() && win32::SendText(target_, text.toStdWString());
    }
    bool StartProgram(const QString& fullPath) override {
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
