#pragma once

#include <QString>

// An entry's text as a list row, a label, a tooltip or a message shows it. The dialogs' fields
// hold at most 64 characters; only a book edited by hand holds more, and laying out megabytes of
// one name for a row that shows a dozen characters would stall the window for seconds. The book
// itself keeps the whole text.
inline constexpr qsizetype shownLength = 256;

inline QString Shown(const QString& text) {
    if (text.size() <= shownLength) {
        return text;
    }
    qsizetype keep = shownLength - 1;
    if (text.at(keep - 1).isHighSurrogate()) {
        --keep;
    }
    return text.left(keep) + QChar(0x2026);
}
