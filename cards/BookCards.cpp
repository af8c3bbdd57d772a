#include "cards/BookCards.h"

#include "book/EntryRules.h"
#include "book/ReadingOrder.h"
#include "cards/Kana.h"
#include "cards/LatinReading.h"
#include "cards/NameFold.h"
#include "cards/PhoneNumber.h"
#include "cp932/Cp932.h"
#include "cp932/Repertoire.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <optional>

namespace {

constexpr int progressStep = 100;

// Family and given name, split at the first space (plain or ideographic).
std::pair<QString, QString> SplitName(const QString& name) {
    const auto space =
        std::find_if(name.begin(), name.end(), [](QChar c) { return c == u' ' || c == u'\u3000'; });
    if (space == name.end()) {
        return {name, QString()};
    }
    const qsizetype at = space - name.begin();
    return {name.left(at), name.mid(at + 1).trimmed()};
}

// Latin letters by their own rules, anything else through the dictionary.
std::optional<QString> Guess(ReadingDictionary* dictionary, QStringView text) {
    if (IsLatinName(text)) {
        return LatinReading(text);
    }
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
    if (const auto f = Guess(dictionary, family); f && reading.size() > f->size() && reading.startsWith(*f)) {
        return {*f, reading.mid(f->size())};
    }
    if (const auto g = Guess(dictionary, given); g && reading.size() > g->size() && reading.endsWith(*g)) {
        return {reading.left(reading.size() - g->size()), *g};
    }
    return {reading, QString()};
}

// Family, given and middle names: a Latin name in its own order, given name first.
QString ComponentsName(const VCard::Property* n) {
    if (!n) {
        return {};
    }
    const QStringList parts = VCard::Components(n->value);
    QStringList names{parts.value(0).trimmed(), parts.value(1).trimmed(), parts.value(2).trimmed()};
    if (IsLatinName(names.join(u' '))) {
        names = QStringList{names[1], names[2], names[0]};
    }
    names.removeAll(QString());
    return names.join(u' ');
}

QString WithoutSpaces(QStringView text) {
    QString out;
    for (const QChar c : text) {
        if (!c.isSpace()) {
            out += c;
        }
    }
    return out;
}

// FN, unless it is only N's given and family names, given name first: then N, in the order of
// the reading. A FN that differs from N in its spacing alone stays, as the book's own names with
// an ideographic space must, and so does a Latin name (John Smith). Without either, the company's
// name.
QString CardName(const VCard::Card& card) {
    const VCard::Property* fn = card.Find(u"FN");
    const QString shown = fn ? VCard::Text(fn->value).trimmed() : QString();
    if (IsLatinName(shown)) {
        return shown;
    }
    const VCard::Property* n = card.Find(u"N");
    const QString formal = ComponentsName(n);
    if (!shown.isEmpty()) {
        if (!formal.isEmpty() && shown != formal) {
            const QStringList parts = VCard::Components(n->value);
            const QString family = WithoutSpaces(parts.value(0));
            const QString given = WithoutSpaces(parts.value(1));
            const QString packed = WithoutSpaces(shown);
            if (!family.isEmpty() && !given.isEmpty() && packed == given + family &&
                packed != family + given) {
                return formal;
            }
        }
        return shown;
    }
    if (!formal.isEmpty()) {
        return formal;
    }
    if (const VCard::Property* org = card.Find(u"ORG")) {
        return VCard::Components(org->value).value(0).trimmed();
    }
    return {};
}

// The reading the card carries, from whichever phonetic field it has, as it is written; its
// parts apart, as romaji words must be read.
QString CardReading(const VCard::Card& card) {
    QStringList phonetic;
    for (const char16_t* name :
         {u"X-PHONETIC-LAST-NAME", u"X-PHONETIC-MIDDLE-NAME", u"X-PHONETIC-FIRST-NAME"}) {
        if (const VCard::Property* p = card.Find(QStringView(name))) {
            phonetic << VCard::Text(p->value);
        }
    }
    if (!phonetic.join(QString()).trimmed().isEmpty()) {
        return phonetic.join(u' ');
    }
    for (const VCard::Property& p : card.properties) {
        if (p.name == u"SOUND" && p.Types().contains(u"X-IRMC-N")) {
            return VCard::Components(p.value).join(u' ');
        }
    }
    if (const VCard::Property* p = card.Find(u"SORT-STRING")) {
        return VCard::Text(p->value);
    }
    if (const VCard::Property* n = card.Find(u"N")) {
        const QString sortAs = n->ParamValue(u"SORT-AS");
        if (!sortAs.isEmpty()) {
            return sortAs.split(u',').join(u' ');
        }
    }
    return {};
}

// A telex is no phone number.
bool IsVoice(const VCard::Property& tel) {
    return tel.name == u"TEL" && !tel.Types().contains(u"TLX") && !VCard::Text(tel.value).trimmed().isEmpty();
}

bool IsFax(const VCard::Property& tel) {
    return tel.Types().contains(u"FAX");
}

// The kinds of number that the import names in labels, by their vCard types, FAX first: a WORK
// FAX is a FAX.
const std::pair<const char16_t*, const char16_t*> kinds[] = {
    {u"FAX", u"FAX"}, {u"携帯", u"CELL"}, {u"自宅", u"HOME"}, {u"勤務先", u"WORK"}};

QString KindOf(const VCard::Property& tel) {
    const QStringList types = tel.Types();
    for (const auto& [kind, type] : kinds) {
        if (types.contains(QStringView(type))) {
            return QString::fromUtf16(kind);
        }
    }
    return {};
}

QString OverLimit(const QString& field, int limit) {
    return QStringLiteral("%1が%2文字を超えています").arg(field).arg(limit);
}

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
                                  u"SORT-STRING"_qs,
                                  u"ORG"_qs,
                                  u"PRODID"_qs};

