/*
 * Finds the program's folder once and keeps it, and ends folder paths with a separator, accepting
 * either slash.
 */
#include "storage/AppFolder.h"

#include "storage/FileSystem.h"

QString WithTrailingSeparator(const QString& folder) {
    if (folder.endsWith(u'/') || folder.endsWith(u'\\')) {
        return folder;
    }
    return folder + u'/';
}

QString AppFolder() {
    static const QString folder = FileSystem::ProgramFolder();
    return folder;
}
