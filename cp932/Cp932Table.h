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

// Code page 932 written: the bytes of each UTF-16 unit, as ICU's converter writes them with the
// lone bytes as themselves, in blocks of 256 units (most blocks hold nothing the code page has and
// share one row).
struct Cp932EncodeTable {
    static constexpr uint8_t rowCount = 114;
    static constexpr uint8_t silentRangeCount = 3;
    // The unit writes no byte: the converter drops the default-ignorable characters (U+200B, U+FEFF,
    // the variation selectors).
    static constexpr uint16_t nothing = 0xFFFF;

    // The row of a unit's high byte.
    uint8_t rowOf[256];
    // rows[row][low byte]: below 0x100 a single byte, else the lead byte * 0x100 + the trail byte;
    // a surrogate not in a pair writes the substitution bytes.
    uint16_t rows[rowCount][256];
    // Code page 932 holds no character beyond U+FFFF: they write the substitution bytes, but for the
    // default-ignorable ones in these ranges, which write nothing.
    uint16_t supplementary;
    char32_t silent[silentRangeCount][2];
};

extern const Cp932EncodeTable cp932EncodeTable;

// What a unit that is not half of a surrogate pair writes: nothing, one byte or two.
inline uint16_t Cp932Written(char16_t unit) {
    const Cp932EncodeTable& t = cp932EncodeTable;
    return t.rows[t.rowOf[unit >> 8]][unit & 0xFF];
}

// The same for a character beyond U+FFFF.
inline uint16_t Cp932Supplementary(char32_t c) {
    for (const auto& [first, last] : cp932EncodeTable.silent) {
        if (c >= first && c <= last) {
            return Cp932EncodeTable::nothing;
        }
    }
    return cp932EncodeTable.supplementary;
}
