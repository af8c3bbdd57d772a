#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

// Replaces a file whole: the bytes go to a temporary file beside the file a chain of links ends
// at, which takes that file's place only once everything is written and flushed to the disk; the
// links stay links. On failure the old file is left byte for byte and no temporary file remains.
// A writer killed half-way can leave its temporary file, named TemporaryPrefix(file name) and six
// letters or digits, which the next replacement of that file removes.
enum class Replacement {
    Done,
    ReadOnlyFile, // the file itself may not be written
    Failed,
};
Replacement ReplaceFileWhole(const QString& path, QByteArrayView bytes);
inline bool ReplaceFile(const QString& path, QByteArrayView bytes) {
    return ReplaceFileWhole(path, bytes) == Replacement::Done;
}
QString TemporaryPrefix(const QString& fileName);

// The file a write to path replaces: the end of its chain of links (which need not exist).
// Nothing for a loop of links or a name that cannot be looked at.
std::optional<QString> FileToReplace(const QString& path);
// Whether anything has the name, a link that leads nowhere included.
bool NameTaken(const QString& path);

// Removes what killed writers of these files left in the folder (beside the file their links
// lead to), and nothing else: neither the files of others nor what a running writer holds.
void RemoveLeftoverTemporaries(const QString& folder, const QStringList& fileNames);
