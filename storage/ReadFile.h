#pragma once

#include <QByteArray>
#include <QString>

// The most any file of the programs can hold. A full book of 1000 entries at the dialogs' limits
// takes about 330 KB in code page 932; this leaves fifty times that for books edited by hand,
// and still keeps a wrong file from filling the memory.
inline constexpr qint64 readLimit = 16 * 1024 * 1024;

// The whole content of a regular file (a link is followed) of at most limit bytes. False, without
// waiting, for a missing or unreadable file and for anything that is not a regular file (a
// folder, a FIFO, a device) or is larger.
bool ReadWholeFile(const QString& path, QByteArray& bytes, qint64 limit = readLimit);
