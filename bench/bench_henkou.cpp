// The change dialog with 1000 entries: opening it with every name in its list, and a change that
// moves the first entry to the end, through the commit button and its confirmation.
#include "bench/BenchSupport.h"
#include "dialogs/henkou.h"
#include "widgets/MessageBox.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// Two-kana readings in syllabary order, so the book is sorted as loaded.
void fillBook(PhoneBook& book) {
    const QString kana =
        QStringLiteral("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめも");
    FillFullBook(book, [&](int slot) {
        const int i = slot - 1;
        const QString reading = QString(kana[i / kana.size()]) + kana[i % kana.size()];
        return BenchEntry{QStringLiteral("名前") + QString::number(slot), reading,
                          QStringLiteral("03-1234-") + QString::number(slot)};
    });
}

struct Setup : BenchDialogWorld {
    Setup() { fillBook(book); }
};

void BM_OpenHenkouWith1000Names(benchmark::State& state) {
    Setup s;
    for (auto _ : state) {
        henkou dlg(s.ctx, &s.owner);
        ShowPainted(dlg);
        benchmark::DoNotOptimize(dlg.findChild<QListWidget*>(QStringLiteral("List1"))->count());
        state.PauseTiming();
        dlg.hide();
        state.ResumeTiming();
    }
}

void BM_ChangeMovesFirstToEnd(benchmark::State& state) {
    Setup s;
    MessageBox::Recorder yes;
    henkou dlg(s.ctx, &s.owner);
    dlg.show();
    auto* list = dlg.findChild<QListWidget*>(QStringLiteral("List1"));
    auto* name = dlg.findChild<QLineEdit*>(QStringLiteral("Text1"));
    auto* reading = dlg.findChild<QLineEdit*>(QStringLiteral("Text2"));
    auto* commit = dlg.findChild<QPushButton*>(QStringLiteral("Command1"));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        yes.calls.clear();
        list->setCurrentRow(0);
        // "ん" sorts after every other reading; equal readings go after the last of them.
        reading->setText(QStringLiteral("んんん"));
        name->setText(QStringLiteral("変更") + QString::number(++round));
        const QString moved = name->text();
        state.ResumeTiming();
        commit->click();
        state.PauseTiming();
        if (yes.calls.size() != 1 || s.book.Names(1000) != moved || list->currentRow() != 999) {
            state.SkipWithError("the entry did not move to the end");
            break;
        }
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_OpenHenkouWith1000Names)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeMovesFirstToEnd)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv);
}
