#pragma once

#include "book/PhoneBook.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

inline constexpr QLatin1String bookFileName("pelnova210.dat");

enum class LoadOutcome {
    Loaded,
    WrongHeader, // the first line is neither "START" nor "PELNOVA210"
    Failed,      // missing or unreadable file, a missing line, a bad number or capacity
};

struct LoadResult {
    LoadOutcome outcome;
    bool welcome;           // the first line was "START": the welcome comes before anything else
    QByteArray digest = {}; // of the bytes LoadBook read (see BookDigest)
};

// Fills the book from a book file's bytes.
LoadResult ReadBook(QByteArrayView bytes, PhoneBook& book);
// Reads folder + "pelnova210.dat"; folder ends in a separator.
LoadResult LoadBook(PhoneBook& book, const QString& folder);

QByteArray BookBytes(const PhoneBook& book);
// False when the file could not be replaced, or a value holds a line break; the old file is then
// unchanged. On success, digest
// (when given) identifies what was written.
bool SaveBook(const PhoneBook& book, const QString& folder, QByteArray* digest = nullptr);

// Identifies a book file's content, so that a program can tell whether another one has written
// the file since it read or wrote it.
QByteArray BookDigest(QByteArrayView bytes);
// The digest of folder + "pelnova210.dat" as it is now; empty when there is no file to read.
QByteArray CurrentBookDigest(const QString& folder);
