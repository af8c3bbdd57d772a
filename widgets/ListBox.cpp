/*
 * Adjusts Qt's list widget in two independent ways. ListBox filters the selection commands and
 * cursor moves that Qt works out, while KeepTicksVisible gives any QListWidget a style that
 * redraws tick-box frames on dark palettes.
 */
#include "widgets/ListBox.h"

#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

namespace {

class TickStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        const QColor base = option->palette.color(QPalette::Base);
        const QColor text = option->palette.color(QPalette::Text);
        // Light palettes keep the style's own frame.
        if (element != PE_IndicatorItemViewItemCheck || base.lightnessF() >= text.lightnessF()) {
            return;
        }
        // Each channel goes 45 % of the way from base to text: between 0.1 and 0.9 that is 0.1 +
        // 0.8 * 0.45 = 0.46.
        constexpr float textShare = 0.45f;
        const QColor frame = QColor::fromRgbF(base.redF() + (text.redF() - base.redF()) * textShare,
                                              base.greenF() + (text.greenF() - base.greenF()) * textShare,
                                              base.blueF() + (text.blueF() - base.blueF()) * textShare);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(frame, 0));
        painter->setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past its rectangle's width and height, so the
        // rectangle is made one smaller to stay inside the box.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

} // namespace

void KeepTicksVisible(QListWidget& list) {
    auto* style = new TickStyle;
    // setStyle takes no ownership; as a child, the style is deleted with the list.
    style->setParent(&list);
    list.setStyle(style);
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index,
                                                              const QEvent* event) const {
    const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
    const bool takesAway =
        !index.isValid() || command.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle);
    // With nothing selected yet the command goes through, so that Ctrl with a click can still
    // select a first item.
    if (takesAway && selectionModel() && selectionModel()->hasSelection()) {
        return QItemSelectionModel::NoUpdate;
    }
    return command;
}

QModelIndex ListBox::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // The count check keeps an empty list from asking for item -1.
    if (!currentIndex().isValid() && action == MoveEnd && count() > 0) {
        return indexFromItem(item(count() - 1));
    }
    return QListWidget::moveCursor(action, modifiers);
}