// The character as the report shows it, with its code, which shows even where it does not.
QString ShownChar(QStringView text, qsizetype at) {
    const char32_t code = text.sliced(at, std::min<qsizetype>(2, text.size() - at)).toUcs4().value(0);
    const QString hex = QString::number(uint(code), 16).toUpper().rightJustified(4, u'0');
    return QChar::isPrint(code) ? QStringLiteral("「%1」（U+%2）").arg(QString::fromUcs4(&code, 1), hex)
                                : QStringLiteral("U+%1").arg(hex);
}

enum class Source { Card, Partly, Guessed, Latin, None };

struct Reading {
    QString text;
    Source source;
};

struct Importer {
    ReadingDictionary* dictionary;
    bool asking; // readings guessed from Latin letters wait to be checked
    CardImport result = {};
    QSet<QString> known = {};
    // Past mostEntries entries only their hashes are kept, to count duplicates.
    QSet<size_t> knownPast = {};
    QHash<QString, int> reasons = {};
    std::vector<UnreadCard> pending = {};
    // Of the card being taken.
    QString firstNumber = {};
    bool hasNumber = false;

    // reason is the text in general where the text names a value.
    void Note(CardNote::Kind kind, const QString& name, const QString& text, const QString& reason = {}) {
        const QString general = reason.isEmpty() && kind == CardNote::Skipped ? text : reason;
        if (kind == CardNote::Skipped && hasNumber) {
            ++result.lost;
        }
        int& n = reasons[QString::number(kind) + u'|' + general];
        const bool everyOne = kind == CardNote::Guessed || kind == CardNote::PartlyGuessed ||
                              kind == CardNote::FromLatin || kind == CardNote::Folded;
        if (++n <= (everyOne ? mostEntries : listedNotes)) {
            result.notes.push_back(
                {kind, result.cards, name, text, name.isEmpty() ? firstNumber : QString()});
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
        QString k = EntryKey({name, reading, number});
        if (known.contains(k)) {
            return false;
        }
        if (result.entries.size() < size_t(mostEntries)) {
            known.insert(std::move(k));
            result.entries.push_back({name, reading, number});
        } else if (!Insert(knownPast, qHash(k))) {
            return false;
        }
        ++result.entryCount;
        return true;
    }

    static bool Insert(QSet<size_t>& set, size_t value) {
        const qsizetype before = set.size();
        set.insert(value);
        return set.size() > before;
    }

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

    // What the book cannot hold of a card's normalised reading, read through the dictionary.
    std::optional<QString> FillReading(const QString& reading) {
        QString out;
        qsizetype i = 0;
        while (i < reading.size()) {
            if (IsReadingChar(reading[i])) {
                out += reading[i++];
                continue;
            }
            qsizetype end = i;
            while (end < reading.size() && !IsReadingChar(reading[end])) {
                ++end;
            }
            const std::optional<QString> part = Guess(dictionary, QStringView(reading).sliced(i, end - i));
            if (!part) {
                return std::nullopt;
            }
            out += *part;
            i = end;
        }
        return out;
    }

    // A reading from Latin letters is only a start; it is cut to what the book holds.
    static std::optional<QString> FromLatin(QStringView text) {
        std::optional<QString> reading = LatinReading(text);
        if (reading && reading->size() > longestReading) {
            reading->truncate(longestReading);
        }
        return reading;
    }

    // written is the name as the card gives it, before its letters are folded: the marks of
    // long vowels (Satō) tell the reading.
    Reading ReadingOf(const VCard::Card& card, const QString& name, const QString& written) {
        const QString own = CardReading(card);
        const QString kana = Kana::BookReading(own);
        if (ReadingIsValid(kana)) {
            return {kana, Source::Card};
        }
        if (std::optional<QString> latin = FromLatin(own)) {
            return {*latin, Source::Latin};
        }
        if (!kana.isEmpty()) {
            if (std::optional<QString> filled = FillReading(kana)) {
                return {*filled, Source::Partly};
            }
        }
        if (std::optional<QString> latin = FromLatin(written)) {
            return {*latin, Source::Latin};
        }
        if (std::optional<QString> g = Guess(dictionary, name)) {
            return {*g, Source::Guessed};
        }
        return {kana, Source::None};
    }

    // A name the book can hold: there, of characters the book file holds, and short enough.
    bool NameFits(const QString& written, const FoldedName& folded, const QString& name) {
        if (written.isEmpty()) {
            Note(CardNote::Skipped, written, QStringLiteral("名前がありません"));
            return false;
        }
        if (name.isEmpty() || FirstControlChar(name) >= 0) {
            // Nothing of the name is left that the book can hold, or it holds a control character.
            const qsizetype control = FirstControlChar(written);
            const qsizetype outside = folded.firstDropped;
            const qsizetype at = control < 0 ? outside : outside < 0 ? control : std::min(control, outside);
            Note(CardNote::Skipped, written,
                 QStringLiteral("名前の%1はデーターファイルで使えない文字です").arg(ShownChar(written, at)),
                 QStringLiteral("名前にデーターファイルで使えない文字があります"));
            return false;
        }
        if (name.size() > longestName) {
            Note(CardNote::Skipped, name, TooLong(QStringLiteral("名前"), longestName, name.size()),
                 OverLimit(QStringLiteral("名前"), longestName));
            return false;
        }
        return true;
    }

    // One number of a card into its entries: the kind in the name where the card has several
    // numbers (or it is a fax), the extension too.
    void TakeNumber(UnreadCard& unread, const QString& name, const VCard::Property& tel,
                    const QString& written, bool several, bool own) {
        std::optional<BookPhone> phone = BookNumber(written);
        // A card of ours holds the book's number as it was typed, before any extension.
        if (const QString typed = written.section(u';', 0, 0); phone && own && NumberIsValid(typed)) {
            phone->number = typed;
        }
        if (!phone) {
            Note(CardNote::Skipped, name,
                 QStringLiteral("電話番号「%1」に使えない文字があります").arg(written),
                 QStringLiteral("電話番号に使えない文字があります"));
            return;
        }
        if (!phone->words.isEmpty()) {
            Note(CardNote::Words, name,
                 QStringLiteral("電話番号「%1」の「%2」は番号に入れませんでした")
                     .arg(written, phone->words.join(u"」「")),
                 QStringLiteral("電話番号に添えた言葉は番号に入れませんでした"));
        }
        if (phone->number.size() > longestNumber) {
            Note(CardNote::Skipped, name,
                 TooLong(QStringLiteral("電話番号「%1」").arg(phone->number), longestNumber,
                         phone->number.size()),
                 OverLimit(QStringLiteral("電話番号"), longestNumber));
            return;
        }
        QStringList label;
        if (several || IsFax(tel)) {
            label << KindOf(tel);
        }
        if (!phone->extension.isEmpty()) {
            label << u"内線"_qs + phone->extension;
        }
        label.removeAll(QString());
        const QString kind = label.join(u' ');
        const QString entryName = kind.isEmpty() ? name : name + u'（' + kind + u'）';
        if (entryName.size() > longestName) {
            const QString field = QStringLiteral("「%1」を付けた名前").arg(kind);
            Note(CardNote::Skipped, name, TooLong(field, longestName, entryName.size()),
                 OverLimit(field, longestName));
            return;
        }
        // A card of ours takes the extension back into the name it came from: nothing to tell.
        if (!phone->extension.isEmpty() && !own) {
            unread.extensions << QStringLiteral("「%1」の内線%2は名前の（%3）に入れました")
                                     .arg(written, phone->extension, kind);
        }
        unread.entries.push_back({entryName, QString(), phone->number});
    }

    void Take(const VCard::Card& card) {
        const QString written = ToCp932Forms(CardName(card));
        const FoldedName folded = FoldName(written);
        const QString& name = folded.name.isEmpty() && folded.dropped.isEmpty() ? written : folded.name;
        firstNumber.clear();
        for (const VCard::Property& p : card.properties) {
            if (IsVoice(p)) {
                firstNumber = VCard::Text(p.value).trimmed();
                break;
            }
        }
        // A card past a limit may have had a number: counted as lost.
        hasNumber = !firstNumber.isEmpty() || card.overrun != VCard::Card::Overrun::None;
        if (card.overrun != VCard::Card::Overrun::None) {
            Overrun(card, name);
            return;
        }
        if (!NameFits(written, folded, name)) {
            return;
        }
        std::vector<std::pair<const VCard::Property*, QString>> tels;
        for (const VCard::Property& p : card.properties) {
            if (IsVoice(p)) {
                tels.emplace_back(&p, VCard::Text(p.value).trimmed());
            }
        }
        const VCard::Property* product = card.Find(u"PRODID");
        const bool own = product && VCard::Text(product->value).trimmed() == pelvcardProductId;
        const bool ownEmpty = tels.empty() && own;
        if (tels.empty() && !ownEmpty) {
            Note(CardNote::Skipped, name, QStringLiteral("電話番号がありません"));
            return;
        }
        Reading reading = ReadingOf(card, name, written);
        if (reading.text.size() > longestReading) {
            Note(CardNote::Skipped, name,
                 TooLong(QStringLiteral("ふりがな"), longestReading, reading.text.size()),
                 OverLimit(QStringLiteral("ふりがな"), longestReading));
            return;
        }
        UnreadCard unread{result.cards, name, reading.text, {}, {}};
        if (reading.source == Source::Latin) {
            unread.latin = true;
            unread.reading = reading.text;
        }
        if (name != written) {
            QStringList changes = folded.folded;
            if (!folded.dropped.isEmpty()) {
                changes << folded.dropped.join(QString()) + QStringLiteral("は除きました");
            }
            unread.renamed =
                QStringLiteral("「%1」を「%2」としました（%3）").arg(written, name, changes.join(u"、"));
        }
        if (ownEmpty) {
            unread.entries.push_back({name, QString(), QString()});
        }
        for (const auto& [tel, written] : tels) {
            TakeNumber(unread, name, *tel, written, tels.size() > 1, own);
        }
        if (unread.entries.empty()) {
            return;
        }
        // The window lists Latin guesses for checking beside the cards without a reading.
        if (reading.source == Source::None || (unread.latin && asking)) {
            pending.push_back(std::move(unread));
            return;
        }
        TakeEntries(unread, reading.text, reading.source);
    }

    // The entries of one card with their reading, and what the report says of them.
    void TakeEntries(const UnreadCard& card, const QString& reading, Source source) {
        const int at = result.cards;
        result.cards = card.card; // the notes name the card they come from
        bool taken = false;
        for (const CardEntry& e : card.entries) {
            if (!Add(e.name, reading, e.number)) {
                Note(CardNote::Duplicate, e.name, e.number);
                continue;
            }
            taken = true;
        }
        if (taken) {
            if (!card.renamed.isEmpty()) {
                Note(CardNote::Folded, card.name, card.renamed,
                     QStringLiteral("名前をデーターファイルで使える文字にしました"));
            }
            for (const QString& text : card.extensions) {
                Note(CardNote::Extension, card.name, text, QStringLiteral("内線を名前に入れました"));
            }
            switch (source) {
            case Source::Card:
                ++result.sources.card;
                break;
            case Source::Partly:
                ++result.sources.partly;
                Note(CardNote::PartlyGuessed, card.name, reading);
                break;
            case Source::Guessed:
                ++result.sources.guessed;
                Note(CardNote::Guessed, card.name, reading);
                break;
            case Source::Latin:
                ++result.sources.latin;
                Note(CardNote::FromLatin, card.name, reading);
                break;
            case Source::None:
                ++result.sources.typed;
                break;
            }
        }
        result.cards = at;
    }

    // The unread cards, with the readings the user gave, or left out.
    void TakePending(const ReadingsAsker& ask) {
        if (pending.empty()) {
            return;
        }
        if (ask && !ask(pending)) {
            result.cancelled = true;
            return;
        }
        const int at = result.cards;
        for (const UnreadCard& card : pending) {
            // Typed katakana and spaces as a card's reading would be.
            const QString typed = Kana::BookReading(card.reading);
            if (ask && ReadingIsValid(typed) && typed.size() <= longestReading) {
                TakeEntries(card, typed, card.latin && typed == card.guess ? Source::Latin : Source::None);
                continue;
            }
            result.cards = card.card;
            firstNumber = card.entries.front().number;
            hasNumber = true;
            Note(CardNote::Skipped, card.name,
                 ask ? QStringLiteral("ふりがなが入力されなかったので取り込みませんでした")
                 : dictionary ? QStringLiteral("ふりがながなく、辞書でも読みが分かりません")
                              : QStringLiteral("ふりがながなく、読みを調べる辞書もありません"));
        }
        result.cards = at;
    }
};

} // namespace

