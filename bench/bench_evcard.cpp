// The vCard parser against Evolution's EVCard on the same file: 1000 cards of a full book, as
// 3.0, every property of each card decoded on both sides. Built only where libebook-contacts is.
#include <libebook-contacts/libebook-contacts.h>

#include "bench/SampleNames.h"
#include "cards/BookCards.h"
#include "vcard/VCard.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

QByteArray Cards() {
    PhoneBook book;
    FillSampleBook(book);
    return ExportCards(book, VCard::Version::V30, nullptr);
}

const QByteArray& File() {
    static const QByteArray file = Cards();
    return file;
}

// Every property name the file holds, so that ours decodes as much as EVCard does.
QStringList Names() {
    QStringList names;
    for (const QByteArray& line : File().split('\n')) {
        const qsizetype end =
            std::min(line.indexOf(':'), line.indexOf(';') < 0 ? line.size() : line.indexOf(';'));
        const QString name = QString::fromLatin1(line.left(end)).trimmed().toUpper();
        if (!name.isEmpty() && !line.startsWith(' ') && !names.contains(name)) {
            names << name;
        }
    }
    return names;
}

void Ours(benchmark::State& state) {
    const QStringList keep = Names();
    for (auto _ : state) {
        VCard::Reader reader(File(), keep);
        VCard::Card card;
        size_t values = 0;
        while (reader.Next(card)) {
            values += card.properties.size();
        }
        benchmark::DoNotOptimize(values);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * File().size());
}
BENCHMARK(Ours)->Unit(benchmark::kMillisecond);

// EVCard reads one card from one string: the file is split beforehand, outside the timing, and
// its lazy parse is forced by asking every attribute for its values.
void Evolution(benchmark::State& state) {
    std::vector<std::string> cards;
    std::string card;
    for (const QByteArray& line : File().split('\n')) {
        card += line.toStdString() + '\n';
        if (line.startsWith("END:VCARD")) {
            cards.push_back(card);
            card.clear();
        }
    }
    for (auto _ : state) {
        size_t values = 0;
        for (const std::string& text : cards) {
            EVCard* parsed = e_vcard_new_from_string(text.c_str());
            for (GList* a = e_vcard_get_attributes(parsed); a; a = a->next) {
                values += g_list_length(e_vcard_attribute_get_values(static_cast<EVCardAttribute*>(a->data)));
            }
            g_object_unref(parsed);
        }
        benchmark::DoNotOptimize(values);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * File().size());
}
BENCHMARK(Evolution)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
