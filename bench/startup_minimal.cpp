// The yardstick for the start-up benchmark: the least a Qt program can do to show a window
// with a list of a thousand names.
#include <QApplication>
#include <QListWidget>

int main(int argc, char* argv[]) {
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
