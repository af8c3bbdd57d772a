// The main window's list on a full book: refilling it after a dialog has closed.
#include "bench/BenchSupport.h"
#include "mainwin/MainWindow.h"
#include "tests/support/NoDesktop.h"

#include <QListWidget>

namespace {

void BM_RefillMainList(benchmark::State& state) {
    PhoneBook book;
    FillFullBook(book, [](int slot) {
        return BenchEntry{QStringLiteral("山田太郎%1").arg(slot), QStringLiteral("やまだたろう"),
                          QStringLiteral("03-1234-5678")};
    });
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
    return RunBenchmarks(argc, argv, Platform::Offscreen);
}
