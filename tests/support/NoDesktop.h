#pragma once

#include "desktop/Desktop.h"

// For where dialing is not under test: nothing is found, typed or started.
class NoDesktop : public Desktop {
public:
    bool WindowExists(const QString&) override { return false; }
    bool ActivateWindow(const QString&) override { return false; }
    bool WindowIsActive(const QString&) override { return false; }
    bool SendChord(QKeyCombination) override { return false; }
    bool SendText(const QString&) override { return false; }
    bool StartProgram(const QString&) override { return false; }
};
