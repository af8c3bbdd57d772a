// Reading the sections of a help file: the time grows with the file's length alone, whether its
// sections are closed or never are.
#include "help/HelpViewer.h"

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

} // namespace

BENCHMARK(ClosedSections)->RangeMultiplier(4)->Range(1 << 16, 1 << 22)->Complexity();
BENCHMARK(SectionsNeverClosed)->RangeMultiplier(4)->Range(1 << 16, 1 << 22)->Complexity();
BENCHMARK_MAIN();