const QStringList& ImportedProperties() {
    return entryProperties;
}

CardImport ImportReadCards(std::vector<VCard::Card>& cards, ReadingDictionary* dictionary) {
    Importer importer{dictionary, false};
    for (VCard::Card& card : cards) {
        ++importer.result.cards;
        importer.Take(card);
    }
    importer.TakePending({});
    return std::move(importer.result);
}

CardImport ImportCards(QByteArrayView vcf, const PhoneBook* existing, ReadingDictionary* dictionary,
                       const Progress& progress, const ReadingsAsker& ask) {
    Importer importer{dictionary, bool(ask)};
    if (existing) {
        for (int i = 1; i <= existing->Count(); ++i) {
            importer.known.insert(EntryKey(EntryAt(*existing, i)));
        }
    }
    VCard::Reader reader(vcf, entryProperties);
    VCard::Card card;
    constexpr int whole = 1000;
    while (reader.Next(card)) {
        ++importer.result.cards;
        importer.Take(card);
        if (progress && importer.result.cards % progressStep == 0) {
            progress(int(reader.Position() * whole / std::max<qsizetype>(vcf.size(), 1)), whole);
        }
    }
    if (progress) {
        progress(whole, whole);
    }
    importer.TakePending(ask);
    return std::move(importer.result);
}

