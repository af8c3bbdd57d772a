// The main window's list on a full book: refilling it after a dialog has closed.
#include "book/PhoneBook.h"
#include "mainwin/MainWindow.h"
#include "platform/Desktop.h"
#include "platform/HelpViewer.h"
#include "storage/Settings.h"

#include <QApplication>
#include <QListWidget>
#include <benchmark/benchmark.h>

namespace {

class NoDesktop : public Desktop {
public:
    bool WindowExists(const QString&) override { return false; }
    bool ActivateWindow(const QString&) override { return false; }
    bool SendChord(QKeyCombination) override { return false; }
    bool SendText(const QString&) override { return false; }
    bool StartProgram(const QString&) override { return false; }
};

void BM_RefillMainList(benchmark::State& state) {
    PhoneBook book;
    book.SetWhole(1000, 1000);
    for (int i = 1; i <= 1000; ++i) {
        book.SetEntry(i, QStringLiteral("山田太郎%1").arg(i), QStringLiteral("やまだたろう"),
                      QStringLiteral("03-1234-5678"));
    }
    WindowPlaces places;
    HelpViewer help;
    NoDesktop desktop;
    MainWindow window(book, places, help, desktop, QStringLiteral("/nonexistent/"));
    window.show();
    for (auto _ : state) {
        window.RefillMainList();
        // The refill is only done once the list has laid out its rows and painted.
        QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(window.findChild<QListWidget*>(QStringLiteral("List1"))->count());
}
BENCHMARK(BM_RefillMainList)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
