/*
 * Runs arbitrary bytes through the program's readers, writers and converters and returns an empty
 * string when the results agree, or a text describing the first disagreement. The yardstick is a
 * separate model of number reading, ICU's decoder, a plain XML reader, or a round trip in which
 * what was read is written and read again. Input that a reader refuses mostly counts as passed, so
 * the checks speak about what was accepted. ByName gives the caller the function for a name.
 * Several checks keep static books or files between runs, so calls must not overlap, and each run
 * has to refill them before it compares anything.
 */
#include "fuzz/Checks.h"

#include "book/EntryRules.h"
#include "book/PhoneBook.h"
#include "carddav/CardDav.h"
#include "cards/BookCards.h"
#include "cards/CardFiles.h"
#include "cards/Kana.h"
#include "converters/Conversions.h"
#include "cp932/Cp932.h"
#include "storage/BookFile.h"
#include "storage/Lines.h"
#include "storage/NumberText.h"
#include "storage/Settings.h"
#include "sync/SyncState.h"
#include "tests/support/IcuCp932.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <locale.h>
#include <optional>
#include <stdlib.h>
#include <vector>

namespace {

QString quoted(QStringView text) {
    QString shown;
    for (const QChar c : text.left(80)) {
        shown += c.isPrint() ? QString(c) : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
    }
    return u'"' + shown + (text.size() > 80 ? u"…\""_qs : u"\""_qs);
}

// ---- A plain model of the lenient number reading, written from its description rather than
// from the scanner: blanks out, then one of three patterns at the start, then rounding.

struct Modelled {
    double value = 0;
    bool decimal = false; // read through the decimal pattern, so its value can be compared exactly
};

// Removing blanks first means "1 2" reads as 12. Then "&H1F" gives 31, "&O17" gives 15 and "1.5D2"
// gives 150. A bare "&H" matches with no digits and gives 0; a text that starts with no number
// also gives 0, with decimal left false.
Modelled modelValue(QStringView text) {
    QString compact;
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\n') {
            compact += c;
        }
    }
    static const QRegularExpression hex(QStringLiteral("^&[Hh]([0-9A-Fa-f]*)"));
    static const QRegularExpression octal(QStringLiteral("^&[Oo]([0-7]*)"));
    static const QRegularExpression decimal(
        QStringLiteral("^([+-]?)([0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[EeDd]([+-]?[0-9]+))?"));
    for (const auto& [pattern, base] : {std::pair{&hex, 16}, std::pair{&octal, 8}}) {
        const QRegularExpressionMatch m = pattern->match(compact);
        if (m.hasMatch()) {
            // Leading zeros go first so that they do not count towards the 12 digits. Twelve
            // hexadecimal digits are 48 bits, which a long long and a double both hold exactly.
            QString digits = m.captured(1);
            while (digits.startsWith(u'0')) {
                digits.remove(0, 1);
            }
            // Past 12 digits the value is far outside every range that matters here.
            return {digits.size() > 12 ? 1e300
                                       : double(digits.isEmpty() ? 0 : digits.toLongLong(nullptr, base)),
                    false};
        }
    }
    const QRegularExpressionMatch m = decimal.match(compact);
    if (!m.hasMatch()) {
        return {};
    }
    // The number is put together again for strtod: a plus sign is dropped, and whichever of E, e,
    // D or d introduced the exponent becomes e, since strtod does not take D.
    QByteArray number = (m.captured(1) == u"-" ? QByteArray("-") : QByteArray()) + m.captured(2).toLatin1();
    if (m.capturedLength(3) > 0) {
        number += 'e' + m.captured(3).toLatin1();
    }
    // The C locale keeps the point as decimal separator whatever locale the process runs in. It is
    // made once and kept.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return {strtod_l(number.constData(), nullptr, c), true};
}

