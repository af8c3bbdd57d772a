#pragma once

#include <QKeyCombination>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// What the dial command needs from the desktop: find and activate another program's window, type
// into it as a user would, and start a program. Every operation reports only whether it worked.
class Desktop {
public:
    virtual ~Desktop();

    // A top-level window with exactly this title, or failing that the first whose title begins
    // with it.
    virtual bool WindowExists(const QString& title) = 0;
    // Brings that window to the front and gives it the keyboard focus.
    virtual bool ActivateWindow(const QString& title) = 0;
    // Whether that window is the one that has the keyboard focus now.
    virtual bool WindowIsActive(const QString& title) = 0;

    // One chord to the active window, such as Alt+N or Alt+Shift+N: modifiers (Alt, Shift,
    // Control) and a letter or digit key. Does not wait for the window to handle it.
    virtual bool SendChord(QKeyCombination chord) = 0;
    // Literal text to the active window, every character typed as itself (+ ^ % ~ ( ) { } [ ]
    // included) and characters that no key produces, such as Japanese, typed as Unicode.
    virtual bool SendText(const QString& text) = 0;

    // Starts the program at this full path in a normal window that takes the focus; no waiting.
    virtual bool StartProgram(const QString& fullPath) = 0;
};

// A chord as both desktop layers send it: the modifiers held, then an upper-case letter or a digit.
struct ChordKeys {
    bool control = false;
    bool alt = false;
    bool shift = false;
    char key = 0;
};

// Nothing when the chord holds a modifier other than Alt, Shift and Control, or a key that is not a
// letter or a digit.
std::optional<ChordKeys> SplitChord(QKeyCombination chord);

// The desktop of the platform the program runs on: X11 on Linux, Win32 on Windows.
std::unique_ptr<Desktop> CreateDesktop();

// The phone dialer's program by full path: on Windows "Dialer.exe" in the system's own folders
// (never found through the search path or the working folder); elsewhere the stand-in
// "pelnova-dialer" beside the program.
QString DialerProgramPath();

// The title of the dialer's main window; the stand-in dialer wears it too.
inline QString DialerWindowTitle() {
    return QStringLiteral("ﾀﾞｲﾔﾗｰ");
}

// Exact title first, then the first title that begins with the text; -1 when none matches (or
// the text is empty). Both desktop layers list the windows and leave the choice to this.
int MatchWindowTitle(const QStringList& titles, const QString& title);
