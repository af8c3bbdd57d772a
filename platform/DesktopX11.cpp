// The desktop on X11, through libxdo. Keystrokes go through XTest to whichever window has the
// focus, as a user's would; windows are found by their names and activated through the window
// manager, or focused directly when none runs.
#include "platform/Desktop.h"

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <vector>

extern "C" {
#include <xdo.h>
}
#include <X11/Xatom.h>

namespace {

// libxdo waits this long between the press and the release of each key (in halves).
constexpr useconds_t keyDelay = 12000;
// How long a program gets to read the keyboard map again after we bound keys to characters
// that its map lacked.
constexpr auto mapSettle = std::chrono::milliseconds(100);

int trappedError = 0;
int NoteError(Display*, XErrorEvent* event) {
    trappedError = event->error_code;
    return 0;
}

// A window can vanish between listing and use; the default handler would end the program.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display) {
        XSync(display_, False);
        trappedError = 0;
        previous_ = XSetErrorHandler(NoteError);
    }
    ~ErrorTrap() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    bool Failed() {
        XSync(display_, False);
        return trappedError != 0;
    }

private:
    Display* display_;
    XErrorHandler previous_;
};

void Pause(std::chrono::milliseconds time) {
    QThread::msleep(static_cast<unsigned long>(time.count()));
}

class X11Desktop final : public Desktop {
public:
    // libxdo would complain on the terminal when there is no display to open.
    X11Desktop() : xdo_(qEnvironmentVariableIsEmpty("DISPLAY") ? nullptr : xdo_new(nullptr)) {}
    ~X11Desktop() override {
        if (xdo_) {
            xdo_free(xdo_);
        }
    }
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    bool WindowExists(const QString& title) override { return xdo_ && FindWindow(title) != 0; }

    bool ActivateWindow(const QString& title) override {
        if (!xdo_) {
            return false;
        }
        const Window window = FindWindow(title);
        if (window == 0) {
            return false;
        }
        ErrorTrap trap(xdo_->xdpy);
        if (WindowManagerActivates()) {
            if (xdo_activate_window(xdo_, window) != XDO_SUCCESS) {
                return false;
            }
            for (int i = 0; i < 100; ++i) {
                Window active = 0;
                if (xdo_get_active_window(xdo_, &active) == XDO_SUCCESS && active == window) {
                    return !trap.Failed();
                }
                Pause(std::chrono::milliseconds(10));
            }
            return false;
        }
        // Without a window manager nobody else moves the focus.
        xdo_raise_window(xdo_, window);
        xdo_focus_window(xdo_, window);
        if (trap.Failed()) {
            return false;
        }
        Window focused = 0;
        return xdo_get_focused_window(xdo_, &focused) == XDO_SUCCESS && focused == window;
    }

    bool SendChord(QKeyCombination chord) override {
        if (!xdo_) {
            return false;
        }
        QByteArray sequence;
        const Qt::KeyboardModifiers modifiers = chord.keyboardModifiers();
        if (modifiers & ~(Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier)) {
            return false;
        }
        if (modifiers & Qt::ControlModifier) {
            sequence += "ctrl+";
        }
        if (modifiers & Qt::AltModifier) {
            sequence += "alt+";
        }
        if (modifiers & Qt::ShiftModifier) {
            sequence += "shift+";
        }
        const int key = chord.key();
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            sequence += char('a' + (key - Qt::Key_A));
        } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
            sequence += char('0' + (key - Qt::Key_0));
        } else {
            return false;
        }
        return xdo_send_keysequence_window(xdo_, CURRENTWINDOW, sequence.constData(), keyDelay) ==
               XDO_SUCCESS;
    }

    bool SendText(const QString& text) override {
        if (!xdo_) {
            return false;
        }
        // Printable ASCII is on every keyboard map and libxdo types it with the right shift
        // state. Everything else is typed through spare keys bound for the occasion.
        const QList<uint> chars = text.toUcs4();
        qsizetype i = 0;
        while (i < chars.size()) {
            const bool ascii = IsAscii(chars[i]);
            qsizetype end = i;
            while (end < chars.size() && IsAscii(chars[end]) == ascii) {
                ++end;
            }
            const QList<uint> run = chars.mid(i, end - i);
            const bool ok = ascii ? TypeAscii(run) : TypeUnmapped(run);
            if (!ok) {
                return false;
            }
            i = end;
        }
        return true;
    }

    bool StartProgram(const QString& fullPath) override {
        const QFileInfo program(fullPath);
        if (!program.isAbsolute()) {
            return false;
        }
        return QProcess::startDetached(program.absoluteFilePath(), {}, program.absolutePath());
    }