bool AddEntries(PhoneBook& book, const std::vector<CardEntry>& entries) {
    const int count = std::max<int>(book.Count(), 0);
    const qsizetype total = count + qsizetype(entries.size());
    if (total > mostEntries) {
        return false;
    }
    const ReadingOrder order;
    // Inserted one at a time, each from the end, the new entries come out in stable reading
    // order, each after the last old entry that it does not sort before: the last old entry
    // whose suffix minimum (the least reading from it to the end) it does not sort before.
    std::vector<const CardEntry*> sorted;
    sorted.reserve(entries.size());
    for (const CardEntry& e : entries) {
        sorted.push_back(&e);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [&order](const CardEntry* a, const CardEntry* b) {
        return order.Less(a->reading, b->reading);
    });
    std::vector<int> least(size_t(count) + 1, 0); // least[i]: the slot of the least reading in i..count
    for (int i = count; i >= 1; --i) {
        least[size_t(i)] = i == count || order.Less(book.Readings(i), book.Readings(least[size_t(i) + 1]))
                               ? i
                               : least[size_t(i) + 1];
    }
    std::vector<CardEntry> merged;
    merged.reserve(size_t(total));
    size_t next = 0;
    for (int i = 1; i <= count; ++i) {
        while (next < sorted.size() && order.Less(sorted[next]->reading, book.Readings(least[size_t(i)]))) {
            merged.push_back(*sorted[next++]);
        }
        merged.push_back(EntryAt(book, i));
    }
    while (next < sorted.size()) {
        merged.push_back(*sorted[next++]);
    }
    const int capacity =
        book.Capacity() < total || book.Capacity() < 1 ? std::max<int>(100, int(total)) : book.Capacity();
    book.SetWhole(int16_t(capacity), int16_t(total));
    for (size_t i = 0; i < merged.size(); ++i) {
        CardEntry& e = merged[i];
        book.SetEntry(int(i) + 1, std::move(e.name), std::move(e.reading), std::move(e.number));
    }
    return true;
}

