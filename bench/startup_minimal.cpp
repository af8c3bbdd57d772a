// The yardstick for the start-up benchmark: the least a Qt program can do to show a window
// with a list of a thousand names. With the argument "icu" it also opens what the phone book
// needs of ICU (the windows-932 converter and the Japanese collator), the floor for its memory.
#include <QApplication>
#include <QListWidget>

#include <unicode/coll.h>
#include <unicode/ucnv.h>

#include <cstring>
#include <memory>

int main(int argc, char* argv[]) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(nullptr, ucnv_close);
    std::unique_ptr<icu::Collator> collator;
    if (argc > 1 && std::strcmp(argv[1], "icu") == 0) {
        converter.reset(ucnv_open("windows-932", &status));
        collator.reset(icu::Collator::createInstance(icu::Locale::getJapanese(), status));
        if (U_FAILURE(status)) {
            return 1;
        }
    }
    QApplication app(argc, argv);
    QListWidget list;
    QStringList names;
    for (int i = 0; i < 1000; ++i) {
        names << QStringLiteral("名前%1").arg(i);
    }
    list.addItems(names);
    list.setWindowTitle(QStringLiteral("minimal"));
    list.show();
    return app.exec();
}
