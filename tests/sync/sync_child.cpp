// A second process for the sync's tests: one that holds a book's lock, or one that syncs a book
// from a folder of cards and may be killed at any moment.
#include "storage/FileLock.h"
#include "sync/Sync.h"
#include "tests/sync/SyncFixture.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && (args[1] == u"hold" || args[1] == u"hold-book")) {
        const auto mode = args[3] == u"shared" ? FileLock::Mode::Shared : FileLock::Mode::Exclusive;
        // As PELNOVA210 holds its book, or as a sync holds its own lock file.
        const auto lock =
            args[1] == u"hold-book" ? FileLock::TakeBook(args[2], mode) : FileLock::Take(args[2], mode);
        std::puts(lock ? "held" : "busy");
        std::fflush(stdout);
        QThread::sleep(60);
        return 0;
    }
    if (args.size() == 4 && args[1] == u"sync") {
        FolderAddressBook source(args[3]);
        SyncOptions options;
        options.confirmRemovals = [](const std::vector<CardEntry>&) { return true; };
        options.confirmSweep = [](const SweepingChange&) { return true; };
        // The start-up is over: the moments to be killed at begin here.
        std::puts("syncing");
        std::fflush(stdout);
        const SyncOutcome outcome = RunSync(args[2], fakeAccount, source, options, nullptr);
        std::fputs(outcome.report.toUtf8().constData(), stderr);
        return outcome.status == SyncOutcome::Status::Done ? 0 : 1;
    }
    return 2;
}
