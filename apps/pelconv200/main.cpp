#include "converters/Form1.h"
#include "platform/JapaneseUi.h"
#include "platform/WindowSystem.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    ChooseWindowSystem();
    QApplication app(argc, argv);
    PrepareJapaneseUi(app);
    Form1 form(pelconv200Texts);
    form.show();
    return app.exec();
}
