#pragma once

#include <QListWidget>

// A list box as the desktop's own: once one of its items is selected, one stays selected. A click
// beside the items, Ctrl with a click and Ctrl+Space leave the selection as it is. While no item
// is current, End goes to the last item and the other moving keys to the first.
class ListBox : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
};

// The tick boxes of a check-box list stay visible on a dark palette. Qt's Fusion style draws their
// frame in a shade of the window colour, which a dark palette makes the shade of the list itself;
// there the frame is drawn again in a mix of the list's text and base colours.
void KeepTicksVisible(QListWidget& list);
