#pragma once

#include <QString>
#include <QStringView>

class PhoneBook;

// The book's limits: the most entries a book holds, and the most characters in each field. The
// dialogs' fields carry the same lengths in their forms.
inline constexpr int mostEntries = 1000;
inline constexpr qsizetype longestName = 64;
inline constexpr qsizetype longestReading = 64;
inline constexpr qsizetype longestNumber = 32;

// The rules of the three entry fields (name, reading, number), as functions of their texts; the
// dialogs wire them to their fields.

bool IsReadingChar(QChar c);
bool IsNumberChar(QChar c);

// A name must not be empty and must hold only characters that the book file can store.
bool NameIsValid(QStringView text);
// A name that comes from a file rather than the keyboard (a vCard) must besides hold no control
// character: the fields never let one be typed, and the book's lines would not keep it whole.
qsizetype FirstControlChar(QStringView text);
bool ImportedNameIsValid(QStringView text);
// Hiragana from small a to n and the long-vowel mark.
bool ReadingIsValid(QStringView text);
// ASCII digits and the hyphen.
bool NumberIsValid(QStringView text);

// Register: every field valid, and room in the book.
bool CanRegister(bool fieldsValid, const PhoneBook& book);
// Change: at least one text differs, case-sensitively, from the entry in slot.
bool DiffersFromEntry(const PhoneBook& book, int slot, QStringView name, QStringView reading,
                      QStringView number);

// The fields are single-line: a pasted or dropped text keeps what stands before its first CR or LF.
bool HasLineBreak(QStringView text);
QStringView FirstLine(QStringView text);

// Input methods outside Windows type the JIS forms of a few characters whose code page 932 forms
// differ (〜 for ～, − for －, ‖ for ∥, — for ―, ¢ £ ¬ for ￠ ￡ ￢); these become the code page's.
// A no-break space, which the code page lacks, becomes a space.
QString ToCp932Forms(QStringView text);

// What a field keeps of a user's edit that turned before into after, the cursor standing at the
// end of what was typed, pasted or dropped: only the inserted text is tidied, by the two rules
// above.
struct TidiedEdit {
    QString text;
    qsizetype cursor;
};
TidiedEdit TidyEdit(QStringView before, QStringView after, qsizetype cursor);
