#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file whole: the bytes go to a temporary file in the same folder, which takes the
// file's place only once everything is written and synced. On failure the old file is left
// byte for byte and no temporary file remains.
bool ReplaceFile(const QString& path, const QByteArray& bytes);
