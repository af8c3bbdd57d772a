#pragma once

#include <QString>
#include <chrono>

class Desktop;
class QWidget;

// The dial command: after the user's Yes, brings the phone dialer's window to the front and
// types into it as a user would: Alt+N, the number, Alt+D, Alt+Shift+N, the name.
//
// numberCaption and numberTooltip are the number display's caption (the number) and tooltip
// ("名前： " + name); name is the selected entry's name. When a step fails (usually the first,
// because the dialer is not running), the dialer at dialerPath is started, at most once, and the
// sequence resumes with the next step once its window is there and in front. Keys never go to a
// window other than the dialer's: if it cannot be started or its window does not come up within
// readyTimeout, the user is told and nothing is typed.
void DialSelected(QWidget* parent, const QString& numberCaption, const QString& numberTooltip,
                  const QString& name, Desktop& desktop, const QString& dialerPath,
                  std::chrono::milliseconds readyTimeout = std::chrono::seconds(10));