namespace {

// What an entry's label says of its number, as the import wrote it: the kind and the extension.
struct TelLabel {
    QString type; // CELL, HOME, WORK, FAX; empty for a number of no kind
    QString extension;
    bool operator==(const TelLabel&) const = default;
};

std::optional<TelLabel> ParseLabel(QStringView label) {
    TelLabel parsed;
    for (const auto& [kind, type] : kinds) {
        if (label.startsWith(QStringView(kind))) {
            parsed.type = QString::fromUtf16(type);
            label = label.sliced(QStringView(kind).size());
            if (label.isEmpty()) {
                return parsed;
            }
            if (!label.startsWith(u' ')) {
                return std::nullopt;
            }
            label = label.sliced(1);
            break;
        }
    }
    if (!label.startsWith(u"内線") || label.size() == 2) {
        return std::nullopt;
    }
    for (const QChar c : label.sliced(2)) {
        if (!(c >= u'0' && c <= u'9') && c != u'#' && c != u'*') {
            return std::nullopt;
        }
    }
    parsed.extension = label.sliced(2).toString();
    return parsed;
}

// An entry as a number of a card: the name without the import's label, and the label's meaning.
struct Member {
    QString base;
    std::optional<TelLabel> label; // nothing for a name without one
    int link;                      // the sync's card it came from; -1 for none
};

Member MemberOf(const QString& name, int link) {
    const qsizetype open = name.lastIndexOf(u'（');
    if (open > 0 && name.endsWith(u'）')) {
        if (std::optional<TelLabel> label =
                ParseLabel(QStringView(name).sliced(open + 1, name.size() - open - 2))) {
            return {name.left(open), std::move(label), link};
        }
    }
    return {name, std::nullopt, link};
}

struct Exporter {
    const PhoneBook& book;
    VCard::Writer writer;
    bool v21;
    ReadingDictionary* dictionary;

