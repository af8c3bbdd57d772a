/*
 * Keeps the entries sorted by insertion: adding and changing both end in Place, which expects
 * slots 1..n in order and slot n + 1 free to overwrite. Deleting only closes gaps, so the order
 * survives. Slot access is bounds-checked and throws for a slot outside the list.
 */
#include "book/PhoneBook.h"

#include <algorithm>
#include <utility>

PhoneBook::PhoneBook() = default;

int PhoneBook::Place(int n, Entry&& e) {
    int i = n;
    // Shift every entry that the new reading sorts before up by one slot.
    while (i >= 1 && order_.Less(e.reading, At(i).reading)) {
        At(i + 1) = std::move(At(i));
        --i;
    }
    At(i + 1) = std::move(e);
    return i + 1;
}

bool PhoneBook::InsertOrdered(const QString& name, const QString& reading, const QString& number) {
    // A hand-edited book may bring a negative count; it holds no entries.
    const int n = std::max<int>(count_, 0);
    if (n >= capacity_) {
        return false;
    }
    Place(n, Entry{name, reading, number});
    count_ = int16_t(n + 1);
    return true;
}

int PhoneBook::ChangeEntry(int k, const QString& name, const QString& reading, const QString& number) {
    const int n = count_ - 1;
    // Closes the gap at k, so that slots 1..n are in order and slot n + 1 is free for Place.
    for (int i = k; i <= n; ++i) {
        At(i) = std::move(At(i + 1));
    }
    return Place(n, Entry{name, reading, number});
}

void PhoneBook::DeleteChecked(const std::vector<bool>& checked) {
    int removed = 0;
    // With slots 2 and 4 of 5 marked, 3 moves to 2, 5 moves to 3, and the count becomes 3.
    for (int i = 1; i <= count_; ++i) {
        if (size_t(i - 1) < checked.size() && checked[size_t(i - 1)]) {
            ++removed;
        } else if (removed > 0) {
            At(i - removed) = std::move(At(i));
        }
    }
    count_ = int16_t(count_ - removed);
}

void PhoneBook::Resize(int newCapacity) {
    capacity_ = int16_t(newCapacity);
    slots_.resize(size_t(std::max(newCapacity, 0)));
}

void PhoneBook::SetWhole(int16_t capacity, int16_t count) {
    capacity_ = capacity;
    count_ = count;
    slots_.clear();
    slots_.resize(size_t(std::max<int>(capacity, 0)));
}

void PhoneBook::SetEntry(int slot, QString name, QString reading, QString number) {
    At(slot) = Entry{std::move(name), std::move(reading), std::move(number)};
}