// Rounded half to even, if it fits 16 bits.
std::optional<int16_t> modelInt16(double v) {
    // Refusing far values and infinities first keeps the arithmetic below exact and the final cast
    // defined. The bounds are wider than 16 bits, so the real limit is applied after rounding.
    if (!std::isfinite(v) || v < -40000 || v > 40000) {
        return std::nullopt;
    }
    double r = std::floor(v);
    const double rest = v - r; // exact at these magnitudes
    // 2.5 has floor 2, which is even, and stays 2; 3.5 goes up to 4. Negative values work the same
    // way: -2.5 has floor -3, which is odd, and goes up to -2.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(r, 2.0) != 0)) {
        r += 1;
    }
    // Tested after rounding because rounding can cross the limit: 32767.5 becomes 32768 and is
    // refused, while -32768.5 becomes -32768 and fits.
    if (r < -32768 || r > 32767) {
        return std::nullopt;
    }
    return int16_t(r);
}

QString shown(std::optional<int16_t> v) {
    return v ? QString::number(*v) : u"nothing"_qs;
}

// Strtod keeps values below the smallest normal double; the program may round them to zero.
bool sameValue(double a, double b) {
    return a == b || (std::fabs(a) < 1e-300 && std::fabs(b) < 1e-300);
}

// Compares the 16-bit reading and the lenient reading with the model, then sends an accepted
// number through its written forms and back. The first mismatch ends the check.
QString checkNumberText(QStringView text) {
    const std::optional<int16_t> read = NumberText::ReadInt16(text);
    const Modelled model = modelValue(text);
    const std::optional<int16_t> expected = modelInt16(model.value);
    if (read != expected) {
        return QStringLiteral("ReadInt16(%1) gives %2, the model %3")
            .arg(quoted(text), shown(read), shown(expected));
    }
    const double lenient = NumberText::LenientValue(text);
    // Hexadecimal and octal values are left out here, because the model gives a flat 1e300 past 12
    // digits. They are still compared through ReadInt16 above.
    if (model.decimal && !sameValue(lenient, model.value)) {
        return QStringLiteral("LenientValue(%1) = %2, the model %3")
            .arg(quoted(text))
            .arg(lenient, 0, 'g', 17)
            .arg(model.value, 0, 'g', 17);
    }
    // The first character that belongs to no number ends it.
    const double extended = NumberText::LenientValue(text.toString() + u"#1"_qs);
    if (!sameValue(extended, lenient)) {
        return QStringLiteral("LenientValue changes when %1 is followed by \"#1\"").arg(quoted(text));
    }
    if (read) {
        const QString file = NumberText::FileForm(int(*read));
        if (NumberText::ReadInt16(file) != read || NumberText::ReadWholeNumber(file) != double(*read) ||
            NumberText::ReadInt16(NumberText::SignedForm(*read)) != read) {
            return QStringLiteral("%1 does not read back as %2").arg(quoted(file)).arg(*read);
        }
    }
    // ReadWholeNumber may refuse a text without that being a mismatch; only a value it does give
    // is compared. Blanks at the ends are trimmed before the comparison.
    if (const std::optional<double> whole = NumberText::ReadWholeNumber(text)) {
        const QStringView trimmed = text.trimmed();
        if (!std::isfinite(*whole) || !sameValue(*whole, NumberText::LenientValue(trimmed)) ||
            (modelValue(trimmed).decimal && !sameValue(*whole, modelValue(trimmed).value))) {
            return QStringLiteral("ReadWholeNumber(%1) = %2 disagrees with the lenient reading")
                .arg(quoted(text))
                .arg(*whole, 0, 'g', 17);
        }
    }
    return {};
}