    void Names(const QString& name, const QString& reading) {
        const auto [family, given] = SplitName(name);
        const auto [readingFamily, readingGiven] = SplitReading(name, reading, dictionary);
        writer.Add(u"N", QStringList{family, given, QString(), QString(), QString()});
        writer.Add(u"FN", name);
        if (readingFamily.isEmpty()) {
            return;
        }
        if (v21) {
            writer.Add(u"SOUND;X-IRMC-N",
                       QStringList{Kana::HalfwidthKatakana(readingFamily),
                                   Kana::HalfwidthKatakana(readingGiven), QString(), QString(), QString()});
            return;
        }
        writer.Add(u"X-PHONETIC-LAST-NAME", readingFamily);
        if (!readingGiven.isEmpty()) {
            writer.Add(u"X-PHONETIC-FIRST-NAME", readingGiven);
        }
        writer.Add(u"SORT-STRING", reading);
    }

    void Single(int slot) {
        writer.Begin();
        Names(book.Names(slot), book.Readings(slot));
        writer.Add(u"PRODID", QStringView(pelvcardProductId));
        if (!book.Numbers(slot).isEmpty()) {
            writer.Add(u"TEL", book.Numbers(slot));
        }
        writer.End();
    }

    // An extension goes after ";ext=", as a second part of the value so that its ";" stays unescaped.
    void Merged(const QString& base, int first, const std::vector<Member>& members) {
        writer.Begin();
        Names(base, book.Readings(first));
        writer.Add(u"PRODID", QStringView(pelvcardProductId));
        for (size_t k = 0; k < members.size(); ++k) {
            const TelLabel label = members[k].label.value_or(TelLabel());
            const QString head = label.type.isEmpty() ? u"TEL"_qs
                                 : v21                ? u"TEL;"_qs + label.type
                                                      : u"TEL;TYPE="_qs + label.type;
            QStringList parts{book.Numbers(first + int(k))};
            if (!label.extension.isEmpty()) {
                parts << u"ext="_qs + label.extension;
            }
            writer.Add(head, parts);
        }
        writer.End();
    }
};

} // namespace

