#pragma once

#include "desktop/Desktop.h"

#include <QKeySequence>
#include <QStringList>
#include <functional>

// A desktop on paper: notes every action in order ("activate ﾀﾞｲﾔﾗｰ", "chord Alt+N",
// "text 0312345678", "start /path"), and keeps track of which window has the keyboard, so that
// a test can tell keys that went to the dialer from keys that went anywhere else.
class FakeDesktop : public Desktop {
public:
    // Scripting.
    bool dialerRunning = false;    // the dialer's window is there
    bool startWorks = true;        // StartProgram succeeds
    int checksUntilWindow = 0;     // WindowExists answers before a started dialer's window shows; -1: never
    bool activationWorks = true;   // ActivateWindow succeeds on an existing window
    QStringList failOnce;          // actions (as noted) that fail the next time they are asked for
    QString focusLostAfter;        // after this action another window has the keyboard
    bool dialerClosesThen = false; // and the dialer has gone with it
    std::function<void(const QString&)> onAction; // runs before each action is carried out

    // What happened.
    QStringList actions;
    int starts = 0;
    int strayKeys = 0; // chords and texts sent while the dialer was not in front
    int activeChecks = 0;
    QString active = QStringLiteral("ＰＥＬＮＯＶＡVer2.10");

    bool WindowExists(const QString& title) override {
        if (!dialerRunning && starts > 0 && checksUntilWindow >= 0) {
            if (checksUntilWindow == 0) {
                dialerRunning = true;
                active = DialerWindowTitle(); // a started program takes the focus
            } else {
                --checksUntilWindow;
            }
        }
        return dialerRunning && DialerWindowTitle().startsWith(title);
    }

    bool ActivateWindow(const QString& title) override {
        const QString action = QStringLiteral("activate ") + title;
        if (Fails(action) || !activationWorks || !dialerRunning || !DialerWindowTitle().startsWith(title)) {
            actions << action + QStringLiteral(" failed");
            return false;
        }
        active = DialerWindowTitle();
        Noted(action);
        return true;
    }

    bool WindowIsActive(const QString& title) override {
        ++activeChecks;
        return dialerRunning && active == DialerWindowTitle() && DialerWindowTitle().startsWith(title);
    }

    bool SendChord(QKeyCombination chord) override {
        return Key(QStringLiteral("chord ") + QKeySequence(chord).toString(QKeySequence::PortableText));
    }

    bool SendText(const QString& text) override { return Key(QStringLiteral("text ") + text); }

    bool StartProgram(const QString& fullPath) override {
        const QString action = QStringLiteral("start ") + fullPath;
        if (!startWorks) {
            actions << action + QStringLiteral(" failed");
            return false;
        }
        actions << action;
        ++starts;
        return true;
    }

private:
    bool Fails(const QString& action) {
        if (onAction) {
            onAction(action);
        }
        return failOnce.removeOne(action);
    }

    void Noted(const QString& action) {
        actions << action;
        if (action == focusLostAfter) {
            active = QStringLiteral("端末");
            dialerRunning = dialerRunning && !dialerClosesThen;
        }
    }

    bool Key(const QString& action) {
        if (Fails(action)) {
            actions << action + QStringLiteral(" failed");
            return false;
        }
        if (active != DialerWindowTitle()) {
            ++strayKeys;
        }
        Noted(action);
        return true;
    }
};
