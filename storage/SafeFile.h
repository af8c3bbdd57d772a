#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Replaces a file whole: the bytes go to a temporary file in the same folder, which takes the
// file's place only once everything is written and synced. On failure the old file is left
// byte for byte and no temporary file remains. A save killed half-way can leave its temporary
// file, named TemporaryPrefix(file name) and six letters or digits.
bool ReplaceFile(const QString& path, const QByteArray& bytes);
QString TemporaryPrefix(const QString& fileName);
// Removes what killed saves of these files left in the folder, and nothing else.
void RemoveLeftoverTemporaries(const QString& folder, const QStringList& fileNames);
