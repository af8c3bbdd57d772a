#include "cp932/Repertoire.h"

#include "cp932/Cp932Table.h"

namespace {

// Whether the bytes the unit is written as read back as the unit. U+FFFD is what bytes that are no
// character read as, the substitution bytes among them.
bool ReadsBack(char16_t unit) {
    const uint16_t written = Cp932Written(unit);
    if (written == Cp932EncodeTable::nothing || unit == 0xFFFD) {
        return false;
    }
    const Cp932Table& t = cp932Table;
    if (written <= 0xFF) {
        return t.leadRow[written] == Cp932Table::notLead && t.single[written] == unit;
    }
    const uint8_t row = t.leadRow[written >> 8];
    return row != Cp932Table::notLead && t.pair[row][written & 0xFF] == unit;
}

} // namespace

// A character counts only when its bytes read back as itself: nothing is written for the
// default-ignorable characters (U+200B, U+FEFF, the variation selectors), a few private-use
// characters are written as others, and no character beyond U+FFFF has bytes of its own.
qsizetype FirstCharOutsideCp932(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isSurrogate() || !ReadsBack(text[i].unicode())) {
            return i;
        }
    }
    return -1;
}
