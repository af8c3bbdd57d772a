/*
 * Implements the lock as an open Windows handle holding a lock on the first byte of the file. Take
 * opens or creates the file and hands it to Lock, which wraps the handle in a FileLock or closes
 * it; TakeBook does this with the lock file beside the book. Closing the handle in the destructor
 * gives up the lock.
 */
#include "storage/FileLock.h"

#include <QDir>

#include <windows.h>

std::unique_ptr<FileLock> FileLock::Take(const QString& path, Mode mode, Outcome* outcome) {
    Outcome ignored;
    Outcome& result = outcome ? *outcome : ignored;
    // Opened without FILE_SHARE_DELETE: while anyone holds it, the file can be neither removed
    // nor replaced, so its lock cannot be lost that way.
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                                    GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        result = Outcome::Failed;
        return nullptr;
    }
    // OPEN_ALWAYS succeeds in both cases and tells them apart only through the last error, which
    // has to be read before Lock makes further system calls.
    const bool made = GetLastError() != ERROR_ALREADY_EXISTS;
    std::unique_ptr<FileLock> lock = Lock(reinterpret_cast<qintptr>(file), mode, result);
    if (lock && made) {
        lock->made_ = path;
    }
    return lock;
}

// Whoever opened the file meanwhile opened it without FILE_SHARE_DELETE: then it stays.
void FileLock::Abandon(std::unique_ptr<FileLock>& lock) {
    // Copied first, since the reset destroys the object; our own handle must be closed before the
    // file can be deleted.
    const QString made = lock ? lock->made_ : QString();
    lock.reset();
    if (!made.isEmpty()) {
        DeleteFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(made).utf16()));
    }
}

std::unique_ptr<FileLock> FileLock::TakeBook(const QString& bookPath, Mode mode, Outcome* outcome) {
    return Take(BookOpenLockPath(bookPath), mode, outcome);
}

std::unique_ptr<FileLock> FileLock::Lock(qintptr handle, Mode mode, Outcome& outcome) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle);
    OVERLAPPED at{};
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (mode == Mode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    // Locking a byte past the end is allowed, so an empty lock file works.
    if (!LockFileEx(file, flags, 0, 1, 0, &at)) {
        outcome = GetLastError() == ERROR_LOCK_VIOLATION ? Outcome::Busy : Outcome::Failed;
        CloseHandle(file);
        return nullptr;
    }
    outcome = Outcome::Taken;
    return std::unique_ptr<FileLock>(new FileLock(handle));
}

FileLock::~FileLock() {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}