QString checkFloatForm(float f) {
    if (!std::isfinite(f)) {
        return {};
    }
    const QString form = NumberText::FileForm(f);
    // The written form is a space or a minus sign, at least one more character, and a closing
    // space, as in " 5 ".
    if (form.size() < 3 || (form[0] != u' ' && form[0] != u'-') || !form.endsWith(u' ')) {
        return QStringLiteral("FileForm(%1) is %2").arg(double(f), 0, 'g', 9).arg(quoted(form));
    }
    const std::optional<double> back = NumberText::ReadWholeNumber(form);
    const double v = f;
    // Whole numbers below ten million have at most seven digits, so they must come back exactly.
    // Others may be off by half a unit in the seventh digit: for a value near 1 that is 0.0000005,
    // hence the relative 5e-7. The added 1e-45 leaves room for the tiniest floats, where a
    // relative margin shrinks to almost nothing.
    const bool exact = v == std::floor(v) && std::fabs(v) < 1e7;
    // Seven significant digits, as a single-precision value is written.
    if (!back || (exact ? *back != v : std::fabs(*back - v) > 5e-7 * std::fabs(v) + 1e-45)) {
        return QStringLiteral("FileForm(%1) = %2 reads back as %3")
            .arg(v, 0, 'g', 9)
            .arg(quoted(form))
            .arg(back ? QString::number(*back, 'g', 17) : u"nothing"_qs);
    }
    return {};
}

// ---- Books

QString compareBooks(const PhoneBook& a, const PhoneBook& b) {
    // Equal counts are settled first, so the loop below asks both books only for slots they have.
    // Slots are numbered from 1.
    if (a.Capacity() != b.Capacity() || a.Count() != b.Count()) {
        return QStringLiteral("capacity %1 and count %2 came back as %3 and %4")
            .arg(a.Capacity())
            .arg(a.Count())
            .arg(b.Capacity())
            .arg(b.Count());
    }
    for (int i = 1; i <= a.Count(); ++i) {
        const std::array<std::pair<const QString*, const QString*>, 3> fields{
            std::pair{&a.Names(i), &b.Names(i)},
            {&a.Readings(i), &b.Readings(i)},
            {&a.Numbers(i), &b.Numbers(i)}};
        for (const auto& [x, y] : fields) {
            if (*x != *y) {
                return QStringLiteral("entry %1: %2 came back as %3").arg(i).arg(quoted(*x), quoted(*y));
            }
        }
    }
    return {};
}

// The fields of the entry groups after the first three lines; nothing when a group is cut.
std::optional<std::vector<QByteArrayView>> entryFields(ByteLines& lines) {
    std::vector<QByteArrayView> fields;
    while (!lines.AtEnd()) {
        // The end of the lines is accepted only between groups: six lines give six fields, while
        // seven give nothing because the third group is cut. The fields are views, so the bytes
        // behind them must outlive the result.
        for (int k = 0; k < 3; ++k) {
            QByteArrayView field;
            if (!lines.Next(field)) {
                return std::nullopt;
            }
            fields.push_back(field);
        }
    }
    return fields;
}

// In the order of the lines in a group, so that a field's index modulo 3 picks its limit.
constexpr std::array<qsizetype, 3> fieldLimits{longestName, longestReading, longestNumber};

} // namespace

