/*
 * Fits a text to a fixed-size control by lowering the font's stretch, and cuts the text only when
 * that is not enough. ShowFitted first puts back the label's normal font, has NarrowToFit narrow
 * it against TextRoom, then measures again to choose between the whole text and a cut one.
 */
#include "widgets/TextFit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVariant>
#include <algorithm>

namespace {
constexpr int narrowest = 50; // percent of the normal width
const char* const normalFontProperty = "normalFont";
} // namespace

int TextRoom(const QWidget* control) {
    if (const auto* button = qobject_cast<const QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    }
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        // A negative indent means automatic in QLabel; it counts as 0 here, so that it does not
        // add room.
        return label->contentsRect().width() - 2 * label->margin() - std::max(label->indent(), 0);
    }
    return control->contentsRect().width();
}

int TextWidth(const QWidget* control, const QString& text) {
    return QFontMetrics(control->font()).size(Qt::TextShowMnemonic, text).width();
}

void NarrowToFit(QWidget* control, const QString& text, int room) {
    if (room < 0) {
        room = TextRoom(control);
    }
    QFont font = control->font();
    // AnyStretch is 0: taken as it is, it would be below narrowest and the loop would never run.
    int stretch = font.stretch() == QFont::AnyStretch ? int(QFont::Unstretched) : font.stretch();
    // Measured again after each step: glyphs taken from a fallback font narrow less.
    for (int needed = QFontMetrics(font).size(Qt::TextShowMnemonic, text).width();
         needed > room && stretch > narrowest;
         needed = QFontMetrics(font).size(Qt::TextShowMnemonic, text).width()) {
        // At stretch 100, a text 120 wide in a room of 90 goes to 75. Each pass lowers stretch by
        // at least 1 until narrowest, so the loop ends.
        stretch = std::max(narrowest, std::min(stretch - 1, stretch * room / needed));
        font.setStretch(stretch);
    }
    if (font != control->font()) {
        control->setFont(font);
    }
}

bool ShowFitted(QLabel* label, const QString& text) {
    // Kept on the label itself, as NarrowToFit only ever narrows: without it, one long text would
    // leave later short ones narrow.
    QVariant normal = label->property(normalFontProperty);
    if (!normal.isValid()) {
        normal = label->font();
        label->setProperty(normalFontProperty, normal);
    }
    label->setFont(normal.value<QFont>());
    NarrowToFit(label, text);
    const int room = TextRoom(label);
    // Measured as the label shows it: "&" is no access key there.
    const QFontMetrics metrics(label->font());
    if (metrics.horizontalAdvance(text) <= room) {
        label->setText(text);
        return true;
    }
    // From here text() gives the cut text, so a caller needing the whole must keep it.
    label->setText(metrics.elidedText(text, Qt::ElideRight, room));
    return false;
}
