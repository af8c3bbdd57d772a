// The desktop on X11. Keystrokes go through libxdo and XTest to whichever window has the focus,
// as a user's would. Windows are found by their names with plain Xlib (libxdo's own search
// frees twice when a window vanishes under it) and activated through the window manager, or
// focused directly when none runs.
#include "desktop/Desktop.h"

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <vector>

extern "C" {
#include <xdo.h>
}
#include <X11/XKBlib.h>
#include <X11/Xatom.h>

namespace {

// libxdo waits this long between the press and the release of each key (in halves).
constexpr useconds_t keyDelay = 12000;
// How long a program gets to read the keyboard map again after we bound keys to characters
// that its map lacked, and to take the typed keys before the binding is undone. A busy program
// was seen to need more than 100 ms; a wrong or lost character in a dialled name costs more
// than the wait.
constexpr auto mapSettle = std::chrono::milliseconds(400);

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
    X11Desktop() = default;
    ~X11Desktop() override {
        if (xdo_) {
            xdo_free(xdo_);
        }
    }
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    bool WindowExists(const QString& title) override { return Xdo() && FindWindow(title) != 0; }

    bool ActivateWindow(const QString& title) override {
        if (!Xdo()) {
            return false;
        }
        const Window window = FindWindow(title);
        if (window == 0) {
            return false;
        }
        Display* display = xdo_->xdpy;
        ErrorTrap trap(display);
        if (WindowManagerActivates()) {
            RequestActivation(window);
            // A busy machine may take a while to bring a minimised window back.
            for (int i = 0; i < 300; ++i) {
                if (ManagerHasActivated(window)) {
                    return true;
                }
                Pause(std::chrono::milliseconds(10));
            }
            return false;
        }
        // Without a window manager nobody else moves the focus.
        xdo_raise_window(xdo_, window);
        xdo_focus_window(xdo_, window);
        XSync(display, False);
        return HasFocus(window);
    }

    bool WindowIsActive(const QString& title) override {
        if (!Xdo()) {
            return false;
        }
        const Window window = FindWindow(title);
        if (window == 0) {
            return false;
        }
        ErrorTrap trap(xdo_->xdpy);
        return WindowManagerActivates() ? ManagerHasActivated(window) : HasFocus(window);
    }

    bool SendChord(QKeyCombination chord) override {
        if (!Xdo()) {
            return false;
        }
        const std::optional<ChordKeys> keys = SplitChord(chord);
        if (!keys) {
            return false;
        }
        QByteArray sequence;
        if (keys->control) {
            sequence += "ctrl+";
        }
        if (keys->alt) {
            sequence += "alt+";
        }
        if (keys->shift) {
            sequence += "shift+";
        }
        // The keys by their lower-case keysyms: an upper-case one would add Shift.
        sequence += char(std::tolower(static_cast<unsigned char>(keys->key)));
        return xdo_send_keysequence_window(xdo_, CURRENTWINDOW, sequence.constData(), keyDelay) ==
               XDO_SUCCESS;
    }

