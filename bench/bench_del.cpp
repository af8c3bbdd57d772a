// The delete dialog's whole delete path on a full book: open, tick every second name, delete.
#include "bench/BenchSupport.h"
#include "dialogs/Del.h"
#include "widgets/MessageBox.h"

#include <QListWidget>
#include <QPushButton>

namespace {

void fillBook(PhoneBook& book) {
    FillFullBook(book, [](int slot) {
        // Padding to four digits keeps text order equal to slot order: slot 7 gives 0007, which
        // sorts before 0010.
        const QString n = QString::number(slot).rightJustified(4, u'0');
        return BenchEntry{QStringLiteral("名前") + n, QStringLiteral("なまえ") + n,
                          QStringLiteral("03-1234-") + n};
    });
}

void deleteHalf(benchmark::State& state, bool shown) {
    BenchDialogWorld w;
    MessageBox::Recorder yes;
    for (auto _ : state) {
        state.PauseTiming();
        // The previous iteration left 500 entries, so the book is filled to 1000 again, outside
        // the timing.
        fillBook(w.book);
        state.ResumeTiming();
        {
            // The inner scope puts the dialog's destruction, as well as its construction, inside
            // the timed part.
            Del dlg(w.ctx, &w.owner);
            if (shown) {
                // Unlike ShowPainted(), this does not wait for the window to be exposed.
                dlg.show();
            }
            auto* list = dlg.findChild<QListWidget*>(QStringLiteral("List1"));
            // Rows 0, 2, up to 998 are ticked: 500 of a 1000-row list, which leaves the 500
            // entries checked for below.
            for (int q = 0; q < list->count(); q += 2) {
                list->item(q)->setCheckState(Qt::Checked);
            }
            dlg.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        }
        if (w.book.Count() != 500) {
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
    return RunBenchmarks(argc, argv);
}