CardExport ExportBook(const PhoneBook& book, VCard::Version version, ReadingDictionary* dictionary,
                      const std::vector<std::vector<CardEntry>>& linked, const Progress& progress) {
    QHash<QString, int> links;
    for (size_t c = 0; c < linked.size(); ++c) {
        if (linked[c].size() > 1) {
            for (const CardEntry& e : linked[c]) {
                links.insert(EntryKey(e), int(c));
            }
        }
    }
    Exporter out{book, VCard::Writer(version), version == VCard::Version::V21, dictionary};
    CardExport result;
    const int count = book.Count();
    int reported = 0;
    for (int i = 1; i <= count;) {
        const Member first = MemberOf(book.Names(i), links.value(EntryKey(EntryAt(book, i)), -1));
        // A person's numbers are neighbours: so the import gives them back in their places.
        std::vector<Member> members{first};
        bool labelled = first.label.has_value();
        bool oneCard = first.link >= 0;
        int j = i + 1;
        while (!book.Numbers(i).isEmpty() && !first.base.isEmpty() && j <= count &&
               !book.Numbers(j).isEmpty() && book.Readings(j) == book.Readings(i)) {
            const Member next = MemberOf(book.Names(j), links.value(EntryKey(EntryAt(book, j)), -1));
            const bool seen = std::any_of(members.begin(), members.end(),
                                          [&next](const Member& m) { return m.label == next.label; });
            labelled = labelled && next.label.has_value();
            oneCard = oneCard && next.link == first.link;
            if (next.base != first.base || seen || (!labelled && !oneCard)) {
                break;
            }
            members.push_back(next);
            ++j;
        }
        if (members.size() > 1) {
            out.Merged(first.base, i, members);
            QStringList names;
            for (int k = i; k < j; ++k) {
                names << book.Names(k);
            }
            result.merged.emplace_back(first.base, std::move(names));
        } else {
            out.Single(i);
            j = i + 1;
        }
        ++result.cardCount;
        i = j;
        if (progress && i - 1 >= reported + progressStep) {
            reported = i - 1;
            progress(reported, count);
        }
    }
    if (progress) {
        progress(count, count);
    }
    result.cards = out.writer.Bytes();
    return result;
}