namespace Checks {

QString Book(QByteArrayView bytes) {
    // Kept between runs: each book makes its own collator otherwise.
    static PhoneBook loaded;
    static PhoneBook reloaded;
    if (ReadBook(bytes, loaded).outcome != LoadOutcome::Loaded) {
        return {};
    }
    const QByteArray saved = BookBytes(loaded);
    const LoadResult again = ReadBook(saved, reloaded);
    // The saved bytes must load without the welcome, which Conversion below requires of a
    // converted book.
    if (again.outcome != LoadOutcome::Loaded || again.welcome) {
        return u"the saved book does not load as the program's own"_qs;
    }
    if (QString difference = compareBooks(loaded, reloaded); !difference.isEmpty()) {
        return u"saved and loaded again: "_qs + difference;
    }
    // compareBooks sees only capacity, count and fields; comparing the bytes also catches anything
    // else that shifts from one save to the next.
    if (BookBytes(reloaded) != saved) {
        return u"a second save gives other bytes"_qs;
    }
    return {};
}

QString Settings(QByteArrayView bytes) {
    static WindowPlaces read;
    static WindowPlaces reread;
    const std::optional<bool> dial = ReadSettings(bytes, read);
    if (!dial) {
        return {};
    }
    // Twips is run on whatever position texts the input brought. Its results are dropped, since
    // here it only has to get through them.
    for (int slot = 0; slot < WindowPlaces::slotCount; ++slot) {
        (void)read.top[size_t(slot)].Twips();
        (void)read.left[size_t(slot)].Twips();
    }
    // Both sides are optionals, so settings that fail to read back count as a mismatch just like a
    // changed dial mode.
    const std::optional<bool> again = ReadSettings(SettingsBytes(read, *dial), reread);
    if (again != dial) {
        return u"the dial mode does not come back"_qs;
    }
    for (int slot = 0; slot < WindowPlaces::slotCount; ++slot) {
        for (const auto& [a, b] : {std::pair{&read.top[size_t(slot)], &reread.top[size_t(slot)]},
                                   std::pair{&read.left[size_t(slot)], &reread.left[size_t(slot)]}}) {
            // A position read from settings has to come back with the same text and without a
            // number set.
            if (a->text != b->text || b->number) {
                return QStringLiteral("slot %1: %2 came back as %3")
                    .arg(slot)
                    .arg(quoted(a->text), quoted(b->text));
            }
        }
    }
    return {};
}

// Uses the same bytes three ways: decoded as text, the first two as a 16-bit number and the first
// four as a float. That way short inputs also reach the writing side directly, without having to
// spell a number.
QString Numbers(QByteArrayView bytes) {
    if (QString problem = checkNumberText(Cp932::Decode(bytes)); !problem.isEmpty()) {
        return problem;
    }
    if (bytes.size() >= 2) {
        int16_t n;
        // Copied with memcpy because the bytes need not be aligned for the type.
        std::memcpy(&n, bytes.data(), sizeof n);
        const QString file = NumberText::FileForm(int(n));
        if (NumberText::ReadInt16(file) != n) {
            return QStringLiteral("%1 does not read back as %2").arg(quoted(file)).arg(n);
        }
    }
    if (bytes.size() >= 4) {
        float f;
        std::memcpy(&f, bytes.data(), sizeof f);
        return checkFloatForm(f);
    }
    return {};
}

// The function shares its name with the namespace. A name before :: is looked up among namespaces
// and types only, so Cp932::Decode still means the decoder.
QString Cp932(QByteArrayView bytes) {
    const QString table = Cp932::Decode(bytes);
    const QString icu = IcuCp932::Decode(bytes);
    if (table != icu) {
        // Finds the first character that differs; when one text is the start of the other, this is
        // the length of the shorter. The report then shows up to four characters from there on
        // both sides.
        qsizetype at = 0;
        while (at < table.size() && at < icu.size() && table[at] == icu[at]) {
            ++at;
        }
        return QStringLiteral("the decoders part at character %1: %2 against ICU's %3")
            .arg(at)
            .arg(quoted(QStringView(table).mid(at, 4)), quoted(QStringView(icu).mid(at, 4)));
    }
    // What was read is written and read again unchanged: a book survives its saves.
    if (Cp932::Decode(Cp932::Encode(table)) != table) {
        return QStringLiteral("%1 changes when written and read again").arg(quoted(table));
    }
    // A text with U+FFFD is excused from being encodable, but not from the round trip above.
    if (!table.contains(QChar(QChar::ReplacementCharacter)) && !Cp932::CanEncode(table)) {
        return QStringLiteral("%1 was read but cannot be written").arg(quoted(table));
    }
    return {};
}

QString Conversion(QByteArrayView bytes) {
    const std::optional<QByteArray> to200 = ConvertTo200(bytes);
    // A Ctrl+Z that ends an old file is its end, not a line.
    const QByteArrayView old = bytes.endsWith('\x1a') ? bytes.chopped(1) : bytes;
    // Builds the expected output independently: "START", then the input's lines in order, each
    // closed with CR LF.
    ByteLines inputLines(old);
    QByteArrayView line;
    QByteArray expected200 = "START\r\n";
    while (inputLines.Next(line)) {
        expected200 += line.toByteArray() + "\r\n";
    }
    // An empty optional is unequal to any bytes, so this also demands that ConvertTo200 accepts
    // every input.
    if (to200 != expected200) {
        return u"the 2.00 conversion does not copy the lines behind \"START\""_qs;
    }

    const std::optional<QByteArray> out = ConvertTo210(bytes);
    if (!out) {
        return {};
    }
    ByteLines in(bytes);
    ByteLines written(*out);
    QByteArrayView oldHeader, capacity, count, header, capacityOut, countOut;
    if (!in.Next(oldHeader) || !in.Next(capacity) || !in.Next(count)) {
        return u"an input without its first three lines was converted"_qs;
    }
    // Only the header line is replaced; capacity and count must be carried over byte for byte,
    // even when they are not valid numbers.
    if (!written.Next(header) || header != "START" || !written.Next(capacityOut) || capacityOut != capacity ||
        !written.Next(countOut) || countOut != count) {
        return u"the first three lines are not \"START\", the capacity and the count"_qs;
    }
    const std::optional<std::vector<QByteArrayView>> fields = entryFields(in);
    const std::optional<std::vector<QByteArrayView>> cut = entryFields(written);
    // Equal sizes are needed before the loop below, which uses one index for both lists.
    if (!fields || !cut || fields->size() != cut->size() || !out->endsWith("\r\n")) {
        return u"the entries of the output do not match those of the input"_qs;
    }
    std::vector<QString> texts;
    for (size_t i = 0; i < cut->size(); ++i) {
        const qsizetype limit = fieldLimits[i % 3];
        texts.push_back(Cp932::Decode((*cut)[i]));
        if (texts.back().size() > limit) {
            return QStringLiteral("entry line %1 has %2 characters, more than %3")
                .arg(i + 1)
                .arg(texts.back().size())
                .arg(limit);
        }
        // Lengths are counted in decoded characters rather than bytes, so a cut must not fall
        // inside a two-byte character.
        if (texts.back() != Cp932::Decode((*fields)[i]).left(limit)) {
            return QStringLiteral("entry line %1 is %2, not the start of %3")
                .arg(i + 1)
                .arg(quoted(texts.back()), quoted(Cp932::Decode((*fields)[i])));
        }
    }

    // The main program must greet such a book exactly when its numbers make a book of it.
    const std::optional<int16_t> capacityValue = NumberText::ReadInt16(Cp932::Decode(capacity));
    const std::optional<int16_t> countValue = NumberText::ReadInt16(Cp932::Decode(count));
    // A count of 2 needs at least six entry lines and a capacity of 2 or more; surplus entries are
    // allowed. The count has no lower bound here, so a count of zero or below is expected to load
    // too.
    const bool valid = capacityValue && countValue && *capacityValue >= 1 && *countValue <= *capacityValue &&
                       qsizetype(*countValue) * 3 <= qsizetype(cut->size());
    static PhoneBook book;
    const LoadResult loaded = ReadBook(*out, book);
    // Works in both directions: valid numbers must load with the welcome, and invalid ones must
    // not load.
    if (valid != (loaded.outcome == LoadOutcome::Loaded) || (valid && !loaded.welcome)) {
        return QStringLiteral("the converted book (capacity %1, count %2, %3 entries) %4")
            .arg(shown(capacityValue), shown(countValue))
            .arg(cut->size() / 3)
            .arg(valid ? u"does not load with the welcome"_qs : u"loads"_qs);
    }
    // Testing valid in the condition keeps the loop away from the static book when this input was
    // not meant to load. Slot 1 stands for texts 0 to 2 and slot 2 for texts 3 to 5.
    for (int i = 1; valid && i <= book.Count(); ++i) {
        const size_t at = size_t(i - 1) * 3;
        if (book.Names(i) != texts[at] || book.Readings(i) != texts[at + 1] ||
            book.Numbers(i) != texts[at + 2]) {
            return QStringLiteral("entry %1 loads otherwise than it was converted").arg(i);
        }
    }
    return {};
}

// Every entry that cards give is one the book's fields accept; every card gives an entry or a
// note; the entries written as cards of either version read back as the same entries.
static QString entryProblem(const CardEntry& e) {
    // Code units below U+0020 include tabs and line breaks; a line break would split a name over
    // two lines of the book's file.
    const auto control = [](QStringView t) {
        return std::any_of(t.begin(), t.end(), [](QChar c) { return c.unicode() < 0x20; });
    };
    if (e.name.isEmpty() || e.name.size() > 64 || control(e.name) ||
        Cp932::Decode(Cp932::Encode(e.name)) != e.name) {
        return QStringLiteral("the name %1 does not fit the book").arg(quoted(e.name));
    }
    if (!ReadingIsValid(e.reading) || e.reading.size() > 64) {
        return QStringLiteral("the reading %1 does not fit the book").arg(quoted(e.reading));
    }
    // Between 1 and 32 characters, plain ASCII digits and hyphens only; full-width digits do not
    // pass.
    if (e.number.isEmpty() || e.number.size() > 32 ||
        std::any_of(e.number.begin(), e.number.end(),
                    [](QChar c) { return c != u'-' && (c < u'0' || c > u'9'); })) {
        return QStringLiteral("the number %1 does not fit the book").arg(quoted(e.number));
    }
    return {};
}

// The whole import as the command line runs it, from a file in a temporary folder, into a new
// book and into an existing one: the book written holds what the cards give, a failed import
// writes nothing, and the book imported into never changes.
static QString wholeImportProblem(QByteArrayView bytes, const CardImport& alone,
                                  ReadingDictionary* dictionary) {
    // One folder serves all runs and is removed when the program ends. The two input files are
    // rewritten on each run.
    static const QTemporaryDir dir;
    // Built once: capacity 100 with two entries. Its bytes serve both as the file imported into
    // and as the reference for whether that file changed.
    static const QByteArray existing = [] {
        PhoneBook book;
        book.SetWhole(100, 0);
        book.InsertOrdered(u"山田 太郎"_qs, u"やまだたろう"_qs, u"03-1234-5678"_qs);
        book.InsertOrdered(u"佐藤 花子"_qs, u"さとうはなこ"_qs, u"080-1111-2222"_qs);
        return BookBytes(book);
    }();
    const QString vcf = dir.filePath(u"in.vcf"_qs);
    const QString into = dir.filePath(u"into.dat"_qs);
    const QString out = dir.filePath(u"out.dat"_qs);
    QFile in(vcf);
    QFile book(into);
    if (!in.open(QIODevice::WriteOnly) || in.write(bytes.data(), bytes.size()) != bytes.size() ||
        !book.open(QIODevice::WriteOnly) || book.write(existing) != existing.size()) {
        return u"the temporary files cannot be written"_qs;
    }
    // Closing flushes the buffers, so ImportFile finds both files complete on disk.
    in.close();
    book.close();
    for (const bool adding : {false, true}) {
        // A result left by an earlier round would make a failed import look as if it had written a
        // book.
        QFile::remove(out);
        PhoneBook expected;
        CardImport import = alone;
        // For the second round the expected entries are worked out against the same book that
        // ImportFile is given, instead of reusing those made without one.
        if (adding) {
            ReadBook(existing, expected);
            import = ImportCards(bytes, &expected, dictionary);
        }
        // AddEntries also fills expected, which the comparisons below rely on. It is skipped when
        // more entries were counted than kept, since the list is then incomplete and the import
        // has to fail.
        const bool fits =
            import.entryCount <= int(import.entries.size()) && AddEntries(expected, import.entries);
        const CardFileResult result = ImportFile(vcf, adding ? into : QString(), out, dictionary);
        QFile written(into);
        // Looked at before the outcome is judged, so it covers failed imports as well as
        // successful ones.
        if (!written.open(QIODevice::ReadOnly) || written.readAll() != existing) {
            return u"the book imported into changed"_qs;
        }
        const QString where = adding ? u"into a book"_qs : u"into a new book"_qs;
        // An import that adds nothing writes nothing.
        if (result.ok != (import.cards > 0 && fits && !import.entries.empty())) {
            return QStringLiteral("the import %1 %2: %3")
                .arg(where, result.ok ? u"succeeded"_qs : u"failed"_qs, quoted(result.report));
        }
        PhoneBook loaded;
        QFile made(out);
        if (!result.ok) {
            if (made.exists()) {
                return QStringLiteral("the failed import %1 wrote a book").arg(where);
            }
            continue;
        }
        if (!made.open(QIODevice::ReadOnly) ||
            ReadBook(made.readAll(), loaded).outcome != LoadOutcome::Loaded ||
            loaded.Count() != expected.Count() || loaded.Capacity() != expected.Capacity()) {
            return QStringLiteral("the book written %1 does not load as the entries make it").arg(where);
        }
        for (int i = 1; i <= loaded.Count(); ++i) {
            if (loaded.Names(i) != expected.Names(i) || loaded.Readings(i) != expected.Readings(i) ||
                loaded.Numbers(i) != expected.Numbers(i)) {
                return QStringLiteral("entry %1 of the book written %2 is not the card's").arg(i).arg(where);
            }
        }
    }
    return {};
}

// Checks the notes and entries of one import, then the import through files, and last writes the
// entries as cards and reads them back.
QString VCards(QByteArrayView bytes) {
    static const std::unique_ptr<ReadingDictionary> dictionary = OpenReadingDictionary();
    const CardImport import = ImportCards(bytes, nullptr, dictionary.get());
    // Cards are numbered from 1, so index 0 stays unused and the vector has one element more than
    // there are cards.
    std::vector<bool> accounted(size_t(import.cards) + 1, false);
    for (const CardNote& n : import.notes) {
        if (n.card < 1 || n.card > import.cards) {
            return QStringLiteral("a note names card %1 of %2").arg(n.card).arg(import.cards);
        }
        // A Guessed note alone does not account for a card: that card must still yield an entry.
        accounted[size_t(n.card)] = accounted[size_t(n.card)] || n.kind != CardNote::Guessed;
    }
    for (const CardEntry& e : import.entries) {
        if (const QString problem = entryProblem(e); !problem.isEmpty()) {
            return problem;
        }
    }
    // Past the first few notes of a reason the rest are only counted.
    const size_t silent = size_t(std::count(accounted.begin() + 1, accounted.end(), false));
    // Cards without an accounting note must be covered by entries. With 10 cards of which 3 are
    // noted, 7 are silent and at least 7 entries are needed. The test is skipped when repeats were
    // reported.
    if (import.repeats.empty() && silent > import.entries.size()) {
        return QStringLiteral("%1 cards gave neither an entry nor a note")
            .arg(silent - import.entries.size());
    }
    if (const QString problem = wholeImportProblem(bytes, import, dictionary.get()); !problem.isEmpty()) {
        return problem;
    }
    // Larger imports end here, before the round trip; 1000 is also the highest capacity the
    // maxhenkou dialog offers.
    if (import.entryCount > 1000) {
        return {};
    }
    static PhoneBook book;
    // Clears what the last run left in the static book. It starts with no slots, so AddEntries has
    // to make the room.
    book.SetWhole(0, 0);
    if (!AddEntries(book, import.entries) || book.Count() != qsizetype(import.entries.size())) {
        return u"the entries do not go into a book"_qs;
    }
    for (const VCard::Version version : {VCard::Version::V30, VCard::Version::V21}) {
        const CardImport again =
            ImportCards(ExportCards(book, version, dictionary.get()), nullptr, dictionary.get());
        // No notes of any kind may appear, so even a guess made while reading the program's own
        // cards counts as a failure.
        if (again.entries.size() != size_t(book.Count()) || !again.notes.empty()) {
            return QStringLiteral("%1 entries written as %2 cards read back as %3 entries with %4 notes")
                .arg(book.Count())
                .arg(version == VCard::Version::V30 ? u"3.0"_qs : u"2.1"_qs)
                .arg(again.entries.size())
                .arg(again.notes.size());
        }
        for (int i = 1; i <= book.Count(); ++i) {
            // The cards are expected in slot order: slot 1 comes back as entry 0.
            const CardEntry& e = again.entries[size_t(i - 1)];
            if (e.name != book.Names(i) || e.reading != book.Readings(i) || e.number != book.Numbers(i)) {
                return QStringLiteral("entry %1 (%2, %3, %4) reads back from %5 cards as (%6, %7, %8)")
                    .arg(i)
                    .arg(quoted(book.Names(i)), quoted(book.Readings(i)), quoted(book.Numbers(i)),
                         version == VCard::Version::V30 ? u"3.0"_qs : u"2.1"_qs)
                    .arg(quoted(e.name), quoted(e.reading), quoted(e.number));
            }
        }
    }
    return {};
}

// Tests one direction only: an answer that SummarizeMultiStatus takes must be well-formed and not
// too deep, while a refusal passes whatever the reason.
QString DavAnswers(QByteArrayView bytes) {
    const QByteArray xml = bytes.toByteArray();
    const MultiStatusSummary summary =
        SummarizeMultiStatus(xml, QUrl(u"https://dav.example.jp/taro/book/"_qs));
    // The same bytes through a plain reader: well-formed, and how deep.
    QXmlStreamReader reader(xml);
    int depth = 0;
    int deepest = 0;
    // A parse error also makes atEnd true, so malformed XML ends the loop and shows in hasError.
    // For a nested pair such as a holding b, depth goes 1, 2, 1, 0 and deepest stays 2.
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            deepest = std::max(deepest, ++depth);
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (summary.ok && reader.hasError()) {
        return QStringLiteral("taken although the XML is not well-formed (%1)").arg(reader.errorString());
    }
    if (summary.ok && deepest > CardDavSource::mostDepth) {
        return QStringLiteral("taken although nested %1 deep").arg(deepest);
    }
    return {};
}

QString StateFiles(QByteArrayView bytes) {
    const std::optional<StateFile> file = ReadStateFile(bytes.toByteArray());
    if (!file) {
        return {};
    }
    const QByteArray written = StateFileBytes(*file);
    const std::optional<StateFile> again = ReadStateFile(written);
    if (!again) {
        return u"a state that was read does not read back once written"_qs;
    }
    // The second writing is compared with the first, not with the input, which may hold the same
    // state in another layout.
    if (StateFileBytes(*again) != written) {
        return u"a state written, read and written again changes"_qs;
    }
    // The pending state is optional; when there is none, the null pointer takes its place and is
    // skipped.
    for (const SyncState* s : {&again->state, again->pending ? &*again->pending : nullptr}) {
        if (s && s->syncToken.size() > longestSyncToken) {
            return u"a token past its bound was read"_qs;
        }
    }
    return {};
}

// Names must match exactly. An unknown name gives a null pointer, which the caller has to test
// before calling.
Check ByName(QStringView name) {
    static const std::array<std::pair<QStringView, Check>, 8> checks{{{u"book", Book},
                                                                      {u"settings", Settings},
                                                                      {u"numbers", Numbers},
                                                                      {u"cp932", Cp932},
                                                                      {u"conversion", Conversion},
                                                                      {u"vcard", VCards},
                                                                      {u"dav", DavAnswers},
                                                                      {u"state", StateFiles}}};
    for (const auto& [n, check] : checks) {
        if (n == name) {
            return check;
        }
    }
    return nullptr;
}

} // namespace Checks
