// The change dialog with 1000 entries: opening it with every name in its list, and a change that
// moves the first entry to the end, through the commit button and its confirmation.
#include "book/PhoneBook.h"
#include "dialogs/MainOps.h"
#include "dialogs/henkou.h"
#include "platform/HelpViewer.h"
#include "platform/MessageBox.h"
#include "storage/Settings.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <benchmark/benchmark.h>

namespace {

struct NoMain : MainOps {
    void MarkDirty() override {}
    void RefillMainList() override {}
    void ClearNumberDisplay() override {}
};

// Two-kana readings in syllabary order, so the book is sorted as loaded.
void fillBook(PhoneBook& book) {
    const QString kana =
        QStringLiteral("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめも");
    book.SetWhole(1000, 1000);
    for (int slot = 1; slot <= 1000; ++slot) {
        const int i = slot - 1;
        const QString reading = QString(kana[i / kana.size()]) + kana[i % kana.size()];
        book.SetEntry(slot, QStringLiteral("名前") + QString::number(slot), reading,
                      QStringLiteral("03-1234-") + QString::number(slot));
    }
}

struct Setup {
    PhoneBook book;
    WindowPlaces places;
    NoMain main;
    HelpViewer help;
    QWidget owner;
    DialogContext ctx{book, places, main, help};

    Setup() { fillBook(book); }
};

void BM_OpenHenkouWith1000Names(benchmark::State& state) {
    Setup s;
    for (auto _ : state) {
        henkou dlg(s.ctx, &s.owner);
        dlg.show();
        QCoreApplication::processEvents();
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
