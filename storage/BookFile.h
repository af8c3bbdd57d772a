#pragma once

#include "book/PhoneBook.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

inline constexpr QLatin1String BookFileName("pelnova210.dat");

enum class LoadOutcome {
    Loaded,
    WrongHeader, // the first line is neither "START" nor "PELNOVA210"
    Failed,      // missing or unreadable file, a missing line, a bad number or capacity
};

struct LoadResult {
    LoadOutcome outcome;
    bool welcome; // the first line was "START": the welcome comes before anything else
};

// Fills the book from a book file's bytes.
LoadResult ReadBook(QByteArrayView bytes, PhoneBook& book);
// Reads folder + "pelnova210.dat"; folder ends in a separator.
LoadResult LoadBook(PhoneBook& book, const QString& folder);

QByteArray BookBytes(const PhoneBook& book);
// False when the file could not be replaced, or a value holds a line break; the old file is then
// unchanged.
bool SaveBook(const PhoneBook& book, const QString& folder);
