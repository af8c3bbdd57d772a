#pragma once

// What can stand where a program expects one of its files without being a file to read: each
// reader must refuse it at once (a blocking open would hang the test until its time-out).
#include "storage/ReadFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>
#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace HostilePaths {

inline QStringList Kinds() {
#if defined(Q_OS_UNIX)
    return {QStringLiteral("FIFO"),           QStringLiteral("link to /dev/zero"),
            QStringLiteral("folder"),         QStringLiteral("oversized sparse file"),
            QStringLiteral("link to a FIFO"), QStringLiteral("link to a folder")};
#else
    // No FIFOs or devices to link to there.
    return {QStringLiteral("folder"), QStringLiteral("oversized sparse file")};
#endif
}

// Puts the thing of this kind at path (which must not exist yet); false when it could not.
inline bool Place(const QString& kind, const QString& path) {
    const QString aside = path + QStringLiteral(".target");
#if defined(Q_OS_UNIX)
    if (kind == QLatin1String("FIFO")) {
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    }
#endif
    if (kind == QLatin1String("link to /dev/zero")) {
        return QFile::link(QStringLiteral("/dev/zero"), path);
    }
    if (kind == QLatin1String("folder")) {
        return QDir().mkdir(path);
    }
    if (kind == QLatin1String("oversized sparse file")) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.resize(readLimit + 1);
    }
    if (kind == QLatin1String("link to a FIFO")) {
        return Place(QStringLiteral("FIFO"), aside) && QFile::link(aside, path);
    }
    if (kind == QLatin1String("link to a folder")) {
        return Place(QStringLiteral("folder"), aside) && QFile::link(aside, path);
    }
    return false;
}

// A link at path to a regular file beside it holding bytes: read like the file itself.
inline bool PlaceLinkToFile(const QString& path, const QByteArray& bytes) {
    const QString aside = path + QStringLiteral(".target");
    QFile f(aside);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() &&
           (f.close(), QFile::link(aside, path));
}

// One row per kind, with the kind in the column "kind".
inline void AddRows() {
    QTest::addColumn<QString>("kind");
    for (const QString& kind : Kinds()) {
        QTest::newRow(qPrintable(kind)) << kind;
    }
}

} // namespace HostilePaths
