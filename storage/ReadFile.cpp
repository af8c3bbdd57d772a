#include "storage/ReadFile.h"

#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#if defined(Q_OS_UNIX)

bool IsSmallRegularFile(const struct stat& s, qint64 limit) {
    return S_ISREG(s.st_mode) && s.st_size <= limit;
}

// Reads to the end; the file may have grown since it was measured, so the limit is kept here too.
bool ReadAll(int fd, QByteArray& bytes, qint64 size, qint64 limit) {
    QByteArray all;
    all.reserve(size);
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        if (all.size() + n > limit) {
            return false;
        }
        all.append(buffer, n);
    }
    bytes = std::move(all);
    return true;
}

#endif

} // namespace

bool ReadWholeFile(const QString& path, QByteArray& bytes, qint64 limit) {
#if defined(Q_OS_UNIX)
    const QByteArray name = QFile::encodeName(path);
    // Looking first keeps devices from being opened at all; looking again at what was opened
    // catches a file swapped in between. A FIFO opened without blocking never waits for a writer.
    struct stat before {};
    if (name.isEmpty() || ::stat(name.constData(), &before) != 0 || !IsSmallRegularFile(before, limit)) {
        return false;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat opened {};
    const bool ok = ::fstat(fd, &opened) == 0 && IsSmallRegularFile(opened, limit) &&
                    ReadAll(fd, bytes, opened.st_size, limit);
    ::close(fd);
    return ok;
#else
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > limit) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.isSequential()) {
        return false;
    }
    QByteArray all = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError || all.size() > limit) {
        return false;
    }
    bytes = std::move(all);
    return true;
#endif
}
