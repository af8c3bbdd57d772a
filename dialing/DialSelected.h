#pragma once

#include <QString>
#include <chrono>

class Desktop;
class QWidget;

// The dial command: after the user's Yes, brings the phone dialer's window to the front and
// types into it as a user would: Alt+N, the number, Alt+D, Alt+Shift+N, the name.
//
// number and name are the selected entry's, whole. When a step fails (usually the first,
// because the dialer is not running), the dialer is brought up once: started from dialerPath
// unless its window is there already, waited for up to readyTimeout and put in front; the
// sequence then resumes with the next step. A later failure only loses its own step. Keys never
// go to a window other than the dialer's: if it cannot be started, does not come up in time,
// cannot be put in front, or is no longer in front before a later step, the user is told and
// nothing more is typed. The question's box is off the screen before the first key goes out. A
// number longer than 32 characters or a name longer than 64 (the dialogs' field lengths) is not
// dialled: the user is told, and nothing is asked or typed.
void DialSelected(QWidget* parent, const QString& number, const QString& name, Desktop& desktop,
                  const QString& dialerPath,
                  std::chrono::milliseconds readyTimeout = std::chrono::seconds(10));
