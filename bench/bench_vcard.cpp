// Export and import of a full book of 1000 Japanese names, both card versions; the import once
// with the readings the cards carry and once with every reading left to the dictionary; and the
// import of 1000 cards with Latin names.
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

// The cards to a new book, once per iteration; every card gives one entry.
void ImportEach(benchmark::State& state, const QByteArray& cards) {
    Fixture& f = fixture();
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
    ImportEach(state, cards);
}
BENCHMARK(Import)
    ->Args({30, 1, 0})
    ->Args({30, 1, 1})
    ->Args({21, 1, 1})
    ->Args({30, 0, 1})
    ->Args({21, 0, 1})
    ->Unit(benchmark::kMillisecond);

// 1000 cards with names in Latin letters and no reading, as a foreign phone or address book
// exports them: romaji and English names, some with diacritics; to compare with Import/30/1/1.
QByteArray LatinCards() {
    static const char* const given[] = {"John",    "Mary",        "Taro",    "Hideki", "Ken'ichi",
                                        "Yūko",    "Christopher", "Thomas",  "Zoë",    "Søren",
                                        "William", "Shin'ichi",   "Kenichi", "Anne",   "Jürgen",
                                        "Satoshi", "Michael",     "Haruka",  "David",  "Kate"};
    static const char* const family[] = {
        "Smith",   "Matsui",    "Satō",      "Müller",  "Johnson",  "Tanaka",  "Brown",  "Ohno",
        "Nguyen",  "García",    "Yamamoto",  "O'Brien", "Kowalski", "Suzuki",  "Wright", "Dubois",
        "Itoh",    "Andersson", "Kim",       "Lefèvre", "Watanabe", "Hansen",  "Rossi",  "Kobayashi",
        "Schmidt", "Novák",     "Takahashi", "Clark",   "Petrov",   "Yoshida", "Walker", "Fujita",
        "Moreau",  "Hayashi",   "Jensen",    "Sasaki",  "Taylor",   "Shimizu", "Martin", "Mori",
        "Lee",     "Inoue",     "Wilson",    "Kimura",  "Evans",    "Ikeda",   "Young",  "Yamaguchi",
        "King",    "Ogawa"};
    QByteArray cards;
    for (int i = 0; i < 1000; ++i) {
        cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + QByteArray(family[i / 20]) + ';' + given[i % 20] +
                 ";;;\r\nFN:" + given[i % 20] + ' ' + family[i / 20] + "\r\nTEL;TYPE=CELL:090-" +
                 QByteArray::number(10000000 + i) + "\r\nEND:VCARD\r\n";
    }
    return cards;
}

void ImportLatin(benchmark::State& state) {
    const QByteArray cards = LatinCards();
    ImportEach(state, cards);
}
BENCHMARK(ImportLatin)->Unit(benchmark::kMillisecond);

void OpenDictionary(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(OpenReadingDictionary());
    }
}
BENCHMARK(OpenDictionary)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
