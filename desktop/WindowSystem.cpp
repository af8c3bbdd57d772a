#include "desktop/WindowSystem.h"

#include <QByteArray>
#include <QtGlobal>

void ChooseWindowSystem() {
#if defined(Q_OS_LINUX)
    // A window system the user asked for is the user's choice.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
#endif
}
