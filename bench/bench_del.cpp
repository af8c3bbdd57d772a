// The delete dialog's whole delete path on a full book: open, tick every second name, delete.
#include "book/PhoneBook.h"
#include "dialogs/Del.h"
#include "dialogs/MainOps.h"
#include "platform/HelpViewer.h"
#include "platform/MessageBox.h"
#include "storage/Settings.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <benchmark/benchmark.h>

namespace {

struct NoMain : MainOps {
    void MarkDirty() override {}
    void RefillMainList() override {}
    void ClearNumberDisplay() override {}
};

void fillBook(PhoneBook& book) {
    book.SetWhole(1000, 1000);
    for (int slot = 1; slot <= 1000; ++slot) {
        const QString n = QString::number(slot).rightJustified(4, u'0');
        book.SetEntry(slot, QStringLiteral("名前") + n, QStringLiteral("なまえ") + n,
                      QStringLiteral("03-1234-") + n);
    }
}

void deleteHalf(benchmark::State& state, bool shown) {
    PhoneBook book;
    WindowPlaces places;
    NoMain main;
    HelpViewer help;
    QWidget owner;
    const DialogContext ctx{book, places, main, help};
    MessageBox::Recorder yes;
    for (auto _ : state) {
        state.PauseTiming();
        fillBook(book);
        state.ResumeTiming();
        {
            Del dlg(ctx, &owner);
            if (shown) {
                dlg.show();
            }
            auto* list = dlg.findChild<QListWidget*>(QStringLiteral("List1"));
            for (int q = 0; q < list->count(); q += 2) {
                list->item(q)->setCheckState(Qt::Checked);
            }
            dlg.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        }
        if (book.Count() != 500) {
            state.SkipWithError("the ticked entries were not deleted");
            break;
        }
    }
}

void BM_DeleteHalfOfFullBook(benchmark::State& state) {
    deleteHalf(state, false);
}
void BM_DeleteHalfOfFullBookShown(benchmark::State& state) {
    deleteHalf(state, true);
}

} // namespace

BENCHMARK(BM_DeleteHalfOfFullBook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteHalfOfFullBookShown)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
