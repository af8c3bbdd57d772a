/*
 * Takes a flock on a file that is created when needed; closing the descriptor releases it.
 */
#include "storage/FileLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::unique_ptr<FileLock> FileLock::Take(const QString& path, Mode mode, Outcome* outcome) {
    Outcome ignored;
    Outcome& result = outcome ? *outcome : ignored;
    // Close-on-exec keeps a started program from inheriting the descriptor and with it the lock.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        result = Outcome::Failed;
        return nullptr;
    }
    int status;
    do {
        status = ::flock(fd, (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB);
    } while (status != 0 && errno == EINTR);
    if (status != 0) {
        // errno is read before close, which could change it.
        result = errno == EWOULDBLOCK ? Outcome::Busy : Outcome::Failed;
        ::close(fd);
        return nullptr;
    }
    result = Outcome::Taken;
    return std::unique_ptr<FileLock>(new FileLock(fd));
}

FileLock::~FileLock() {
    ::close(int(handle_));
}
