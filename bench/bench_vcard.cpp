// Export and import of a full book of 1000 Japanese names, both card versions; the import once
// with the readings the cards carry and once with every reading left to the dictionary.
#include "vcard/BookCards.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

const char16_t* const families[] = {u"佐藤", u"鈴木", u"高橋", u"田中", u"伊藤",   u"渡辺", u"山本", u"中村",
                                    u"小林", u"加藤", u"吉田", u"山田", u"佐々木", u"山口", u"松本", u"井上"};
const char16_t* const familyReadings[] = {
    u"さとう",   u"すずき", u"たかはし", u"たなか", u"いとう", u"わたなべ", u"やまもと", u"なかむら",
    u"こばやし", u"かとう", u"よしだ",   u"やまだ", u"ささき", u"やまぐち", u"まつもと", u"いのうえ"};
const char16_t* const givens[] = {u"太郎", u"花子", u"健一", u"美咲", u"翔太", u"陽菜", u"大輔", u"由美"};
const char16_t* const givenReadings[] = {u"たろう",   u"はなこ", u"けんいち", u"みさき",
                                         u"しょうた", u"ひな",   u"だいすけ", u"ゆみ"};

void fillBook(PhoneBook& book) {
    book.SetWhole(1000, 0);
    std::mt19937 rng(42);
    for (int i = 0; i < 1000; ++i) {
        const auto f = rng() % 16, g = rng() % 8;
        book.InsertOrdered(QString::fromUtf16(families[f]) + u' ' + QString::fromUtf16(givens[g]),
                           QString::fromUtf16(familyReadings[f]) + QString::fromUtf16(givenReadings[g]),
                           QStringLiteral("090-%1-%2").arg(rng() % 9000 + 1000).arg(i, 4, 10, QChar(u'0')));
    }
}

struct Fixture {
    std::unique_ptr<ReadingDictionary> dictionary = OpenReadingDictionary();
    PhoneBook book;
    Fixture() { fillBook(book); }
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

// Cards to a new book, loaded in reading order.
void Import(benchmark::State& state) {
    Fixture& f = fixture();
    QByteArray cards = ExportCards(f.book, versionOf(state), f.dictionary.get());
    if (state.range(1) == 0) {
        // Every reading from the dictionary.
        cards.replace("X-PHONETIC-", "X-UNKNOWN-");
        cards.replace("SOUND;", "X-UNKNOWN;");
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
BENCHMARK(Import)->Args({30, 1})->Args({21, 1})->Args({30, 0})->Args({21, 0})->Unit(benchmark::kMillisecond);

void OpenDictionary(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(OpenReadingDictionary());
    }
}
BENCHMARK(OpenDictionary)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
