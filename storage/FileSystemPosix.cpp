#include "storage/FileSystem.h"

#include "storage/AppFolder.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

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

bool SystemFlush(qintptr handle) {
    return ::fdatasync(int(handle)) == 0;
}

FileSystem::FlushCall flushCall = SystemFlush;

} // namespace

QString FolderPath(const QByteArray& folder) {
    const QString name = QFile::decodeName(folder);
    if (QFile::encodeName(name) == folder) {
        return WithTrailingSeparator(name);
    }
    // A name that is not valid in the locale's encoding (Shift_JIS bytes from an unpacked archive)
    // cannot be held as text. The folder stays open for the program's life and is reached through
    // the open handle, whose path is plain ASCII.
    const int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return WithTrailingSeparator(name);
    }
    return QStringLiteral("/proc/self/fd/%1/").arg(fd);
}

namespace FileSystem {

QString ProgramFolder() {
    QByteArray program(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink("/proc/self/exe", program.data(), size_t(program.size()));
    if (n <= 0 || n >= program.size()) {
        return WithTrailingSeparator(QCoreApplication::applicationDirPath());
    }
    program.truncate(n);
    const qsizetype slash = program.lastIndexOf('/');
    return FolderPath(slash <= 0 ? QByteArray("/") : program.left(slash));
}

Read ReadRegularFile(const QString& path, QByteArray& bytes, qint64 limit) {
    const QByteArray name = Native(path);
    // Looking first keeps devices from being opened at all; looking again at what was opened
    // catches a file swapped in between. A FIFO opened without blocking never waits for a writer.
    struct stat before {};
    if (name.isEmpty()) {
        return Read::Unreadable;
    }
    if (::stat(name.constData(), &before) != 0) {
        // A link that leads nowhere is still something in the file's place.
        struct stat link {};
        return errno == ENOENT && ::lstat(name.constData(), &link) != 0 && errno == ENOENT ? Read::Absent
                                                                                           : Read::Unreadable;
    }
    if (!IsSmallRegularFile(before, limit)) {
        return Read::Unreadable;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return Read::Unreadable;
    }
    struct stat opened {};
    const bool ok = ::fstat(fd, &opened) == 0 && IsSmallRegularFile(opened, limit) &&
                    ReadAll(fd, bytes, opened.st_size, limit);
    return ::close(fd) == 0 && ok ? Read::Done : Read::Unreadable;
}

NameLook LookAt(const QString& path) {
    const QByteArray name = Native(path);
    struct stat s {};
    if (::lstat(name.constData(), &s) != 0) {
        return {errno == ENOENT ? NameLook::Absent : NameLook::Failed};
    }
    if (!S_ISLNK(s.st_mode)) {
        return {S_ISREG(s.st_mode) ? NameLook::File : NameLook::Other};
    }
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(name.constData(), target.data(), size_t(target.size()));
    if (n <= 0 || n >= target.size()) {
        return {NameLook::Failed};
    }
    target.truncate(n);
    if (!target.startsWith('/')) {
        const qsizetype slash = name.lastIndexOf('/');
        target.prepend(slash < 0 ? QByteArray() : name.left(slash + 1));
    }
    return {NameLook::Link, QFile::decodeName(target)};
}

Access WriteAccess(const QString& path) {
    if (::access(Native(path).constData(), W_OK) == 0) {
        return Access::Writable;
    }
    switch (errno) {
    case ENOENT:
        return Access::Absent;
    case EACCES:
    case EPERM:
    case EROFS:
        return Access::ReadOnly;
    default:
        return Access::Failed;
    }
}

std::optional<QStringList> NamesIn(const QString& folder) {
    DIR* dir = ::opendir(Native(folder).constData());
    if (!dir) {
        return std::nullopt;
    }
    QStringList names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            break;
        }
        names << QFile::decodeName(entry->d_name);
    }
    const bool whole = errno == 0;
    return ::closedir(dir) == 0 && whole ? std::optional(names) : std::nullopt;
}

NewFile::~NewFile() {
    if (handle_ >= 0) {
        ::close(int(handle_));
    }
    if (!path_.isEmpty()) {
        ::unlink(Native(path_).constData());
    }
}

NewFile::Created NewFile::Create(const QString& path) {
    const QByteArray name = Native(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno == EEXIST ? Created::NameTaken : Created::Failed;
    }
    // Another program's clean-up may have taken the lock first and removed the name meanwhile.
    struct stat held {
    }, named{};
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &held) != 0) {
        ::close(fd);
        ::unlink(name.constData());
        return Created::Failed;
    }
    const bool looked = ::lstat(name.constData(), &named) == 0;
    if (!looked || !SameFile(held, named)) {
        const bool removed = looked || errno == ENOENT;
        ::close(fd);
        if (!removed) {
            ::unlink(name.constData());
        }
        return removed ? Created::NameTaken : Created::Failed;
    }
    handle_ = fd;
    path_ = path;
    return Created::Yes;
}

bool NewFile::Write(QByteArrayView bytes) {
    const char* at = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(int(handle_), at, size_t(left));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

bool NewFile::TakePermissionsOf(const QString& from) {
    mode_t mode = 0644;
    if (!from.isEmpty()) {
        struct stat s {};
        if (::stat(Native(from).constData(), &s) != 0) {
            return false;
        }
        mode = s.st_mode & 07777;
    }
    return ::fchmod(int(handle_), mode) == 0;
}

bool NewFile::Flush() {
    return flushCall(handle_);
}

// The lock is held through the rename. The data is already on the disk, so closing afterwards
// can lose nothing.
bool NewFile::PutInPlaceOf(const QString& to) {
    if (::rename(Native(path_).constData(), Native(to).constData()) != 0) {
        return false;
    }
    path_.clear();
    ::close(int(std::exchange(handle_, -1)));
    return true;
}

// The rename lives in the folder: until the folder reaches the disk, a power cut can bring the
// old file back after the user was told the new one was saved.
void SyncFolder(const QString& path) {
    QByteArray folder = Native(path);
    const qsizetype slash = folder.lastIndexOf('/');
    folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : folder.left(slash);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A writer holds the lock on its file until the rename: a lock that can be taken belongs to none.
bool RemoveIfAbandoned(const QString& path) {
    const QByteArray name = Native(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat held {
    }, named{};
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
                         S_ISREG(held.st_mode) && ::lstat(name.constData(), &named) == 0 &&
                         SameFile(held, named) && ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

void SetFlushForTests(FlushCall flush) {
    flushCall = flush ? flush : SystemFlush;
}

} // namespace FileSystem
