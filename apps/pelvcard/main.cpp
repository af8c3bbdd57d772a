#include "apps/pelvcard/CommandLine.h"
#include "apps/pelvcard/VCardForm.h"
#include "cards/ReadingDictionary.h"
#include "desktop/WindowSystem.h"
#include "widgets/JapaneseUi.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    if (argc > 1) {
        QCoreApplication app(argc, argv);
        LoadQtJapanese(app); // the system's part of a network error, as in the window
        return RunCommandLine(QCoreApplication::arguments());
    }
    ChooseWindowSystem();
    QApplication app(argc, argv);
    PrepareJapaneseUi(app);
    const std::unique_ptr<ReadingDictionary> dictionary = OpenReadingDictionary();
    VCardForm form(dictionary.get());
    form.show();
    return app.exec();
}
