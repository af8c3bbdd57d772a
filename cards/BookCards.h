#pragma once

#include "book/EntryRules.h"
#include "book/PhoneBook.h"
#include "cards/ReadingDictionary.h"
#include "vcard/VCard.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <vector>

// The book and cards, both ways. A card becomes one entry per number; whatever of a card cannot
// become an entry whole is left out and noted, never cut or dropped in silence.

struct CardEntry {
    QString name;
    QString reading;
    QString number;
    bool operator==(const CardEntry&) const = default;
};

// Entry i of the book (from 1).
inline CardEntry EntryAt(const PhoneBook& book, int i) {
    return {book.Names(i), book.Readings(i), book.Numbers(i)};
}
// The entry's values as one string, to find equal entries by.
inline QString EntryKey(const CardEntry& e) {
    return e.name + QChar(0x1F) + e.reading + QChar(0x1F) + e.number;
}

struct CardNote {
    enum Kind { Skipped, Duplicate, Guessed, PartlyGuessed, Extension, Words, FromLatin, Folded } kind;
    int card;     // its place in the file, from 1
    QString name; // as the card gives it
    // Why it was left out, the number already in the book, the guessed reading, where the
    // extension went, the words left out of a number, or what of the name was changed to fit the book.
    QString text;
    QString number = {}; // the card's first number, which tells a card without a name
};

// The notes of one reason past the first few, only counted.
struct CardRepeats {
    CardNote::Kind kind;
    QString reason; // the reason in general ("電話番号がありません"); empty for duplicates and guesses
    int more;
};

// The notes listed for each reason; the rest are counted. Guesses are listed for every entry.
inline constexpr int listedNotes = 10;

// A card with a number whose reading neither the card nor the dictionary gives, or whose
// reading was guessed from Latin letters, for the user to check.
struct UnreadCard {
    int card;
    QString name;
    QString guess; // as much of a reading as was found, for the user to finish, or the Latin guess
    std::vector<CardEntry> entries; // their readings empty
    QStringList extensions;         // the notes of extensions moved into the names
    // Given by the user, at first the Latin guess where there is one; empty leaves the card out.
    QString reading = {};
    bool latin = false;   // guess is a whole reading made from Latin letters
    QString renamed = {}; // what of the name was changed to fit the book, for the report
};

// Asked once, after the whole file is read and before anything is written, for the readings of
// the unread cards and those guessed from Latin letters; false cancels the import.
using ReadingsAsker = std::function<bool(std::vector<UnreadCard>& unread)>;

// Where the readings of the cards taken came from.
struct ReadingSources {
    int card = 0;   // the card's phonetic fields, perhaps normalised
    int partly = 0; // the card's, with what the book cannot hold read through the dictionary
    int guessed = 0;
    int latin = 0; // guessed from Latin letters
    int typed = 0; // by the user
};

struct CardImport {
    int cards = 0;
    bool cancelled = false;
    int lost = 0; // notes of cards or numbers left out that would have given an entry
    ReadingSources sources;
    int entryCount = 0;             // every entry the cards give, those past mostEntries only counted
    std::vector<CardEntry> entries; // the first mostEntries of them, in the order of the cards
    std::vector<CardNote> notes;
    std::vector<CardRepeats> repeats;
};

// Called now and then with the work done so far and the whole: entries for an export,
// thousandths of the file for an import.
using Progress = std::function<void(int done, int total)>;

// The cards of a .vcf, read one at a time, as entries that the book's fields accept. Entries
// equal to one of existing's, or to one taken from an earlier card, are noted as duplicates and
// left out. The reading is the card's own, normalised, what the book cannot hold of it read
// through the dictionary, or as romaji where it is Latin letters; failing that, for a name in
// Latin letters its reading from them (LatinReading), for any other the dictionary's; failing
// both, ask is given the card (without ask it is left out). Readings from Latin letters are given
// to ask as well, to be checked. A name is taken in code page 932's forms (FoldName). A card past
// one of the reader's limits is left out whole.
CardImport ImportCards(QByteArrayView vcf, const PhoneBook* existing, ReadingDictionary* dictionary,
                       const Progress& progress = {}, const ReadingsAsker& ask = {});

// The properties of a card that the import reads.
const QStringList& ImportedProperties();
// As ImportCards, for cards already read with (at least) ImportedProperties(): no existing book,
// nobody asked.
CardImport ImportReadCards(std::vector<VCard::Card>& cards, ReadingDictionary* dictionary);
// Adds the entries in reading order, the same book as inserting them one at a time; the capacity
// grows to the larger of 100 and the count where it is too small. False, with the book unchanged,
// when it would hold more than mostEntries.
bool AddEntries(PhoneBook& book, const std::vector<CardEntry>& entries);

// Written on every card of the export: only such cards import with an empty number, and their
// numbers are taken as the book wrote them.
inline constexpr char16_t pelvcardProductId[] = u"-//PELNOVA210//PELVCARD 2.10//JA";

// The book as cards, one per person where the book shows it is one.
struct CardExport {
    QByteArray cards;
    int cardCount = 0;
    // Each card made of several entries: its name and the entries' names.
    std::vector<std::pair<QString, QStringList>> merged;
};

// One card per entry, but for neighbouring entries of one person, which become one card with a
// typed number each: entries of the same reading whose names differ only by distinct labels of
// the import's (（携帯）, （自宅）, （勤務先）, （FAX）, （内線…）), or the entries one card of the
// sync gave (linked: the entries of each such card). Importing the cards gives the same book.
// The dictionary, where there is one, finds where the reading of a name with a space splits
// into family and given name.
CardExport ExportBook(const PhoneBook& book, VCard::Version version, ReadingDictionary* dictionary,
                      const std::vector<std::vector<CardEntry>>& linked = {}, const Progress& progress = {});
inline QByteArray ExportCards(const PhoneBook& book, VCard::Version version, ReadingDictionary* dictionary,
                              const Progress& progress = {}) {
    return ExportBook(book, version, dictionary, {}, progress).cards;
}

// What the import did, for the user: counts, then the notes, repeats summed up.
QString ImportReport(const CardImport& import, int bookCount);
// The notes alone, for an import that wrote nothing.
QString ImportNotes(const CardImport& import);
QString ExportReport(int count, const CardExport& cards, VCard::Version version);
QString TooManyMessage(int count);
