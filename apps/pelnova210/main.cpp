// PELNOVA210: the phone book. main() makes the one book and the window places, and the main
// window loads both files before it is shown; a failed start shows its message and ends here.
#include "book/PhoneBook.h"
#include "desktop/Desktop.h"
#include "desktop/Termination.h"
#include "desktop/WindowSystem.h"
#include "help/HelpViewer.h"
#include "mainwin/MainWindow.h"
#include "storage/AppFolder.h"
#include "storage/Settings.h"
#include "widgets/JapaneseUi.h"

#include <QApplication>
#include <QSessionManager>

int main(int argc, char* argv[]) {
    ChooseWindowSystem();
    QApplication app(argc, argv);
    PrepareJapaneseUi(app);

    PhoneBook book;
    WindowPlaces places;
    HelpViewer help;
    const std::unique_ptr<Desktop> desktop = CreateDesktop();
    MainWindow window(book, places, help, *desktop, AppFolder());
    if (!window.Form_Load()) {
        return 1;
    }
    // The end of the session and SIGTERM ask to save as closing does.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window](QSessionManager& manager) {
        if (!window.CommitData(manager.allowsInteraction())) {
            manager.cancel();
        }
        manager.release();
    });
    CloseOnTermination(window);
    window.show();
    window.activateWindow();
    return app.exec();
}
