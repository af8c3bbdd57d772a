// Reading the sections of a help file: the time grows with the file's length alone, whether its
// sections are closed or never are. Pages that Qt's rich text would take minutes over are refused
// quickly, and flat pages however written are shown quickly: the guard, then Qt's load of a page
// it accepts (goal: well under a second for each 143 KB page).
#include "help/HelpViewer.h"

#include <QGuiApplication>
#include <QTextDocument>
#include <benchmark/benchmark.h>

namespace {

QString helpText(qsizetype size, const QString& piece) {
    return piece.repeated(size / piece.size());
}

void parse(benchmark::State& state, const QString& piece) {
    const QString text = helpText(state.range(0), piece);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParseHelpDocument(text));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * int64_t(sizeof(QChar)));
    state.SetComplexityN(state.range(0));
}

void ClosedSections(benchmark::State& state) {
    parse(state, QStringLiteral("<section id=\"topic-10\"><h1>見出し</h1><p>本文</p></section>"));
}
void SectionsNeverClosed(benchmark::State& state) {
    parse(state, QStringLiteral("<section id=\"topic-10\">x"));
}

// About 143 KB of page made of a piece.
void Page(benchmark::State& state, const QString& piece) {
    const QString body = piece.repeated(143'000 / piece.size());
    const HelpDocument doc = ParseHelpDocument(QStringLiteral("<section id=\"topic-10\"><h1>見出し</h1>") +
                                               body + QStringLiteral("</section>"));
    const QString page = HelpPage(doc, QStringLiteral("topic-10"));
    bool shown = false;
    for (auto _ : state) {
        shown = HelpPageNestsShallowly(page);
        if (shown) {
            QTextDocument text;
            text.setHtml(page);
            benchmark::DoNotOptimize(text.blockCount());
        }
    }
    state.counters["shown"] = shown;
}

const QString bold60 = QStringLiteral("<b>").repeated(60);
const QString lists30 = QStringLiteral("<ul><li>").repeated(30);
const QString others60 = QStringLiteral("</x>").repeated(60);

} // namespace

// Refused.
BENCHMARK_CAPTURE(Page, BoldClosedByOtherNames, bold60 + others60)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Page, ListsClosedByOtherNames, lists30 + others60)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Page, SpaceAfterTheBracket, QStringLiteral("< b>"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Page, ParagraphsInAHiddenElement,
                  QStringLiteral("<head>") + QStringLiteral("<p><b>").repeated(100))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Page, ListOfManyItems, QStringLiteral("<li>項目<b>太字</b>"))
    ->Unit(benchmark::kMillisecond);
// Shown.
BENCHMARK_CAPTURE(Page, BoldClosed, bold60 + QStringLiteral("</b>").repeated(60))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Page, ParagraphsNeverClosed, QStringLiteral("<p>段落<b>太字"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Page, CellsNeverClosed, QStringLiteral("<tr><td>a<td>b<b>"))->Unit(benchmark::kMillisecond);

BENCHMARK(ClosedSections)->RangeMultiplier(4)->Range(1 << 16, 1 << 22)->Complexity();
BENCHMARK(SectionsNeverClosed)->RangeMultiplier(4)->Range(1 << 16, 1 << 22)->Complexity();
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