    bool SendText(const QString& text) override {
        if (!Xdo()) {
            return false;
        }
        const QList<uint> chars = text.toUcs4();
        const std::vector<KeyCode> spare = SpareKeycodes();
        qsizetype i = 0;
        while (i < chars.size()) {
            // As much of the text as the spare keys can carry: each character off the keyboard
            // map needs one key of its own.
            std::vector<uint> bound;
            qsizetype end = i;
            for (; end < chars.size(); ++end) {
                const uint c = chars[end];
                if (IsAscii(c) || std::find(bound.begin(), bound.end(), c) != bound.end()) {
                    continue;
                }
                if (bound.size() == spare.size()) {
                    break;
                }
                bound.push_back(c);
            }
            if (end == i) {
                return false; // not a single spare key
            }
            if (!TypeWithKeys(chars.mid(i, end - i), bound, spare)) {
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

    // libxdo types a character that no key produces by binding a spare key to it and undoing
    // that at once; a program that reads the new map a moment later then sees nothing bound and
    // drops the character. So we bind the text's characters ourselves, all at once, give the
    // programs time to read the map, type, and undo the binding only after the keys went out.
    // One change of the map each way also spares window managers, which re-read their key
    // bindings on every change.
    bool TypeWithKeys(const QList<uint>& text, const std::vector<uint>& bound,
                      const std::vector<KeyCode>& spare) {
        Display* display = xdo_->xdpy;
        bool ok = true;
        if (!bound.empty()) {
            ErrorTrap trap(display);
            Rebind(spare, bound, false);
            ok = !trap.Failed();
            Pause(mapSettle);
        }
        qsizetype i = 0;
        while (ok && i < text.size()) {
            if (IsAscii(text[i])) {
                // Printable ASCII is on every keyboard map; libxdo finds its key and shift state.
                qsizetype end = i;
                while (end < text.size() && IsAscii(text[end])) {
                    ++end;
                }
                const QByteArray ascii =
                    QString::fromUcs4(reinterpret_cast<const char32_t*>(text.constData() + i), end - i)
                        .toLatin1();
                ok = xdo_enter_text_window(xdo_, CURRENTWINDOW, ascii.constData(), keyDelay) == XDO_SUCCESS;
                i = end;
                continue;
            }
            charcodemap_t key{};
            key.key = static_cast<wchar_t>(text[i]);
            key.code = spare[size_t(std::find(bound.begin(), bound.end(), text[i]) - bound.begin())];
            key.symbol = UnicodeKeysym(text[i]);
            for (const int pressed : {True, False}) {
                ok = ok && xdo_send_keysequence_window_list_do(xdo_, CURRENTWINDOW, &key, 1, pressed, nullptr,
                                                               keyDelay / 2) == XDO_SUCCESS;
            }
            ++i;
        }
        if (!bound.empty()) {
            XSync(display, False);
            Pause(mapSettle);
            ErrorTrap trap(display);
            Rebind(spare, bound, true);
        }
        return ok;
    }

    // Binds spare[k] to bound[k] (or back to nothing) in one change of the map: every change
    // makes each program on the display, the window manager included, read the map anew.
    void Rebind(const std::vector<KeyCode>& spare, const std::vector<uint>& bound, bool undo) {
        Display* display = xdo_->xdpy;
        XkbDescPtr keyboard = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
        if (!keyboard) {
            // No keyboard extension: the core request, one key at a time.
            for (size_t k = 0; k < bound.size(); ++k) {
                KeySym symbol = undo ? NoSymbol : UnicodeKeysym(bound[k]);
                XChangeKeyboardMapping(display, spare[k], 1, &symbol, 1);
            }
            return;
        }
        XkbMapChangesRec changes{};
        int first = 255;
        int last = 0;
        for (size_t k = 0; k < bound.size(); ++k) {
            int types[XkbNumKbdGroups] = {XkbOneLevelIndex};
            XkbChangeTypesOfKey(keyboard, spare[k], undo ? 0 : 1, XkbGroup1Mask, types, &changes);
            if (!undo) {
                if (KeySym* symbols = XkbResizeKeySyms(keyboard, spare[k], 1)) {
                    symbols[0] = UnicodeKeysym(bound[k]);
                }
            }
            first = std::min<int>(first, spare[k]);
            last = std::max<int>(last, spare[k]);
        }
        // The keys in between go along unchanged.
        changes.changed |= XkbKeySymsMask;
        changes.first_key_sym = KeyCode(first);
        changes.num_key_syms = (unsigned char)(last - first + 1);
        XkbChangeMap(display, keyboard, &changes);
        XkbFreeKeyboard(keyboard, 0, True);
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

    // Whole properties, read directly: libxdo's readers complain on the terminal about windows
    // that have just gone, which is no news here. Callers hold an ErrorTrap.
    bool ReadProperty(Window window, const char* name, Atom* type, int* format, QByteArray* bytes,
                      unsigned long* count) const {
        Display* display = xdo_->xdpy;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const Atom property = XInternAtom(display, name, False);
        if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, AnyPropertyType, type, format,
                               count, &after, &data) != Success) {
            return false;
        }
        const bool present = *type != None && data;
        if (present) {
            // Items of format 32 come as longs.
            const unsigned long itemSize = *format == 32 ? sizeof(long) : unsigned(*format) / 8;
            *bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(*count * itemSize));
        }
        if (data) {
            XFree(data);
        }
        return present;
    }

    std::vector<unsigned long> LongsProperty(Window window, const char* name) const {
        Atom type = None;
        int format = 0;
        QByteArray bytes;
        unsigned long count = 0;
        std::vector<unsigned long> values;
        if (ReadProperty(window, name, &type, &format, &bytes, &count) && format == 32) {
            values.resize(count);
            std::memcpy(values.data(), bytes.constData(), count * sizeof(long));
        }
        return values;
    }

    // As a pager would ask (source 2), with a real timestamp: window managers that prevent focus
    // stealing refuse requests older than the user's last keystroke in the focused window.
    void RequestActivation(Window window) const {
        Display* display = xdo_->xdpy;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = long(ServerTime());
        event.xclient.data.l[2] = 0;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureNotifyMask | SubstructureRedirectMask, &event);
        XFlush(display);
    }

    // The server's clock, read the usual way: from the notice of a property change on a window
    // of our own.
    Time ServerTime() const {
        Display* display = xdo_->xdpy;
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        const Window clock = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0,
                                           InputOnly, CopyFromParent, CWEventMask, &attributes);
        const Atom property = XInternAtom(display, "PELNOVA_TIMESTAMP", False);
        XChangeProperty(display, clock, property, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent(display, clock, PropertyChangeMask, &event);
        XDestroyWindow(display, clock);
        return event.xproperty.time;
    }

