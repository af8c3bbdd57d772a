#pragma once

#include "book/ReadingOrder.h"

#include <QString>
#include <cstdint>
#include <vector>

// The program's single phone book: Capacity slots, numbered from 1, of which 1..Count hold
// entries in reading order. A list position p always stands for slot p + 1.
class PhoneBook {
public:
    // The file and the slots count in 16 bits.
    static constexpr int largestCapacity = INT16_MAX;

    PhoneBook();

    int16_t Capacity() const { return capacity_; }
    int16_t Count() const { return count_; }
    bool IsFull() const { return count_ >= capacity_; }
    const QString& Names(int slot) const { return At(slot).name; }
    const QString& Readings(int slot) const { return At(slot).reading; }
    const QString& Numbers(int slot) const { return At(slot).number; }

    // Adds an entry in reading order, after every entry with an equal reading. Returns false and
    // stores nothing when the book is full.
    bool InsertOrdered(const QString& name, const QString& reading, const QString& number);
    // Replaces slot k (1..Count), moves it to its place and returns the slot that now holds it.
    int ChangeEntry(int k, const QString& name, const QString& reading, const QString& number);
    // checked[i] is the mark of slot i + 1, for slots 1..Count; removes every marked entry.
    void DeleteChecked(const std::vector<bool>& checked);
    // Keeps every slot that still exists; max(Count, 1) <= newCapacity.
    void Resize(int newCapacity);

    // Used by the load: sets both numbers and sizes the lists to 1..capacity, all empty.
    // The values are taken as they are, a count beyond the capacity included.
    void SetWhole(int16_t capacity, int16_t count);
    void SetEntry(int slot, QString name, QString reading, QString number);

private:
    struct Entry {
        QString name;
        QString reading;
        QString number;
    };
    const Entry& At(int slot) const { return slots_.at(size_t(slot - 1)); }
    Entry& At(int slot) { return slots_.at(size_t(slot - 1)); }
    // Places e among slots 1..n by scanning from the end; returns its slot.
    int Place(int n, Entry&& e);

    int16_t capacity_ = 0;
    int16_t count_ = 0;
    std::vector<Entry> slots_;
    ReadingOrder order_;
};
