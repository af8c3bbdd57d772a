#include "storage/AppFolder.h"

#include <QCoreApplication>
#include <QFile>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <unistd.h>
#endif

QString WithTrailingSeparator(const QString& folder) {
    if (folder.endsWith(u'/') || folder.endsWith(u'\\')) {
        return folder;
    }
    return folder + u'/';
}

#if defined(Q_OS_LINUX)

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

namespace {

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

} // namespace

QString AppFolder() {
    static const QString folder = ProgramFolder();
    return folder;
}

#else

QString AppFolder() {
    return WithTrailingSeparator(QCoreApplication::applicationDirPath());
}

#endif