    bool WindowManagerActivates() const {
        Display* display = xdo_->xdpy;
        const Window root = DefaultRootWindow(display);
        // A window manager that has gone leaves _NET_SUPPORTED behind; its check window goes
        // with it, and the check window names itself.
        const std::vector<unsigned long> check = LongsProperty(root, "_NET_SUPPORTING_WM_CHECK");
        if (check.empty() || LongsProperty(Window(check[0]), "_NET_SUPPORTING_WM_CHECK") != check) {
            return false;
        }
        const std::vector<unsigned long> supported = LongsProperty(root, "_NET_SUPPORTED");
        const Atom wanted = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        return std::find(supported.begin(), supported.end(), wanted) != supported.end();
    }

    QString WindowName(Window window) const {
        Atom type = None;
        int format = 0;
        QByteArray bytes;
        unsigned long count = 0;
        if (ReadProperty(window, "_NET_WM_NAME", &type, &format, &bytes, &count)) {
            return QString::fromUtf8(bytes);
        }
        if (ReadProperty(window, "WM_NAME", &type, &format, &bytes, &count)) {
            return type == XA_STRING ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
        }
        return {};
    }

    bool Managed(Window window) const {
        Atom type = None;
        int format = 0;
        QByteArray bytes;
        unsigned long count = 0;
        return ReadProperty(window, "WM_STATE", &type, &format, &bytes, &count);
    }

    // The viewable windows near the top of the tree: top-level windows, and under a window
    // manager its frames, the clients inside them and the minimised clients. Windows may
    // vanish while we walk. A window under an unmapped one is never viewable, so there only
    // minimised clients count.
    void CollectWindows(Window parent, int depth, std::vector<Window>& windows) const {
        Display* display = xdo_->xdpy;
        Window root = 0;
        Window parentOfParent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, parent, &root, &parentOfParent, &children, &count)) {
            return;
        }
        const std::vector<Window> list(children, children + count);
        if (children) {
            XFree(children);
        }
        for (const Window child : list) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, child, &attributes)) {
                continue;
            }
            if (attributes.map_state == IsViewable) {
                windows.push_back(child);
            } else {
                // A minimised window is unmapped, yet there; activating it brings it back.
                constexpr unsigned long iconic = 3;
                const std::vector<unsigned long> state = LongsProperty(child, "WM_STATE");
                if (!state.empty() && state[0] == iconic) {
                    windows.push_back(child);
                    continue;
                }
            }
            // A window manager hides a minimised client by unmapping its frame, so the clients
            // are looked for under unmapped windows too.
            if (depth < 3) {
                CollectWindows(child, depth + 1, windows);
            }
        }
    }

    // The keyboard goes to the window or to one of its own windows.
    // Whether the window manager names the window as the active one.
    bool ManagerHasActivated(Window window) const {
        const std::vector<unsigned long> active =
            LongsProperty(DefaultRootWindow(xdo_->xdpy), "_NET_ACTIVE_WINDOW");
        return !active.empty() && active[0] == window;
    }

    bool HasFocus(Window window) const {
        Display* display = xdo_->xdpy;
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(display, &focused, &revert);
        for (int depth = 0; focused != None && focused != PointerRoot && depth < 8; ++depth) {
            if (focused == window) {
                return true;
            }
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, focused, &root, &parent, &children, &count)) {
                return false;
            }
            if (children) {
                XFree(children);
            }
            if (parent == root) {
                return false;
            }
            focused = parent;
        }
        return false;
    }

    Window FindWindow(const QString& title) const {
        ErrorTrap trap(xdo_->xdpy);
        std::vector<Window> windows;
        CollectWindows(DefaultRootWindow(xdo_->xdpy), 0, windows);
        // Under a window manager the client windows it manages (those with WM_STATE) are the
        // ones to activate, not the frames around them.
        std::stable_partition(windows.begin(), windows.end(), [this](Window w) { return Managed(w); });
        QStringList names;
        for (const Window w : windows) {
            names << WindowName(w);
        }
        const int match = MatchWindowTitle(names, title);
        return match < 0 ? 0 : windows[size_t(match)];
    }

    // Made on first use: libxdo opens a display connection of its own, which the start does not
    // need. libxdo would complain on the terminal when there is no display to open.
    xdo_t* Xdo() {
        if (!xdoAsked_) {
            xdoAsked_ = true;
            xdo_ = qEnvironmentVariableIsEmpty("DISPLAY") ? nullptr : xdo_new(nullptr);
        }
        return xdo_;
    }

    bool xdoAsked_ = false;
    xdo_t* xdo_ = nullptr;
};

} // namespace

std::unique_ptr<Desktop> CreateDesktop() {
    return std::make_unique<X11Desktop>();
}
