#pragma once

#include <cstdint>

// Code page 932 read as lookup tables: a single byte, or a lead byte and the byte after it. Made
// from ICU's converter by tools/cp932-table, so that no process builds them at start.
struct Cp932Table {
    static constexpr uint8_t leadBytes = 60; // 0x81 to 0x9F and 0xE0 to 0xFC
    static constexpr uint8_t notLead = 0xFF;

    // The character of a byte that is not a lead byte.
    char16_t single[256];
    // The row of pair for a lead byte; notLead for every other byte.
    uint8_t leadRow[256];
    // pair[row][next]: the character of a lead byte and the next byte; 0 where the next byte does
    // not belong to the lead byte, which then reads as U+FFFD and the next byte on its own.
    char16_t pair[leadBytes][256];
};

extern const Cp932Table cp932Table;
