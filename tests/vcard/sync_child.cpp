// A second process for the sync's tests: one that holds a book's lock, or one that syncs a book
// from a folder of cards and may be killed at any moment.
#include "storage/FileLock.h"
#include "tests/vcard/SyncFixture.h"
#include "vcard/Sync.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args[1] == u"hold") {
        const auto lock = FileLock::Take(args[2], args[3] == u"shared" ? FileLock::Mode::Shared
                                                                       : FileLock::Mode::Exclusive);
        std::puts(lock ? "held" : "busy");
        std::fflush(stdout);
        QThread::sleep(60);
        return 0;
    }
    if (args.size() == 4 && args[1] == u"sync") {
        FolderAddressBook source(args[3]);
        SyncOptions options;
        options.confirmRemovals = [](const std::vector<CardEntry>&) { return true; };
        // The start-up is over: the moments to be killed at begin here.
        std::puts("syncing");
        std::fflush(stdout);
        const SyncOutcome outcome = RunSync(args[2], fakeAccount, source, options, nullptr);
        return outcome.status == SyncOutcome::Status::Done ? 0 : 1;
    }
    return 2;
}
