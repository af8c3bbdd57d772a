// The main window's list on a full book: refilling it after a dialog has closed; and the whole
// start-up on a book edited by hand to hold one very long name.
#include "bench/BenchSupport.h"
#include "cp932/Cp932.h"
#include "mainwin/MainWindow.h"
#include "storage/BookFile.h"
#include "tests/support/NoDesktop.h"
#include "widgets/MessageBox.h"

#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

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

// Start-up, first paint included, on a book whose first name has state.range(0) double-byte
// characters: it should grow with the file's size and no faster.
void BM_StartWithLongName(benchmark::State& state) {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    {
        QFile book(folder + bookFileName);
        if (!book.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the book");
            return;
        }
        book.write("PELNOVA210\r\n 1000 \r\n 2 \r\n");
        book.write(Cp932::Encode(QString(qsizetype(state.range(0)), QChar(0x540D))) + "\r\nな\r\n1\r\n");
        book.write(Cp932::Encode(QStringLiteral("山田\r\nやまだ\r\n03-1234-5678\r\n")));
        QFile option(folder + QStringLiteral("OPTION.dat"));
        if (!option.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the settings");
            return;
        }
        for (int i = 0; i < 12; ++i) {
            option.write(" 1500 \r\n");
        }
        option.write("USEDIAL\r\n");
    }
    MessageBox::Recorder boxes;
    for (auto _ : state) {
        PhoneBook book;
        WindowPlaces places;
        HelpViewer help;
        NoDesktop desktop;
        MainWindow window(book, places, help, desktop, folder);
        if (!window.Form_Load()) {
            state.SkipWithError("the start-up failed");
            return;
        }
        ShowPainted(window);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_StartWithLongName)->RangeMultiplier(4)->Range(1 << 12, 1 << 22)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv);
}
