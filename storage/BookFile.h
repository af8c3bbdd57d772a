#pragma once

#include "book/PhoneBook.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

inline constexpr QLatin1String bookFileName("pelnova210.dat");

enum class LoadOutcome {
    Loaded,
    WrongHeader, // the first line is neither "START" nor "PELNOVA210"
    TooLarge,    // the capacity or the count is more than a book can hold (above 32767)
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

enum class SaveOutcome {
    Saved,
    ChangedOnDisk, // another program has written the file since it was loaded or saved here
    Unreadable,    // something is in the file's place that cannot be read (or is too large)
    ReadOnlyFile,  // the file itself may not be written
    Failed,        // the old file is unchanged
};

// The book file of one folder, holding what it was when this program loaded or last saved it, so
// that a save can tell whether another program has written it meanwhile. The bytes themselves are
// compared, not a size and time: a time can repeat within its resolution, and a copy or a restore
// can bring back both.
class OpenBook {
public:
    explicit OpenBook(const QString& folder); // ends in a separator
    LoadResult Load(PhoneBook& book);
    // Compare: the file is replaced only when it is what was loaded or saved here, or when nothing
    // has its name. Overwrite: whatever it is.
    enum class Check { Compare, Overwrite };
    SaveOutcome Save(const PhoneBook& book, Check check = Check::Compare);

private:
    QString path_;
    QByteArray known_;
};
