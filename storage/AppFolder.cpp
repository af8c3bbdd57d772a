#include "storage/AppFolder.h"

#include <QCoreApplication>

QString WithTrailingSeparator(const QString& folder) {
    if (folder.endsWith(u'/') || folder.endsWith(u'\\')) {
        return folder;
    }
    return folder + u'/';
}

QString AppFolder() {
    return WithTrailingSeparator(QCoreApplication::applicationDirPath());
}
