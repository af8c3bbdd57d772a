/*
 * Picks a window by its title and, outside Windows, builds the dialer's path.
 */
#include "platform/Desktop.h"

#include "storage/AppFolder.h"

Desktop::~Desktop() = default;

int MatchWindowTitle(const QStringList& titles, const QString& title) {
    // Every title starts with the empty string, so the first window would match.
    if (title.isEmpty()) {
        return -1;
    }
    // An exact title beats an earlier prefix match: "Dial" in {"Dial 2", "Dial"} gives 1, not 0.
    const qsizetype exact = titles.indexOf(title);
    if (exact >= 0) {
        return int(exact);
    }
    for (qsizetype i = 0; i < titles.size(); ++i) {
        if (titles[i].startsWith(title)) {
            return int(i);
        }
    }
    return -1;
}

#if !defined(Q_OS_WIN)
QString DialerProgramPath() {
    return AppFolder() + QStringLiteral("pelnova-dialer");
}
#endif
