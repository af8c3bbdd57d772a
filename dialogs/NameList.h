#pragma once

class PhoneBook;
class QListWidget;

enum class Ticks { No, Yes };

// Row p of a list of names stands for the book's slot p + 1.
inline int SlotOfRow(int row) {
    return row + 1;
}
inline int RowOfSlot(int slot) {
    return slot - 1;
}

// Lists the book's names in slot order, replacing what the list held; with Ticks::Yes each name
// has an empty check box. No item is current until the user picks one, so the first Down selects
// the first name (a list given the focus would otherwise make its first row current unselected).
void ListNames(QListWidget& list, const PhoneBook& book, Ticks ticks = Ticks::No);
