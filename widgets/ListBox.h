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
