#pragma once

// What the window benchmarks share: a full book, the objects a dialog is handed, and main().
#include "book/PhoneBook.h"
#include "dialogs/DialogContext.h"
#include "dialogs/MainOps.h"
#include "help/HelpViewer.h"
#include "storage/Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <utility>

constexpr int fullBook = 1000;

struct BenchEntry {
    QString name, reading, number;
};

// Every one of the 1000 slots filled, slot by slot: entryOf(slot) gives its entry.
template <class EntryOf> void FillFullBook(PhoneBook& book, EntryOf entryOf) {
    book.SetWhole(fullBook, fullBook);
    for (int slot = 1; slot <= fullBook; ++slot) {
        BenchEntry e = entryOf(slot);
        book.SetEntry(slot, std::move(e.name), std::move(e.reading), std::move(e.number));
    }
}

struct NoMain : MainOps {
    void MarkDirty() override {}
    void RefillMainList() override {}
    void ClearNumberDisplay() override {}
};

// The program-wide objects a dialog is handed, and a stand-in main window to own it.
struct BenchDialogWorld {
    PhoneBook book;
    WindowPlaces places;
    NoMain main;
    HelpViewer help;
    QWidget owner;
    DialogContext ctx{book, places, main, help};
};

// Shows the window and returns once it has been painted: at once on the offscreen platform, after
// the server's expose (on which Qt paints) under X.
inline void ShowPainted(QWidget& window) {
    window.show();
    QCoreApplication::processEvents();
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
}

// The benchmarks' main(): Qt on the offscreen platform unless the environment names another
// (bench/windows.sh runs them both offscreen and under Xvfb), then every benchmark asked for on the
// command line.
inline int RunBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
