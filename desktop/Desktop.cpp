/*
 * Turns a Qt chord into plain modifier flags and one character, and picks a window by title from a
 * list the caller has gathered, without touching the window system itself.
 */
#include "desktop/Desktop.h"

#include "storage/AppFolder.h"

Desktop::~Desktop() = default;

std::optional<ChordKeys> SplitChord(QKeyCombination chord) {
    const Qt::KeyboardModifiers modifiers = chord.keyboardModifiers();
    // A keypad digit carries its own modifier flag, so it is refused here too.
    if (modifiers & ~(Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier)) {
        return std::nullopt;
    }
    ChordKeys keys;
    keys.control = modifiers.testFlag(Qt::ControlModifier);
    keys.alt = modifiers.testFlag(Qt::AltModifier);
    keys.shift = modifiers.testFlag(Qt::ShiftModifier);
    const int key = chord.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        keys.key = char('A' + (key - Qt::Key_A));
    } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        keys.key = char('0' + (key - Qt::Key_0));
    } else {
        return std::nullopt;
    }
    return keys;
}

int MatchWindowTitle(const QStringList& titles, const QString& title) {
    // Every title starts with the empty string, so the prefix pass would pick the first window.
    if (title.isEmpty()) {
        return -1;
    }
    const qsizetype exact = titles.indexOf(title);
    if (exact >= 0) {
        return int(exact);
    }
    // Runs only after the whole list lacked an exact match: "Notes" in {"Notes 2", "Notes"} gives
    // 1, not 0.
    for (qsizetype i = 0; i < titles.size(); ++i) {
        if (titles[i].startsWith(title)) {
            return int(i);
        }
    }
    return -1;
}

#if !defined(Q_OS_WIN)
QString DialerProgramPath() {
    return AppFolder() + QStringLiteral("pelnova-dialer");
}
#endif
