/*
 * Shows one Form1 built with pelconv200Texts and returns the event loop's exit code.
 */
#include "converters/Form1.h"
#include "desktop/WindowSystem.h"
#include "widgets/JapaneseUi.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    ChooseWindowSystem();
    QApplication app(argc, argv);
    PrepareJapaneseUi(app);
    Form1 form(pelconv200Texts);
    form.show();
    return app.exec();
}
