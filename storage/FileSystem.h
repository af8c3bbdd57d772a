#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

// What each operating system does its own way for storage's reads and safe replacement. One file
// per system implements it (FileSystemPosix.cpp, FileSystemWin32.cpp); the logic that uses it is
// the same for both.
namespace FileSystem {

// The folder of the running program, ending in one separator.
QString ProgramFolder();

enum class Read {
    Done,
    Absent,     // nothing at all has the name
    Unreadable, // something is there: not a regular file, too large, or not to be read
};
// The whole content of a regular file (a link followed) of at most limit bytes, without waiting.
Read ReadRegularFile(const QString& path, QByteArray& bytes, qint64 limit);

// What a name is, links not followed.
struct NameLook {
    enum Kind { Absent, Link, File, Other, Failed } kind; // File: a regular one
    QString target = {};                                  // of a link, made absolute
};
NameLook LookAt(const QString& path);

enum class Access { Absent, Writable, ReadOnly, Failed };
// Whether the program may write the file itself (not a link).
Access WriteAccess(const QString& path);

// The names in a folder; nothing when it could not be read whole.
std::optional<QStringList> NamesIn(const QString& folder);

// A file created for a replacement, held open until it has taken the old file's place: while it
// is, no other program takes it for a dead leftover (POSIX: a lock; Windows: the handle itself
// keeps it from being deleted). Dropped before, it is removed.
class NewFile {
public:
    enum class Created { Yes, NameTaken, Failed };

    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Exclusively, readable and writable by the owner alone.
    Created Create(const QString& path);
    bool Write(QByteArrayView bytes);
    // The rights of the file at from, or the usual ones of a new file when from is empty.
    bool TakePermissionsOf(const QString& from);
    // To the disk, through the flush the tests may replace.
    bool Flush();
    // Closes the file and puts it in to's place in one step, replacing to.
    bool PutInPlaceOf(const QString& to);

private:
    QString path_;
    qintptr handle_ = -1;
};

// Brings a rename in the folder of path to the disk; where it cannot fail, nothing is done.
void SyncFolder(const QString& path);
// Removes a leftover that no running program holds; false when it is held or stays.
bool RemoveIfAbandoned(const QString& path);

// Tests replace the flush of new files (a file descriptor or a HANDLE) to see one fail; nullptr
// gives back the system's.
using FlushCall = bool (*)(qintptr handle);
void SetFlushForTests(FlushCall flush);

} // namespace FileSystem
