/*
 * Maps each result of the file system's read to the outcome callers see, with anything neither
 * done nor absent counted as unreadable.
 */
#include "storage/ReadFile.h"

#include "storage/FileSystem.h"

ReadOutcome ReadFileWhole(const QString& path, QByteArray& bytes, qint64 limit) {
    switch (FileSystem::ReadRegularFile(path, bytes, limit)) {
    case FileSystem::Read::Done:
        return ReadOutcome::Read;
    case FileSystem::Read::Absent:
        return ReadOutcome::Absent;
    case FileSystem::Read::Unreadable:
        break;
    }
    return ReadOutcome::Unreadable;
}
