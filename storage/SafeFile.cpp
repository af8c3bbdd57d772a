#include "storage/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <iterator>

#include <cstdio>

#if defined(Q_OS_WIN)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// Windows names a function of its own so; this file defines ours.
#undef ReplaceFile
#endif
#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The new file must reach the disk before it takes the old one's place.
bool SyncToDisk(QFile& file) {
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
void SyncFolder(const QString& path) {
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

// Puts from in to's place in one step, replacing to.
bool RenameOver(const QString& from, const QString& to) {
#if defined(Q_OS_WIN)
    return MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

#if defined(Q_OS_WIN)
// Opens a new file named prefix and six letters or digits, never one that exists already.
bool CreateTemporary(QFile& file, const QString& prefix) {
    static constexpr char16_t letters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = prefix;
        for (int i = 0; i < 6; ++i) {
            name += QChar(letters[QRandomGenerator::global()->bounded(int(std::size(letters)) - 1)]);
        }
        file.setFileName(name);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return true;
        }
        if (!file.exists()) {
            return false;
        }
    }
    return false;
}
#endif

} // namespace

QString TemporaryPrefix(const QString& fileName) {
    return fileName + QStringLiteral(".pelnova-saving-");
}

bool ReplaceFile(const QString& path, const QByteArray& bytes) {
    // A link is followed: the file it points to is the one replaced.
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.symLinkTarget() : path;
    const QFileInfo old(target);
    if (old.exists() && !old.isWritable()) {
        return false;
    }
    // Named so that no file of the user's can be taken for one, and a killed save's file can be
    // removed at the next start.
    const QString prefix = old.absolutePath() + u'/' + TemporaryPrefix(old.fileName());
#if defined(Q_OS_WIN)
    // QTemporaryFile's handle there keeps the file from being renamed even after close().
    QFile file;
    if (!CreateTemporary(file, prefix)) {
        return false;
    }
    auto removeTemporary = qScopeGuard([&file] { QFile::remove(file.fileName()); });
#else
    QTemporaryFile file(prefix + QStringLiteral("XXXXXX"));
    if (!file.open()) {
        return false;
    }
#endif
    const QFileDevice::Permissions permissions =
        old.exists() ? old.permissions()
                     : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                           QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // A failed write, flush or sync leaves the old file; the temporary file goes with the object.
    if (file.write(bytes) != bytes.size() || !file.flush() || !SyncToDisk(file) ||
        !file.setPermissions(permissions)) {
        return false;
    }
    // Qt may keep a temporary file unnamed until its name is asked for: ask while it is open.
    const QString written = file.fileName();
    file.close();
    if (file.error() != QFileDevice::NoError || !RenameOver(written, target)) {
        return false;
    }
#if defined(Q_OS_WIN)
    removeTemporary.dismiss();
#else
    file.setAutoRemove(false);
#endif
    SyncFolder(target);
    return true;
}

void RemoveLeftoverTemporaries(const QString& folder, const QStringList& fileNames) {
    QDir dir(folder);
    for (const QString& name : fileNames) {
        const QString prefix = TemporaryPrefix(name);
        static const QRegularExpression suffix(QStringLiteral("^[A-Za-z0-9]{6}$"));
        for (const QString& found :
             dir.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
            if (found.startsWith(prefix) &&
                suffix.match(QStringView(found).sliced(prefix.size())).hasMatch()) {
                dir.remove(found);
            }
        }
    }
}
