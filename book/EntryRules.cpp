/*
 * Decides which texts the entry fields accept and repairs what a user's edit put into them. The
 * validity checks run per-character tests over a whole text, and the book is consulted only for
 * free room and for the entry being changed. TidyEdit isolates the inserted part of an edit,
 * passes it through ToCp932Forms and then FirstLine, and leaves the rest alone. Nothing here keeps
 * state.
 */
#include "book/EntryRules.h"

#include "book/PhoneBook.h"
#include "cp932/Repertoire.h"

#include <algorithm>

namespace {

// all_of is true for an empty range, so emptiness is refused separately.
template <typename Allowed> bool EveryChar(QStringView text, Allowed allowed) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), allowed);
}

qsizetype CommonPrefix(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

qsizetype CommonSuffix(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a[a.size() - 1 - i] == b[b.size() - 1 - i]) {
        ++i;
    }
    return i;
}

} // namespace

// The range ends at 0x3093, so ゔ (0x3094) fails, as does katakana.
bool IsReadingChar(QChar c) {
    return (c >= QChar(0x3041) && c <= QChar(0x3093)) || c == QChar(0x30FC);
}

// Compares with ASCII directly because QChar::isDigit would also accept full-width digits.
bool IsNumberChar(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'-';
}

bool NameIsValid(QStringView text) {
    return !text.isEmpty() && FirstCharOutsideCp932(text) < 0;
}

// Gives the index in UTF-16 units, or -1 when there is none; tab counts, space does not.
qsizetype FirstControlChar(QStringView text) {
    const auto at = std::find_if(text.begin(), text.end(),
                                 [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    return at == text.end() ? -1 : at - text.begin();
}

bool ImportedNameIsValid(QStringView text) {
    return NameIsValid(text) && FirstControlChar(text) < 0;
}

bool ReadingIsValid(QStringView text) {
    return EveryChar(text, IsReadingChar);
}

bool NumberIsValid(QStringView text) {
    return EveryChar(text, IsNumberChar);
}

bool CanRegister(bool fieldsValid, const PhoneBook& book) {
    return fieldsValid && book.Count() < book.Capacity();
}

bool DiffersFromEntry(const PhoneBook& book, int slot, QStringView name, QStringView reading,
                      QStringView number) {
    return name != book.Names(slot) || reading != book.Readings(slot) || number != book.Numbers(slot);
}

bool HasLineBreak(QStringView text) {
    return text.contains(u'\r') || text.contains(u'\n');
}

// The result is a view into text, which must outlive it. Without a break it is the whole text.
QStringView FirstLine(QStringView text) {
    const auto end = std::find_if(text.begin(), text.end(), [](QChar c) { return c == u'\r' || c == u'\n'; });
    return text.first(end - text.begin());
}

QString ToCp932Forms(QStringView text) {
    QString out = text.toString();
    for (QChar& c : out) {
        switch (c.unicode()) {
        case 0x301C:
            c = QChar(0xFF5E);
            break; // wave dash
        case 0x2212:
            c = QChar(0xFF0D);
            break; // minus sign
        case 0x2016:
            c = QChar(0x2225);
            break; // double vertical line
        case 0x2014:
            c = QChar(0x2015);
            break; // em dash
        case 0x00A2:
            c = QChar(0xFFE0);
            break; // cent
        case 0x00A3:
            c = QChar(0xFFE1);
            break; // pound
        case 0x00AC:
            c = QChar(0xFFE2);
            break; // not sign
        case 0x00A0:
            c = QChar(u' ');
            break;
        default:
            break;
        }
    }
    return out;
}

// With before "ab", after "ax\r\nyb" and cursor 5, the tail is "b", the insertion "x\r\ny", and
// the result "axb" with cursor 2. A plain deletion inserts nothing and stays as it is.
TidiedEdit TidyEdit(QStringView before, QStringView after, qsizetype cursor) {
    qsizetype end = std::clamp<qsizetype>(cursor, 0, after.size());
    qsizetype tail = after.size() - end;
    // The size test comes first because last(tail) requires tail to fit in before.
    if (tail > before.size() || after.last(tail) != before.last(tail)) {
        // The cursor does not stand at the end of an insertion: take what differs.
        tail = CommonSuffix(before, after);
        end = after.size() - tail;
    }
    // Both texts are cut before the tail so that prefix and tail cannot overlap: for "aa" to "aaa"
    // with cursor 1, uncut texts would give start 2, beyond end.
    const qsizetype start = CommonPrefix(before.first(before.size() - tail), after.first(end));
    const QString inserted = ToCp932Forms(after.sliced(start, end - start));
    // kept points into inserted, so inserted must stay a named local until the return.
    const QStringView kept = FirstLine(inserted);
    QString text = after.first(start).toString();
    text += kept;
    text += after.sliced(end);
    return {text, start + kept.size()};
}
