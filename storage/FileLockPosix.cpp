#include "storage/FileLock.h"

#include "storage/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::unique_ptr<FileLock> FileLock::Take(const QString& path, Mode mode, Outcome* outcome) {
    Outcome ignored;
    Outcome& result = outcome ? *outcome : ignored;
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    return Lock(fd, mode, result);
}

// Anyone may remove a lock file here, and a second holder would then lock a new file of the same
// name; the folder that holds the book (at the end of its links) stays while the book is in it.
std::unique_ptr<FileLock> FileLock::TakeBook(const QString& bookPath, Mode mode, Outcome* outcome) {
    Outcome ignored;
    Outcome& result = outcome ? *outcome : ignored;
    const QString folder = QFileInfo(FileToReplace(bookPath).value_or(bookPath)).absolutePath();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return Lock(fd, mode, result);
}

std::unique_ptr<FileLock> FileLock::Lock(qintptr handle, Mode mode, Outcome& outcome) {
    const int fd = int(handle);
    if (fd < 0) {
        outcome = Outcome::Failed;
        return nullptr;
    }
    int status;
    do {
        status = ::flock(fd, (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB);
    } while (status != 0 && errno == EINTR);
    if (status != 0) {
        outcome = errno == EWOULDBLOCK ? Outcome::Busy : Outcome::Failed;
        ::close(fd);
        return nullptr;
    }
    outcome = Outcome::Taken;
    return std::unique_ptr<FileLock>(new FileLock(fd));
}

// The book's lock makes no file here.
void FileLock::Abandon(std::unique_ptr<FileLock>& lock) {
    lock.reset();
}

FileLock::~FileLock() {
    ::close(int(handle_));
}