private:
    static bool IsAscii(uint c) { return c >= 0x20 && c <= 0x7e; }

    bool TypeAscii(const QList<uint>& run) {
        const QByteArray bytes =
            QString::fromUcs4(reinterpret_cast<const char32_t*>(run.constData()), run.size()).toLatin1();
        return xdo_enter_text_window(xdo_, CURRENTWINDOW, bytes.constData(), keyDelay) == XDO_SUCCESS;
    }

    // libxdo rebinds one spare key per character and undoes it at once; a program that reads
    // the new map a moment later then sees nothing bound and drops the character. Binding a
    // whole batch, giving the target time to read the map, and undoing it only after the keys
    // went out avoids that race.
    bool TypeUnmapped(const QList<uint>& run) {
        Display* display = xdo_->xdpy;
        const std::vector<KeyCode> spare = SpareKeycodes();
        if (spare.empty()) {
            return false;
        }
        qsizetype i = 0;
        while (i < run.size()) {
            std::vector<uint> distinct;
            qsizetype end = i;
            while (end < run.size()) {
                const bool known = std::find(distinct.begin(), distinct.end(), run[end]) != distinct.end();
                if (!known && distinct.size() == spare.size()) {
                    break;
                }
                if (!known) {
                    distinct.push_back(run[end]);
                }
                ++end;
            }
            bool ok = true;
            {
                ErrorTrap trap(display);
                for (size_t k = 0; k < distinct.size(); ++k) {
                    KeySym symbols[2] = {UnicodeKeysym(distinct[k]), UnicodeKeysym(distinct[k])};
                    XChangeKeyboardMapping(display, spare[k], 2, symbols, 1);
                }
                ok = !trap.Failed();
            }
            if (ok) {
                Pause(mapSettle);
                for (qsizetype j = i; j < end && ok; ++j) {
                    const auto slot = std::find(distinct.begin(), distinct.end(), run[j]) - distinct.begin();
                    charcodemap_t key{};
                    key.key = static_cast<wchar_t>(run[j]);
                    key.code = spare[size_t(slot)];
                    key.symbol = UnicodeKeysym(run[j]);
                    for (const int pressed : {True, False}) {
                        ok = ok && xdo_send_keysequence_window_list_do(xdo_, CURRENTWINDOW, &key, 1, pressed,
                                                                       nullptr, keyDelay / 2) == XDO_SUCCESS;
                    }
                }
                XSync(display, False);
                Pause(mapSettle);
            }
            {
                ErrorTrap trap(display);
                for (size_t k = 0; k < distinct.size(); ++k) {
                    KeySym nothing = NoSymbol;
                    XChangeKeyboardMapping(display, spare[k], 1, &nothing, 1);
                }
            }
            if (!ok) {
                return false;
            }
            i = end;
        }
        return true;
    }

    static KeySym UnicodeKeysym(uint c) {
        if (c >= 0xa0 && c <= 0xff) {
            return c; // Latin-1 keysyms are the characters themselves
        }
        return 0x01000000 | c;
    }

    std::vector<KeyCode> SpareKeycodes() const {
        std::vector<KeyCode> spare;
        int first = 0;
        int last = 0;
        XDisplayKeycodes(xdo_->xdpy, &first, &last);
        int perKey = 0;
        KeySym* map = XGetKeyboardMapping(xdo_->xdpy, KeyCode(first), last - first + 1, &perKey);
        if (!map) {
            return spare;
        }
        // Top down, away from the keys of a real keyboard.
        for (int code = last; code >= first; --code) {
            const KeySym* symbols = map + (code - first) * perKey;
            if (std::all_of(symbols, symbols + perKey, [](KeySym s) { return s == NoSymbol; })) {
                spare.push_back(KeyCode(code));
            }
        }
        XFree(map);
        return spare;
    }

    bool WindowManagerActivates() const {
        Display* display = xdo_->xdpy;
        const Window root = DefaultRootWindow(display);
        // A window manager that has gone leaves its _NET_SUPPORTED behind; its check window
        // goes with it.
        unsigned char* data = nullptr;
        long count = 0;
        Atom type = 0;
        int size = 0;
        if (xdo_get_window_property(xdo_, root, "_NET_SUPPORTING_WM_CHECK", &data, &count, &type, &size) !=
                XDO_SUCCESS ||
            !data || count < 1) {
            XFree(data);
            return false;
        }
        const Window check = *reinterpret_cast<Window*>(data);
        XFree(data);
        {
            ErrorTrap trap(display);
            XWindowAttributes attributes;
            XGetWindowAttributes(display, check, &attributes);
            if (trap.Failed()) {
                return false;
            }
        }
        data = nullptr;
        if (xdo_get_window_property(xdo_, root, "_NET_SUPPORTED", &data, &count, &type, &size) !=
                XDO_SUCCESS ||
            !data) {
            XFree(data);
            return false;
        }
        const Atom wanted = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        const Atom* atoms = reinterpret_cast<Atom*>(data);
        const bool supported = std::find(atoms, atoms + count, wanted) != atoms + count;
        XFree(data);
        return supported;
    }

    QString WindowName(Window window) const {
        unsigned char* data = nullptr;
        long count = 0;
        Atom type = 0;
        int size = 0;
        QString name;
        if (xdo_get_window_property(xdo_, window, "_NET_WM_NAME", &data, &count, &type, &size) ==
                XDO_SUCCESS &&
            data) {
            name = QString::fromUtf8(reinterpret_cast<const char*>(data), count);
            XFree(data);
            return name;
        }
        XFree(data);
        data = nullptr;
        int length = 0;
        int kind = 0;
        if (xdo_get_window_name(xdo_, window, &data, &length, &kind) == XDO_SUCCESS && data) {
            name = kind == XA_STRING ? QString::fromLatin1(reinterpret_cast<const char*>(data), length)
                                     : QString::fromUtf8(reinterpret_cast<const char*>(data), length);
        }
        XFree(data);
        return name;
    }

    bool Managed(Window window) const {
        unsigned char* data = nullptr;
        long count = 0;
        Atom type = 0;
        int size = 0;
        const bool has =
            xdo_get_window_property(xdo_, window, "WM_STATE", &data, &count, &type, &size) == XDO_SUCCESS &&
            data && count > 0;
        XFree(data);
        return has;
    }

    Window FindWindow(const QString& title) const {
        xdo_search_t search{};
        search.max_depth = -1;
        search.only_visible = 1;
        search.require = xdo_search_t::SEARCH_ALL;
        search.searchmask = SEARCH_ONLYVISIBLE;
        Window* found = nullptr;
        unsigned int count = 0;
        ErrorTrap trap(xdo_->xdpy);
        xdo_search_windows(xdo_, &search, &found, &count);
        // Under a window manager its frames come first in the tree; the client windows it
        // manages (those with WM_STATE) are the ones to activate.
        std::vector<Window> windows(found, found + count);
        free(found);
        std::stable_partition(windows.begin(), windows.end(), [this](Window w) { return Managed(w); });
        QStringList names;
        for (const Window w : windows) {
            names << WindowName(w);
        }
        const int match = MatchWindowTitle(names, title);
        return match < 0 ? 0 : windows[size_t(match)];
    }

    xdo_t* xdo_;
};

} // namespace

std::unique_ptr<Desktop> CreateDesktop() {
    return std::make_unique<X11Desktop>();
}
