#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QString>
#include <QTest>

// What a label shows of a text: the whole text, or its beginning ending in "…" (cut); either on one
// line that fits the label. Empty when so, else what is wrong.
inline QString FittedProblem(const QLabel* label, const QString& whole, bool* cut) {
    const QString shown = label->text();
    *cut = shown != whole;
    if (label->wordWrap() || shown.contains(u'\n')) {
        return QStringLiteral("more than one line: ") + shown;
    }
    const int width = QFontMetrics(label->font()).horizontalAdvance(shown);
    if (width > label->contentsRect().width()) {
        return QStringLiteral("%1 needs %2 px, has %3")
            .arg(shown)
            .arg(width)
            .arg(label->contentsRect().width());
    }
    if (*cut && (!shown.endsWith(QChar(0x2026)) || shown.size() < 2 || !whole.startsWith(shown.chopped(1)))) {
        return QStringLiteral("cut without a sign: ") + shown;
    }
    return QString();
}

// Numbers longer than the number displays were laid out for: columns number and cut (too long even
// in the narrowest letters).
inline void AddLongNumberRows() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("cut");
    QTest::newRow("18 characters, narrowed") << QStringLiteral("010-1-212-555-0100") << false;
    QTest::newRow("32 digits, cut") << QStringLiteral("01234567890123456789012345678901") << true;
}
