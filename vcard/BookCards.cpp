/*
 * Turns vCard files into phone book entries, turns a phone book back into vCards, and words the
 * reports on both. On import, each card the reader yields goes through Importer::Take, and its
 * entries and notes gather in one CardImport; the book passed in serves only to spot duplicates.
 * AddEntries is the separate step that changes a book, and it takes the whole list or nothing.
 * Export goes the other way, splitting name and reading into family and given parts with the
 * dictionary's help. The dictionary, the existing book and the progress callback are all optional.
 */
#include "vcard/BookCards.h"

#include "book/EntryRules.h"
#include "cp932/Cp932.h"
#include "vcard/Kana.h"
#include "vcard/PhoneNumber.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <optional>

namespace {

// Both long loops report after this many cards or entries and once more at the end: 250 cards give
// calls at 100, at 200 and when finished.
constexpr int progressStep = 100;

// Two entries are the same when all three fields match. The separator U+001F keeps the fields
// apart, so that "ab" + "c" and "a" + "bc" give different keys; Take refuses names with control
// characters, so an imported name cannot hold it.
QString Key(const QString& name, const QString& reading, const QString& number) {
    return name + QChar(0x1F) + reading + QChar(0x1F) + number;
}

// Family and given name, split at the first space (plain or ideographic).
std::pair<QString, QString> SplitName(const QString& name) {
    const auto space =
        std::find_if(name.begin(), name.end(), [](QChar c) { return c == u' ' || c == u'\u3000'; });
    // A name without a space counts as a family name. The empty given name tells SplitReading that
    // there is nothing to split.
    if (space == name.end()) {
        return {name, QString()};
    }
    // Only the first space separates; trimming drops further ones next to it, so "山田  太郎" with two
    // spaces still gives "山田" and "太郎". Later spaces stay inside the given name.
    const qsizetype at = space - name.begin();
    return {name.left(at), name.mid(at + 1).trimmed()};
}

// The dictionary's reading in the form the book uses, or nothing: without a dictionary, for a text
// it does not know, or when the converted reading does not pass ReadingIsValid. Callers may
// therefore pass a null dictionary.
std::optional<QString> Guess(ReadingDictionary* dictionary, QStringView text) {
    if (!dictionary) {
        return std::nullopt;
    }
    const std::optional<QString> reading = dictionary->Reading(text);
    if (!reading) {
        return std::nullopt;
    }
    QString r = Kana::BookReading(*reading);
    if (!ReadingIsValid(r)) {
        return std::nullopt;
    }
    return r;
}

// The reading split as the name is: where the dictionary's reading of the family name begins
// it, or that of the given name ends it. Otherwise all of it is the family name's.
std::pair<QString, QString> SplitReading(const QString& name, const QString& reading,
                                         ReadingDictionary* dictionary) {
    const auto [family, given] = SplitName(name);
    if (given.isEmpty() || reading.isEmpty()) {
        return {reading, QString()};
    }
    // The reading must be longer than the family's part, so that something is left for the given
    // name. For "山田 太郎" with "やまだたろう" and the dictionary's "やまだ", the first 3 characters go to the
    // family and "たろう" remains.
    if (const auto f = Guess(dictionary, family); f && reading.size() > f->size() && reading.startsWith(*f)) {
        return {*f, reading.mid(f->size())};
    }
    // Reached when the family name is read in another way than the dictionary has it. "かみやたろう"
    // with the dictionary's "たろう" for the given name leaves 6 - 3 = 3 characters, "かみや", for the
    // family.
    if (const auto g = Guess(dictionary, given); g && reading.size() > g->size() && reading.endsWith(*g)) {
        return {reading.left(reading.size() - g->size()), *g};
    }
    return {reading, QString()};
}

// Tabs and line breaks count as control characters too, so Take refuses a name that spans two
// lines.
bool HasControl(QStringView text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// The formatted name FN wins; N is used only when FN is missing or blank. An empty result makes
// Take skip the card as one without a name.
QString CardName(const VCard::Card& card) {
    if (const VCard::Property* fn = card.Find(u"FN")) {
        const QString name = VCard::Text(fn->value).trimmed();
        if (!name.isEmpty()) {
            return name;
        }
    }
    if (const VCard::Property* n = card.Find(u"N")) {
        // value() gives an empty string for a component that is not there, so a short N is fine.
        // Components after the second are ignored, and the space is put in only when both parts
        // have text.
        const QStringList parts = VCard::Components(n->value);
        const QString family = parts.value(0).trimmed();
        const QString given = parts.value(1).trimmed();
        return family.isEmpty() || given.isEmpty() ? family + given : family + u' ' + given;
    }
    return {};
}

// The reading the card carries, from whichever phonetic field it has, as it is written.
QString CardReading(const VCard::Card& card) {
    QString phonetic;
    for (const char16_t* name :
         {u"X-PHONETIC-LAST-NAME", u"X-PHONETIC-MIDDLE-NAME", u"X-PHONETIC-FIRST-NAME"}) {
        if (const VCard::Property* p = card.Find(QStringView(name))) {
            phonetic += VCard::Text(p->value);
        }
    }
    // The three fields are joined in the order last, middle, first, whatever their order in the
    // card. If together they hold nothing but spaces, the next source is tried.
    if (!phonetic.trimmed().isEmpty()) {
        return phonetic;
    }
    for (const VCard::Property& p : card.properties) {
        // A SOUND without the X-IRMC-N type is passed over. The components run together without a
        // separator, which is the form of a reading in the book.
        if (p.name == u"SOUND" && p.Types().contains(u"X-IRMC-N")) {
            return VCard::Components(p.value).join(QString());
        }
    }
    if (const VCard::Property* p = card.Find(u"SORT-STRING")) {
        return VCard::Text(p->value);
    }
    if (const VCard::Property* n = card.Find(u"N")) {
        // The parts of SORT-AS are joined as well: "やまだ,たろう" becomes "やまだたろう".
        const QString sortAs = n->ParamValue(u"SORT-AS");
        if (!sortAs.isEmpty()) {
            return sortAs.split(u',').join(QString());
        }
    }
    return {};
}

// The label for a number when a card has several. The order decides for a number with more than
// one type: CELL with WORK becomes 携帯. Without one of these types the result is empty and the
// entry keeps the plain name.
QString KindOf(const VCard::Property& tel) {
    const QStringList types = tel.Types();
    if (types.contains(u"CELL")) {
        return QStringLiteral("携帯");
    }
    if (types.contains(u"HOME")) {
        return QStringLiteral("自宅");
    }
    if (types.contains(u"WORK")) {
        return QStringLiteral("勤務先");
    }
    return {};
}

// The text without the actual length. Note counts by it, so that names of 25 and of 30 characters
// fall under one reason.
QString OverLimit(const QString& field, int limit) {
    return QStringLiteral("%1が%2文字を超えています").arg(field).arg(limit);
}

// The text for a single note: with limit 20 and length 25 it is the text of OverLimit followed by
// "（25文字）".
QString TooLong(const QString& field, int limit, qsizetype length) {
    return OverLimit(field, limit) + QStringLiteral("（%1文字）").arg(length);
}

// The properties that an entry is made from.
const QStringList entryProperties{u"FN"_qs,
                                  u"N"_qs,
                                  u"TEL"_qs,
                                  u"X-PHONETIC-LAST-NAME"_qs,
                                  u"X-PHONETIC-MIDDLE-NAME"_qs,
                                  u"X-PHONETIC-FIRST-NAME"_qs,
                                  u"SOUND"_qs,
                                  u"SORT-STRING"_qs};

// The state of one import. The caller raises result.cards before each Take, because Note stamps
// that number on its notes as the card's position in the file.
struct Importer {
    // May be null, and is not owned.
    ReadingDictionary* dictionary;
    CardImport result;
    // Keys of the entries in the existing book, filled in before the first card, and of the
    // entries taken since.
    QSet<QString> known;
    // Past mostEntries entries only their hashes are kept, to count duplicates.
    QSet<size_t> knownPast;
    // How often each pair of kind and general text has been noted; it decides between a note of
    // its own and a mere count.
    QHash<QString, int> reasons;

    // reason is the text in general where the text names a value.
    void Note(CardNote::Kind kind, const QString& name, const QString& text, const QString& reason = {}) {
        // For a skipped card the text itself serves as the reason if none is given. Duplicates and
        // guesses come without one, so each of these two kinds is counted as a single group.
        const QString general = reason.isEmpty() && kind == CardNote::Skipped ? text : reason;
        int& n = reasons[QString::number(kind) + u'|' + general];
        // The first listedNotes of a reason are listed one by one, and guesses up to mostEntries,
        // since the user is asked to check them. With a limit of 20, 25 nameless cards give 20
        // notes and one repeat whose count is 5.
        if (++n <= (kind == CardNote::Guessed ? mostEntries : listedNotes)) {
            result.notes.push_back({kind, result.cards, name, text});
            return;
        }
        for (CardRepeats& r : result.repeats) {
            if (r.kind == kind && r.reason == general) {
                ++r.more;
                return;
            }
        }
        result.repeats.push_back({kind, general, 1});
    }

    // False for an entry already in the book or taken from an earlier card.
    bool Add(const QString& name, const QString& reading, const QString& number) {
        QString k = Key(name, reading, number);
        if (known.contains(k)) {
            return false;
        }
        // The limit is on the entries of this import, not on those of the book. Past it the entry
        // itself is dropped, but entryCount goes on, so that it tells how many entries the file
        // would have given.
        if (result.entries.size() < size_t(mostEntries)) {
            known.insert(std::move(k));
            result.entries.push_back({name, reading, number});
        } else if (!Insert(knownPast, qHash(k))) {
            return false;
        }
        ++result.entryCount;
        return true;
    }

    // QSet::insert does not tell whether the value was new, so the size before and after does.
    static bool Insert(QSet<size_t>& set, size_t value) {
        const qsizetype before = set.size();
        set.insert(value);
        return set.size() > before;
    }

    // Notes why a card went past a limit of the reader. Where the text names the property, a
    // general reason goes with it, so that cards failing on different properties are still counted
    // together.
    void Overrun(const VCard::Card& card, const QString& name) {
        switch (card.overrun) {
        case VCard::Card::Overrun::None:
            return;
        case VCard::Card::Overrun::Lines:
            Note(CardNote::Skipped, name,
                 QStringLiteral("カードの行が%1行を超えています").arg(VCard::mostCardLines));
            return;
        case VCard::Card::Overrun::Params:
            Note(CardNote::Skipped, name,
                 QStringLiteral("「%1」のパラメーターが%2個を超えています")
                     .arg(card.overrunBy)
                     .arg(VCard::mostParams),
                 QStringLiteral("パラメーターが%1個を超える行があります").arg(VCard::mostParams));
            return;
        case VCard::Card::Overrun::Length:
            Note(CardNote::Skipped, name,
                 QStringLiteral("「%1」が%2バイトを超えています")
                     .arg(card.overrunBy)
                     .arg(VCard::longestProperty),
                 QStringLiteral("%1バイトを超える行があります").arg(VCard::longestProperty));
            return;
        }
    }

    // Makes the entries of one card, one for each usable number. Trouble with the limits, the name
    // or the reading skips the whole card; trouble with one number skips only that number.
    void Take(const VCard::Card& card) {
        const QString name = CardName(card);
        // Comes first: a card cut short by a limit is not taken even in part, and its name serves
        // only for the note.
        if (card.overrun != VCard::Card::Overrun::None) {
            Overrun(card, name);
            return;
        }
        if (name.isEmpty()) {
            Note(CardNote::Skipped, name, QStringLiteral("名前がありません"));
            return;
        }
        if (HasControl(name) || !Cp932::CanEncode(name)) {
            Note(CardNote::Skipped, name, QStringLiteral("名前にデーターファイルで使えない文字があります"));
            return;
        }
        if (name.size() > longestName) {
            Note(CardNote::Skipped, name, TooLong(QStringLiteral("名前"), longestName, name.size()),
                 OverLimit(QStringLiteral("名前"), longestName));
            return;
        }
        // The pointers lead into the card's own properties, which stay unchanged during this call.
        // They must not be kept beyond it, since the reader fills the same card again.
        std::vector<std::pair<const VCard::Property*, QString>> tels;
        for (const VCard::Property& p : card.properties) {
            if (p.name == u"TEL") {
                QString written = VCard::Text(p.value).trimmed();
                // A blank number is dropped without a note; a card with only blank ones is
                // reported as having no number.
                if (!written.isEmpty()) {
                    tels.emplace_back(&p, std::move(written));
                }
            }
        }
        if (tels.empty()) {
            Note(CardNote::Skipped, name, QStringLiteral("電話番号がありません"));
            return;
        }
        QString reading = Kana::BookReading(CardReading(card));
        bool guessed = false;
        // A valid reading from the card is used as it is. Otherwise the dictionary is asked for
        // the whole name, and its answer must still pass the length check below.
        if (!ReadingIsValid(reading)) {
            const std::optional<QString> g = Guess(dictionary, name);
            if (!g) {
                Note(CardNote::Skipped, name,
                     dictionary ? QStringLiteral("ふりがながなく、辞書でも読みが分かりません")
                                : QStringLiteral("ふりがながなく、読みを調べる辞書もありません"));
                return;
            }
            reading = *g;
            guessed = true;
        }
        if (reading.size() > longestReading) {
            Note(CardNote::Skipped, name, TooLong(QStringLiteral("ふりがな"), longestReading, reading.size()),
                 OverLimit(QStringLiteral("ふりがな"), longestReading));
            return;
        }
        bool taken = false;
        for (const auto& [tel, written] : tels) {
            const std::optional<QString> number = BookNumber(written);
            if (!number) {
                Note(CardNote::Skipped, name,
                     QStringLiteral("電話番号「%1」に使えない文字があります").arg(written),
                     QStringLiteral("電話番号に使えない文字があります"));
                continue;
            }
            if (number->size() > longestNumber) {
                Note(CardNote::Skipped, name,
                     TooLong(QStringLiteral("電話番号「%1」").arg(*number), longestNumber, number->size()),
                     OverLimit(QStringLiteral("電話番号"), longestNumber));
                continue;
            }
            // A label is added only when the card has several numbers that are not blank, unusable
            // ones included. 山田 with a mobile and a home number becomes 山田（携帯） and 山田（自宅）.
            const QString kind = tels.size() > 1 ? KindOf(*tel) : QString();
            const QString entryName = kind.isEmpty() ? name : name + u'（' + kind + u'）';
            // The label lengthens the name, by 4 characters for （携帯）, so a name that passed the
            // check above can fail here.
            if (entryName.size() > longestName) {
                const QString field = QStringLiteral("「%1」を付けた名前").arg(kind);
                Note(CardNote::Skipped, name, TooLong(field, longestName, entryName.size()),
                     OverLimit(field, longestName));
                continue;
            }
            if (!Add(entryName, reading, *number)) {
                Note(CardNote::Duplicate, entryName, *number);
                continue;
            }
            taken = true;
        }
        // One note for each card, however many numbers it has, and none if no entry came of it, as
        // when the same file is imported again.
        if (guessed && taken) {
            Note(CardNote::Guessed, name, reading);
        }
    }
};

} // namespace

CardImport ImportCards(QByteArrayView vcf, const PhoneBook* existing, ReadingDictionary* dictionary,
                       const Progress& progress) {
    Importer importer{dictionary, {}, {}, {}, {}};
    if (existing) {
        // The book counts its entries from 1.
        for (int i = 1; i <= existing->Count(); ++i) {
            importer.known.insert(Key(existing->Names(i), existing->Readings(i), existing->Numbers(i)));
        }
    }
    VCard::Reader reader(vcf, entryProperties);
    VCard::Card card;
    constexpr int whole = 1000;
    while (reader.Next(card)) {
        ++importer.result.cards;
        importer.Take(card);
        if (progress && importer.result.cards % progressStep == 0) {
            // Progress is in thousandths of the bytes read: at byte 50000 of 200000 it reports
            // 250. The lower bound of 1 keeps the divisor from being zero.
            progress(int(reader.Position() * whole / std::max<qsizetype>(vcf.size(), 1)), whole);
        }
    }
    if (progress) {
        progress(whole, whole);
    }
    // The result is a member of a local object, which return alone would copy; hence the move.
    return std::move(importer.result);
}

// The limit is checked before the book is touched, so a refused list leaves it as it was.
// Duplicates are not looked for here; ImportCards has sorted them out against the book it was
// given.
bool AddEntries(PhoneBook& book, const std::vector<CardEntry>& entries) {
    const int count = std::max<int>(book.Count(), 0);
    const qsizetype total = count + qsizetype(entries.size());
    if (total > mostEntries) {
        return false;
    }
    // A book without capacity is set up anew, a smaller one is enlarged. 90 entries and 30 more in
    // a book for 100 resize it to 120; 5 entries for a book without capacity give it room for 100.
    if (book.Capacity() < total || book.Capacity() < 1) {
        const int capacity = std::max<int>(100, int(total));
        if (book.Capacity() < 1) {
            book.SetWhole(int16_t(capacity), 0);
        } else {
            book.Resize(capacity);
        }
    }
    for (const CardEntry& e : entries) {
        book.InsertOrdered(e.name, e.reading, e.number);
    }
    return true;
}

// Writes one card for each entry. Entries that came from one card with several numbers are not
// joined again.
QByteArray ExportCards(const PhoneBook& book, VCard::Version version, ReadingDictionary* dictionary,
                       const Progress& progress) {
    VCard::Writer writer(version);
    const bool v21 = version == VCard::Version::V21;
    const int count = book.Count();
    for (int i = 1; i <= count; ++i) {
        const QString& name = book.Names(i);
        const auto [family, given] = SplitName(name);
        const auto [readingFamily, readingGiven] = SplitReading(name, book.Readings(i), dictionary);
        writer.Begin();
        // N has five components; the last three are written empty.
        writer.Add(u"N", QStringList{family, given, QString(), QString(), QString()});
        writer.Add(u"FN", name);
        if (v21) {
            if (!readingFamily.isEmpty()) {
                // In version 2.1 the reading goes into SOUND as halfwidth katakana, with
                // components like those of N. CardReading finds it there again by the X-IRMC-N
                // type.
                writer.Add(u"SOUND;X-IRMC-N", QStringList{Kana::HalfwidthKatakana(readingFamily),
                                                          Kana::HalfwidthKatakana(readingGiven), QString(),
                                                          QString(), QString()});
            }
        } else {
            if (!readingFamily.isEmpty()) {
                writer.Add(u"X-PHONETIC-LAST-NAME", readingFamily);
            }
            if (!readingGiven.isEmpty()) {
                writer.Add(u"X-PHONETIC-FIRST-NAME", readingGiven);
            }
        }
        // An entry without a number still gets its card, but importing that card again skips it
        // for want of a number.
        if (!book.Numbers(i).isEmpty()) {
            writer.Add(u"TEL", book.Numbers(i));
        }
        writer.End();
        if (progress && i % progressStep == 0) {
            progress(i, count);
        }
    }
    if (progress) {
        progress(count, count);
    }
    return writer.Bytes();
}

QString ImportReport(const CardImport& import, int bookCount) {
    return QStringLiteral(
               "vCard %1枚から%2件の項目を取り込みました（データーファイルの項目は全部で%3件）。\n")
               .arg(import.cards)
               .arg(import.entries.size())
               .arg(bookCount) +
           ImportNotes(import);
}

// The sections come in this fixed order, and one without notes is left out.
QString ImportNotes(const CardImport& import) {
    QString text;
    const struct {
        CardNote::Kind kind;
        const char16_t* heading;
    } sections[] = {
        {CardNote::Skipped, u"取り込めなかったもの"},
        {CardNote::Duplicate, u"同じ項目が既にあるので追加しなかったもの"},
        {CardNote::Guessed, u"ふりがなを辞書で推測したもの（確かめて下さい）"},
    };
    for (const auto& section : sections) {
        QString lines;
        int n = 0;
        for (const CardNote& note : import.notes) {
            if (note.kind == section.kind) {
                // Name and text are filled in by one call, so a name that itself contains
                // something like "%3" is not taken for a place to fill.
                lines += QStringLiteral("  %1枚目「%2」: %3\n").arg(note.card).arg(note.name, note.text);
                ++n;
            }
        }
        for (const CardRepeats& r : import.repeats) {
            if (r.kind == section.kind) {
                lines += r.reason.isEmpty() ? QStringLiteral("  …ほか%1件\n").arg(r.more)
                                            : QStringLiteral("  …ほか%1件: %2\n").arg(r.more).arg(r.reason);
                // The heading counts the unlisted ones too: 20 lines and a repeat of 5 give 25.
                n += r.more;
            }
        }
        if (n > 0) {
            text += QStringLiteral("\n%1 %2件:\n").arg(QString::fromUtf16(section.heading)).arg(n) + lines;
        }
    }
    return text;
}

QString ExportReport(int count, VCard::Version version) {
    return QStringLiteral("%1件の項目を%2で書き出しました。\n")
        .arg(count)
        .arg(version == VCard::Version::V21 ? QStringLiteral("vCard 2.1（Shift_JIS）")
                                            : QStringLiteral("vCard 3.0（UTF-8）"));
}

// Names mostEntries, the limit at which AddEntries refuses.
QString TooManyMessage(int count) {
    return QStringLiteral("項目が%1件になり、%2件を超えるため、ファイルは作りませんでした。")
        .arg(count)
        .arg(mostEntries);
}
