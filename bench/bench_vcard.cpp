// Export and import of a full book of 1000 Japanese names, both card versions; the import once
// with the readings the cards carry and once with every reading left to the dictionary.
#include "bench/SampleNames.h"
#include "cards/BookCards.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace {

struct Fixture {
    std::unique_ptr<ReadingDictionary> dictionary = OpenReadingDictionary();
    PhoneBook book;
    Fixture() { FillSampleBook(book); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

VCard::Version versionOf(const benchmark::State& state) {
    return state.range(0) == 21 ? VCard::Version::V21 : VCard::Version::V30;
}

void Export(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ExportCards(f.book, versionOf(state), f.dictionary.get()));
    }
}
BENCHMARK(Export)->Arg(30)->Arg(21)->Unit(benchmark::kMillisecond);

// The cards in the order phones write them: not the book's.
QByteArray Shuffled(const QByteArray& cards) {
    QList<QByteArray> each = cards.split('\n');
    QList<QByteArray> whole;
    QByteArray card;
    for (const QByteArray& line : each) {
        card += line + '\n';
        if (line.startsWith("END:VCARD")) {
            whole << card;
            card.clear();
        }
    }
    std::shuffle(whole.begin(), whole.end(), std::mt19937(7));
    return whole.join();
}

// Cards to a new book: range(1) 1 with the cards' readings, 0 with every reading from the
// dictionary; range(2) 1 shuffled, 0 in reading order.
void Import(benchmark::State& state) {
    Fixture& f = fixture();
    QByteArray cards = ExportCards(f.book, versionOf(state), f.dictionary.get());
    if (state.range(2) == 1) {
        cards = Shuffled(cards);
    }
    if (state.range(1) == 0) {
        // Every reading from the dictionary.
        cards.replace("X-PHONETIC-", "X-UNKNOWN-");
        cards.replace("SOUND;", "X-UNKNOWN;");
        cards.replace("SORT-STRING:", "X-UNKNOWN:");
    }
    for (auto _ : state) {
        const CardImport import = ImportCards(cards, nullptr, f.dictionary.get());
        PhoneBook book;
        AddEntries(book, import.entries);
        benchmark::DoNotOptimize(book.Count());
        if (book.Count() != 1000) {
            state.SkipWithError("not every card became an entry");
        }
    }
}
BENCHMARK(Import)
    ->Args({30, 1, 0})
    ->Args({30, 1, 1})
    ->Args({21, 1, 1})
    ->Args({30, 0, 1})
    ->Args({21, 0, 1})
    ->Unit(benchmark::kMillisecond);

void OpenDictionary(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(OpenReadingDictionary());
    }
}
BENCHMARK(OpenDictionary)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
