#include "cards/MecabFiles.h"
#include "storage/FileSystem.h"

#include <QDir>

// The zip carries the dictionary in dic/ beside the programs, with an empty mecabrc. MeCab opens
// its files by their UTF-8 names through the wide-character calls, so any folder name will do.
MecabFiles MecabFilesInUse() {
    const QString dic = QDir::toNativeSeparators(FileSystem::ProgramFolder() + u"dic"_qs);
    return {(dic + u"\\mecabrc"_qs).toUtf8(), dic.toUtf8()};
}
