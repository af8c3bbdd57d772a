#pragma once

#include <QByteArray>
#include <QString>

// The most any file of the programs can hold. A full book of 1000 entries at the dialogs' limits
// takes about 330 KB in code page 932; this leaves fifty times that for books edited by hand,
// and still keeps a wrong file from filling the memory.
inline constexpr qint64 readLimit = 16 * 1024 * 1024;

enum class ReadOutcome {
    Read,
    Absent,     // nothing at all has the name
    Unreadable, // something is there but cannot be read, is no regular file or is too large
};

// The whole content of a regular file (a link is followed) of at most limit bytes, without
// waiting: nothing for a missing or unreadable file and for anything that is not a regular file
// (a folder, a FIFO, a device, a link that leads nowhere) or is larger.
ReadOutcome ReadFileWhole(const QString& path, QByteArray& bytes, qint64 limit = readLimit);
inline bool ReadWholeFile(const QString& path, QByteArray& bytes, qint64 limit = readLimit) {
    return ReadFileWhole(path, bytes, limit) == ReadOutcome::Read;
}
