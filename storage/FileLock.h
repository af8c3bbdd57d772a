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
    // The lock of a book: shared by the programs that have it open, held alone by a sync while it
    // reads the book and while it writes it. Removing or replacing a file must not lose it, so it
    // is held where no file of the folder can take it away (per system: the folder itself, or a
    // lock file that cannot be removed while it is open).
    static std::unique_ptr<FileLock> TakeBook(const QString& bookPath, Mode mode, Outcome* outcome = nullptr);
    // Drops the lock of a start that failed, with the lock file that taking it made where no one
    // else has it open: such a start leaves nothing behind.
    static void Abandon(std::unique_ptr<FileLock>& lock);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    explicit FileLock(qintptr handle) : handle_(handle) {}
    // Locks a file this program opened; closes it when the lock is not taken.
    static std::unique_ptr<FileLock> Lock(qintptr handle, Mode mode, Outcome& outcome);
    qintptr handle_;
    QString made_; // the lock file that taking the lock made, where it made one
};

// Beside the book, where a lock file serves as the book's lock.
inline QString BookOpenLockPath(const QString& bookPath) {
    return bookPath + QStringLiteral(".lock");
}
// One sync at a time per book.
inline QString BookSyncLockPath(const QString& bookPath) {
    return bookPath + QStringLiteral(".sync.lock");
}
