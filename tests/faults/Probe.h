#pragma once

// What the saving program and the tests that break it agree on: the change it makes, how it
// reports, and the books it is given.

#include "book/PhoneBook.h"
#include "cp932/Cp932.h"

#include <QByteArray>
#include <QString>

namespace Probe {

// Exit codes of fault_saver.
enum Outcome {
    Saved = 0,       // the file was written and the window shows no unsaved changes
    SaveFailed = 10, // the window said so and still holds the changes
    Kept = 11,       // the window asked whether to keep the file on disk, the default kept it, and
                     // the window still holds the changes
    Confused = 20,   // anything else: a message that does not match the window's state
    NoStart = 30,    // the window did not start on the given folder
};

// Written to the standard output with the process id, as "saving 1234", right before the save
// or convert command is given.
inline constexpr char savingMarker[] = "saving";

// Set in fault_saver's environment, the save stops for good before it flushes the new file, and
// holdingMarker is written to the standard output.
inline constexpr char holdEnvironment[] = "FAULT_SAVER_HOLD";
inline constexpr char holdingMarker[] = "holding";

// The one change the saving program makes before it saves.
inline void ApplyChange(PhoneBook& book) {
    book.InsertOrdered(QStringLiteral("追加の人"), QStringLiteral("ついかのひと"),
                       QStringLiteral("099-9999-9999"));
}

// A settings file the main window starts with.
inline QByteArray Options() {
    QByteArray bytes;
    for (int i = 0; i < 12; ++i) {
        bytes += " 1500 \r\n";
    }
    return bytes + "USEDIAL\r\n";
}

// A book of count entries whose fields are at their longest (64, 64 and 32 characters, mostly
// double-byte), in reading order, with room for more. Older books may hold longer names.
inline QByteArray LongBook(int count, int capacity = 1000, const char* header = "PELNOVA210",
                           int nameLength = 64) {
    QString text =
        QString::fromLatin1(header) + QStringLiteral("\r\n %1 \r\n %2 \r\n").arg(capacity).arg(count);
    for (int i = 1; i <= count; ++i) {
        const QString key = QStringLiteral("%1").arg(i, 4, 10, QChar(u'0'));
        text +=
            (QStringLiteral("氏名") + key).leftJustified(nameLength, QChar(u'漢')) + QLatin1String("\r\n");
        text += (QStringLiteral("あ") + key).leftJustified(64, QChar(u'ん')) + QLatin1String("\r\n");
        text += (QStringLiteral("03-") + key).leftJustified(32, QChar(u'9')) + QLatin1String("\r\n");
    }
    return Cp932::Encode(text);
}

} // namespace Probe
