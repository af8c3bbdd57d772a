#include "widgets/ListBox.h"

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index,
                                                              const QEvent* event) const {
    const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
    const bool takesAway =
        !index.isValid() || command.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle);
    if (takesAway && selectionModel() && selectionModel()->hasSelection()) {
        return QItemSelectionModel::NoUpdate;
    }
    return command;
}

QModelIndex ListBox::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (!currentIndex().isValid() && action == MoveEnd && count() > 0) {
        return indexFromItem(item(count() - 1));
    }
    return QListWidget::moveCursor(action, modifiers);
}
