// Requests and times of the CardDAV client against a real Radicale on 127.0.0.1 (plain HTTP):
// a sync with nothing to do, the first sync of 1000 cards, and the same with discovery.
#include "carddav/CardDav.h"
#include "tests/support/DavServer.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

constexpr int cards = 1000;
const QString bookPath = QStringLiteral("/taro/contacts/");

DavServer::Server* server = nullptr;

CardDavAccount Account(bool discovered) {
    CardDavAccount account;
    account.server = server->Root();
    account.user = DavServer::user;
    account.password = DavServer::password;
    if (discovered) {
        account.addressBookUrl = QUrl(server->Root() + bookPath);
    }
    return account;
}

void Report(benchmark::State& state, const RemoteChanges& changes, int goal) {
    state.counters["requests"] = changes.requests;
    state.counters["cards"] = static_cast<double>(changes.cards.size());
    if (!changes.complete) {
        state.SkipWithError(qPrintable(changes.error));
    } else if (changes.requests > goal) {
        state.SkipWithError(
            qPrintable(QStringLiteral("%1 requests, more than %2").arg(changes.requests).arg(goal)));
    }
}

// Once discovery is cached: one REPORT.
void NothingToDo(benchmark::State& state) {
    CardDavSource first(Account(true));
    const RemoteChanges all = first.Changes({}, {});
    std::map<QString, QByteArray> known;
    for (const RemoteCard& card : all.cards) {
        known[card.href] = card.etag;
    }
    RemoteChanges changes;
    for (auto _ : state) {
        CardDavSource source(Account(true));
        changes = source.Changes(all.syncToken, known);
    }
    Report(state, changes, 1);
}
BENCHMARK(NothingToDo)->Unit(benchmark::kMillisecond);

// Arg 1: the address book's URL remembered, nothing else: at most 12 requests. Arg 0: from the bare
// server URL, discovery first (reported, with the four requests of discovery on top).
void FirstSync(benchmark::State& state) {
    const bool discovered = state.range(0) == 1;
    RemoteChanges changes;
    for (auto _ : state) {
        CardDavSource source(Account(discovered));
        changes = source.Changes({}, {});
    }
    Report(state, changes, discovered ? 12 : 12 + 4);
}
BENCHMARK(FirstSync)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!DavServer::Available()) {
        fprintf(stderr, "Radicale is not installed (apt-get install radicale)\n");
        return 1;
    }
    DavServer::Server radicale;
    server = &radicale;
    if (!radicale.Start() || radicale.MakeBook(bookPath, QStringLiteral("連絡先")).status != 201) {
        fprintf(stderr, "Radicale did not start\n");
        return 1;
    }
    for (int i = 0; i < cards; ++i) {
        const QString uid = QStringLiteral("b%1").arg(i);
        DavServer::Http(
            "PUT", QUrl(radicale.Root() + bookPath + uid + QStringLiteral(".vcf")),
            DavServer::Card(uid, QStringLiteral("名前%1").arg(i), QStringLiteral("03-%1-0000").arg(i)));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
