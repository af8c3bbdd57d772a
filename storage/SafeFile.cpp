#include "storage/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// QSaveFile syncs before it renames but ignores a failed sync: the new file could then take the
// old one's place without ever reaching the disk.
bool syncToDisk(QSaveFile& file) {
#if defined(Q_OS_UNIX)
    return ::fdatasync(file.handle()) == 0;
#else
    Q_UNUSED(file);
    return true;
#endif
}

// The rename lives in the folder: until the folder reaches the disk, a power cut can bring the
// old file back after the user was told the new one was saved. The new file is already in place
// and synced, so a failure here changes nothing that the caller could act on.
void syncFolder(const QString& path) {
#if defined(Q_OS_UNIX)
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

} // namespace

bool ReplaceFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // commit() does not notice when flushing a small file's buffer fails, and would put the empty
    // temporary file in the old one's place: flush here first.
    if (file.write(bytes) != bytes.size() || !file.flush() || !syncToDisk(file)) {
        // Whatever was written stays in the temporary file, which the cancelled commit removes.
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!file.commit()) {
        return false;
    }
    syncFolder(path);
    return true;
}
