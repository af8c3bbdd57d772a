#include "storage/FileSystem.h"

#include "storage/AppFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

const wchar_t* Native(const QString& nativePath) {
    return reinterpret_cast<const wchar_t*>(nativePath.utf16());
}

HANDLE Handle(qintptr handle) {
    return reinterpret_cast<HANDLE>(handle);
}

constexpr qintptr noHandle = -1; // INVALID_HANDLE_VALUE

bool SystemFlush(qintptr handle) {
    return FlushFileBuffers(Handle(handle)) != 0;
}

FileSystem::FlushCall flushCall = SystemFlush;

bool IsAbsent(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

} // namespace

QString FolderPath(const QByteArray& folder) {
    return WithTrailingSeparator(QString::fromLocal8Bit(folder));
}

namespace FileSystem {

QString ProgramFolder() {
    return WithTrailingSeparator(QCoreApplication::applicationDirPath());
}

Read ReadRegularFile(const QString& path, QByteArray& bytes, qint64 limit) {
    const QString native = QDir::toNativeSeparators(path);
    if (GetFileAttributesW(Native(native)) == INVALID_FILE_ATTRIBUTES) {
        // A link that leads nowhere is still something in the file's place.
        return IsAbsent(GetLastError()) && !QFileInfo(path).isSymbolicLink() ? Read::Absent
                                                                             : Read::Unreadable;
    }
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > limit) {
        return Read::Unreadable;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.isSequential()) {
        return Read::Unreadable;
    }
    QByteArray all = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError || all.size() > limit) {
        return Read::Unreadable;
    }
    bytes = std::move(all);
    return Read::Done;
}

NameLook LookAt(const QString& path) {
    const DWORD attributes = GetFileAttributesW(Native(QDir::toNativeSeparators(path)));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (!QFileInfo(path).isSymbolicLink()) {
            return {IsAbsent(error) ? NameLook::Absent : NameLook::Failed};
        }
    }
    const QFileInfo info(path);
    if (!info.isSymbolicLink()) {
        return {info.isFile() ? NameLook::File : NameLook::Other};
    }
    const QString target = info.symLinkTarget();
    return target.isEmpty() ? NameLook{NameLook::Failed} : NameLook{NameLook::Link, target};
}

Access WriteAccess(const QString& path) {
    const DWORD attributes = GetFileAttributesW(Native(QDir::toNativeSeparators(path)));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return IsAbsent(GetLastError()) ? Access::Absent : Access::Failed;
    }
    return attributes & FILE_ATTRIBUTE_READONLY ? Access::ReadOnly : Access::Writable;
}

std::optional<QStringList> NamesIn(const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists()) {
        return std::nullopt;
    }
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

NewFile::~NewFile() {
    if (handle_ != noHandle) {
        CloseHandle(Handle(handle_));
    }
    if (!path_.isEmpty()) {
        DeleteFileW(Native(QDir::toNativeSeparators(path_)));
    }
}

NewFile::Created NewFile::Create(const QString& path) {
    // Shared with no one: while it is open, nobody can delete it. The rights are the folder's, as
    // a file made there by the user gets them; the old file's own rights are not copied.
    const HANDLE handle = CreateFileW(Native(QDir::toNativeSeparators(path)), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Created::NameTaken
                                                                           : Created::Failed;
    }
    handle_ = reinterpret_cast<qintptr>(handle);
    path_ = path;
    return Created::Yes;
}

bool NewFile::Write(QByteArrayView bytes) {
    const char* at = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const DWORD chunk = DWORD(std::min<qsizetype>(left, 1 << 30));
        DWORD written = 0;
        if (!WriteFile(Handle(handle_), at, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

// What Windows keeps as a file's own rights beside the folder's is its read-only mark, and a
// read-only file is never replaced.
bool NewFile::TakePermissionsOf(const QString&) {
    return true;
}

bool NewFile::Flush() {
    return flushCall(handle_);
}

// The handle, shared with no one, would keep the file from being moved: it is closed first.
bool NewFile::PutInPlaceOf(const QString& to) {
    if (!CloseHandle(Handle(std::exchange(handle_, noHandle)))) {
        return false;
    }
    if (!MoveFileExW(Native(QDir::toNativeSeparators(path_)), Native(QDir::toNativeSeparators(to)),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return false;
    }
    path_.clear();
    return true;
}

// MOVEFILE_WRITE_THROUGH has already brought the rename to the disk.
void SyncFolder(const QString&) {}

// A writer's open handle, shared with no one, keeps its file from being deleted.
bool RemoveIfAbandoned(const QString& path) {
    return DeleteFileW(Native(QDir::toNativeSeparators(path))) != 0;
}

void SetFlushForTests(FlushCall flush) {
    flushCall = flush ? flush : SystemFlush;
}

} // namespace FileSystem
