/*
 * Opens the dialer with hand-off on and an empty report path, so WriteReport() returns without
 * writing.
 */
#include "apps/pelnova-dialer/DialerWindow.h"
#include "desktop/WindowSystem.h"
#include "widgets/JapaneseUi.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    ChooseWindowSystem();
    QApplication app(argc, argv);
    PrepareJapaneseUi(app);
    DialerWindow window(QString(), true);
    window.show();
    return app.exec();
}