namespace {

QString Sources(const ReadingSources& s) {
    QStringList parts;
    if (s.card > 0) {
        parts << QStringLiteral("カードから%1枚").arg(s.card);
    }
    if (s.partly > 0) {
        parts << QStringLiteral("一部を辞書で推測%1枚").arg(s.partly);
    }
    if (s.guessed > 0) {
        parts << QStringLiteral("辞書で推測%1枚").arg(s.guessed);
    }
    if (s.latin > 0) {
        parts << QStringLiteral("英字の綴りから推測%1枚").arg(s.latin);
    }
    if (s.typed > 0) {
        parts << QStringLiteral("入力されたもの%1枚").arg(s.typed);
    }
    return parts.isEmpty() ? QString() : QStringLiteral("ふりがな: %1\n").arg(parts.join(u"、"));
}

// A card without a name is told by its number, or by its place alone.
QString Who(const CardNote& note) {
    if (!note.name.isEmpty()) {
        return QStringLiteral("%1枚目「%2」").arg(note.card).arg(note.name);
    }
    if (!note.number.isEmpty()) {
        return QStringLiteral("%1枚目（名前なし、電話番号 %2）").arg(note.card).arg(note.number);
    }
    return QStringLiteral("%1枚目（名前なし）").arg(note.card);
}

} // namespace

QString ImportReport(const CardImport& import, int bookCount) {
    return QStringLiteral(
               "vCard %1枚から%2件の項目を取り込みました（データーファイルの項目は全部で%3件）。\n")
               .arg(import.cards)
               .arg(import.entries.size())
               .arg(bookCount) +
           Sources(import.sources) + ImportNotes(import);
}

QString ImportNotes(const CardImport& import) {
    QString text;
    const struct {
        CardNote::Kind kind;
        const char16_t* heading;
    } sections[] = {
        {CardNote::Skipped, u"取り込めなかったもの"},
        {CardNote::Duplicate, u"同じ項目が既にあるので追加しなかったもの"},
        {CardNote::Guessed, u"ふりがなを辞書で推測したもの（確かめて下さい）"},
        {CardNote::PartlyGuessed, u"ふりがなの一部を辞書で推測したもの（確かめて下さい）"},
        {CardNote::FromLatin, u"ふりがなを英字の綴りから推測したもの（確かめて下さい）"},
        {CardNote::Extension, u"内線を名前に入れたもの"},
        {CardNote::Words, u"電話番号に添えた言葉を除いたもの"},
        {CardNote::Folded, u"名前をデーターファイルで使える文字にしたもの"},
    };
    for (const auto& section : sections) {
        QString lines;
        int n = 0;
        for (const CardNote& note : import.notes) {
            if (note.kind == section.kind) {
                lines += QStringLiteral("  %1: %2\n").arg(Who(note), note.text);
                ++n;
            }
        }
        for (const CardRepeats& r : import.repeats) {
            if (r.kind == section.kind) {
                lines += r.reason.isEmpty() ? QStringLiteral("  …ほか%1件\n").arg(r.more)
                                            : QStringLiteral("  …ほか%1件: %2\n").arg(r.more).arg(r.reason);
                n += r.more;
            }
        }
        if (n > 0) {
            text += QStringLiteral("\n%1 %2件:\n").arg(QString::fromUtf16(section.heading)).arg(n) + lines;
        }
    }
    return text;
}

QString ExportReport(int count, const CardExport& cards, VCard::Version version) {
    QString text = QStringLiteral("%1件の項目を%2で書き出しました")
                       .arg(count)
                       .arg(version == VCard::Version::V21 ? QStringLiteral("vCard 2.1（Shift_JIS）")
                                                           : QStringLiteral("vCard 3.0（UTF-8）"));
    if (cards.merged.empty()) {
        return text + u"。\n"_qs;
    }
    text += QStringLiteral("（カード%1枚）。\n\n一人のカードにまとめたもの %2枚:\n")
                .arg(cards.cardCount)
                .arg(cards.merged.size());
    for (const auto& [name, entries] : cards.merged) {
        text += QStringLiteral("  「%1」: %2\n").arg(name, entries.join(u"、"));
    }
    return text;
}

QString TooManyMessage(int count) {
    return QStringLiteral("項目が%1件になり、%2件を超えるため、ファイルは作りませんでした。")
        .arg(count)
        .arg(mostEntries);
}
