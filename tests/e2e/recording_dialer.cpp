#include "apps/pelnova-dialer/DialerWindow.h"
#include "desktop/WindowSystem.h"
#include "widgets/JapaneseUi.h"

#include <QApplication>

// The stand-in dialer's window, as the tests run it: PELNOVA_DIALER_REPORT names a file that
// receives the field contents after every change; PELNOVA_DIALER_NO_HANDOFF keeps a test's calls
// away from any softphone.
int main(int argc, char* argv[]) {
    ChooseWindowSystem();
    QApplication app(argc, argv);
    PrepareJapaneseUi(app);
    DialerWindow window(qEnvironmentVariable("PELNOVA_DIALER_REPORT"),
                        qEnvironmentVariableIsEmpty("PELNOVA_DIALER_NO_HANDOFF"));
    window.show();
    return app.exec();
}
