#pragma once

#include <QString>
#include <memory>

// An advisory lock held in a file of its own, which stays in place after use: removing it would
// let two programs lock two different files of the same name. The system drops the lock when its
// holder ends, however it ends.
class FileLock {
public:
    enum class Mode { Shared, Exclusive };
    enum class Outcome { Taken, Busy, Failed };

    // Never waits: Busy when another holder's lock is in the way, Failed when the lock file cannot
    // be opened or created.
    static std::unique_ptr<FileLock> Take(const QString& path, Mode mode, Outcome* outcome = nullptr);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    explicit FileLock(qintptr handle) : handle_(handle) {}
    qintptr handle_;
};

// Beside the book: programs that have the book open share this lock, and a sync that writes it
// holds it alone.
inline QString BookOpenLockPath(const QString& bookPath) {
    return bookPath + QStringLiteral(".lock");
}
// One sync at a time per book.
inline QString BookSyncLockPath(const QString& bookPath) {
    return bookPath + QStringLiteral(".sync.lock");
}
