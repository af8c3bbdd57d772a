#include "storage/SafeFile.h"

#include "storage/FileSystem.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>

namespace {

// As the system itself gives up on a chain of links.
constexpr int longestChain = 40;

struct Place {
    QString folder; // ends in a separator
    QString name;
};

Place Split(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return {slash < 0 ? QStringLiteral("./") : path.left(slash + 1), path.sliced(slash + 1)};
}

bool IsTemporaryOf(QStringView found, const QString& prefix) {
    static const QRegularExpression suffix(QStringLiteral("^[A-Za-z0-9]{6}$"));
    return found.startsWith(prefix) && suffix.match(found.sliced(prefix.size())).hasMatch();
}

// False when the folder cannot be read: a folder that cannot be listed is no place to save in.
bool RemoveLeftoversOf(const Place& file) {
    const std::optional<QStringList> names = FileSystem::NamesIn(file.folder);
    if (!names) {
        return false;
    }
    const QString prefix = TemporaryPrefix(file.name);
    for (const QString& found : *names) {
        if (IsTemporaryOf(found, prefix)) {
            FileSystem::RemoveIfAbandoned(file.folder + found);
        }
    }
    return true;
}

// Opens a new file named prefix and six letters or digits, never one that exists already.
bool CreateTemporary(FileSystem::NewFile& file, const QString& prefix) {
    static constexpr char16_t letters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = prefix;
        for (int i = 0; i < 6; ++i) {
            name += QChar(letters[QRandomGenerator::global()->bounded(int(std::size(letters)) - 1)]);
        }
        switch (file.Create(name)) {
        case FileSystem::NewFile::Created::Yes:
            return true;
        case FileSystem::NewFile::Created::Failed:
            return false;
        case FileSystem::NewFile::Created::NameTaken:
            break;
        }
    }
    return false;
}

} // namespace

QString TemporaryPrefix(const QString& fileName) {
    return fileName + QStringLiteral(".pelnova-saving-");
}

std::optional<QString> FileToReplace(const QString& path) {
    QString at = path;
    for (int hop = 0; hop <= longestChain; ++hop) {
        const FileSystem::NameLook look = FileSystem::LookAt(at);
        switch (look.kind) {
        case FileSystem::NameLook::Absent:
        case FileSystem::NameLook::File:
        case FileSystem::NameLook::Other:
            return at;
        case FileSystem::NameLook::Link:
            at = look.target;
            break;
        case FileSystem::NameLook::Failed:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool NameTaken(const QString& path) {
    return FileSystem::LookAt(path).kind != FileSystem::NameLook::Absent;
}

Replacement ReplaceFileWhole(const QString& path, QByteArrayView bytes) {
    // Renaming over a link would put a file in the link's place and leave the file it names old.
    const std::optional<QString> target = FileToReplace(path);
    // Only a file is replaced: never a device, a FIFO or a folder a link leads to.
    if (!target) {
        return Replacement::Failed;
    }
    if (const auto kind = FileSystem::LookAt(*target).kind;
        kind != FileSystem::NameLook::Absent && kind != FileSystem::NameLook::File) {
        return Replacement::Failed;
    }
    const FileSystem::Access access = FileSystem::WriteAccess(*target);
    if (access == FileSystem::Access::ReadOnly) {
        return Replacement::ReadOnlyFile;
    }
    if (access == FileSystem::Access::Failed) {
        return Replacement::Failed;
    }
    const Place place = Split(*target);
    if (!RemoveLeftoversOf(place)) {
        return Replacement::Failed;
    }
    // Named so that no file of the user's can be taken for one, and a killed writer's file can be
    // removed by the next.
    FileSystem::NewFile file;
    if (!CreateTemporary(file, place.folder + TemporaryPrefix(place.name))) {
        return Replacement::Failed;
    }
    // A failed step leaves the old file; the temporary file goes with the object.
    const bool existed = access == FileSystem::Access::Writable;
    if (!file.Write(bytes) || !file.TakePermissionsOf(existed ? *target : QString()) || !file.Flush()) {
        return Replacement::Failed;
    }
    if (!file.PutInPlaceOf(*target)) {
        return Replacement::Failed;
    }
    // The new file is in place and on the disk: a failure here changes nothing the caller could
    // act on.
    FileSystem::SyncFolder(*target);
    return Replacement::Done;
}

void RemoveLeftoverTemporaries(const QString& folder, const QStringList& fileNames) {
    for (const QString& name : fileNames) {
        if (const std::optional<QString> target = FileToReplace(folder + name)) {
            RemoveLeftoversOf(Split(*target));
        }
    }
}
