#include "vcard/VCard.h"

#include "cp932/Cp932.h"

#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace VCard {

namespace {

bool IsFoldSpace(char c) {
    return c == ' ' || c == '\t';
}

// Where the parameters end: the first colon outside double quotes; -1 when there is none.
qsizetype HeadEnd(QByteArrayView line) {
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == ':' && !quoted) {
            return i;
        }
    }
    return -1;
}

QString Upper(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.trimmed()).toUpper();
}

// A property's name and parameters, parsed once.
struct Head {
    QString name;
    std::vector<Param> params;
    QString encoding; // upper case
    QString charset;  // upper case
    Card::Overrun overrun = Card::Overrun::None;

    bool QuotedPrintable() const { return encoding == u"QUOTED-PRINTABLE" || encoding == u"QP"; }
    // Photos and keys, inline or as addresses, are never text that an entry takes.
    bool Binary() const {
        return encoding == u"B" || encoding == u"BASE64" || name == u"PHOTO" || name == u"LOGO" ||
               name == u"KEY";
    }
};

Param ParseParam(QByteArrayView part) {
    Param param;
    const qsizetype eq = part.indexOf('=');
    if (eq < 0) {
        param.value = QString::fromUtf8(part.trimmed());
        const QString bare = param.value.toUpper();
        const bool encoding =
            bare == u"QUOTED-PRINTABLE" || bare == u"BASE64" || bare == u"8BIT" || bare == u"7BIT";
        param.name = encoding ? QStringLiteral("ENCODING") : QStringLiteral("TYPE");
    } else {
        param.name = Upper(part.first(eq));
        param.value = QString::fromUtf8(part.sliced(eq + 1).trimmed());
        param.value.remove(u'"');
    }
    return param;
}

// The head split at semicolons outside double quotes: the name, then the parameters.
Head ParseHead(QByteArrayView head) {
    Head h;
    if (head.size() > longestProperty) {
        // Only the name is read, to say which property it was.
        const qsizetype semicolon = head.indexOf(';');
        head = head.first(std::min(semicolon < 0 ? head.size() : semicolon, longestProperty));
        h.overrun = Card::Overrun::Length;
    }
    bool quoted = false;
    qsizetype start = 0;
    bool first = true;
    for (qsizetype i = 0; i <= head.size(); ++i) {
        if (i < head.size()) {
            if (head[i] == '"') {
                quoted = !quoted;
            }
            if (head[i] != ';' || quoted) {
                continue;
            }
        }
        const QByteArrayView part = head.sliced(start, i - start);
        start = i + 1;
        if (first) {
            const QString name = Upper(part);
            // "item1.TEL" groups properties; the group plays no part here.
            h.name = name.mid(name.lastIndexOf(u'.') + 1);
            first = false;
            if (h.overrun != Card::Overrun::None) {
                break;
            }
            continue;
        }
        if (h.params.size() == size_t(mostParams)) {
            h.overrun = Card::Overrun::Params;
            break;
        }
        h.params.push_back(ParseParam(part));
    }
    for (const Param& p : h.params) {
        if (p.name == u"ENCODING" && h.encoding.isEmpty()) {
            h.encoding = p.value.toUpper();
        } else if (p.name == u"CHARSET" && h.charset.isEmpty()) {
            h.charset = p.value.toUpper();
        }
    }
    return h;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Each byte of quoted-printable text, decoded; a stray "=" stands for itself.
template <class Out> void ForEachQuotedPrintable(QByteArrayView in, Out out) {
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size() && HexValue(in[i + 1]) >= 0 && HexValue(in[i + 2]) >= 0) {
            out(char(HexValue(in[i + 1]) * 16 + HexValue(in[i + 2])));
            i += 2;
        } else {
            out(in[i]);
        }
    }
}

QByteArray FromQuotedPrintable(QByteArrayView in) {
    QByteArray out;
    out.reserve(in.size());
    ForEachQuotedPrintable(in, [&out](char c) { out += c; });
    return out;
}

bool IsShiftJis(const QString& charset) {
    return charset == u"SHIFT_JIS" || charset == u"SHIFT-JIS" || charset == u"SJIS" || charset == u"CP932" ||
           charset == u"WINDOWS-31J" || charset == u"MS_KANJI" || charset == u"X-SJIS" ||
           charset == u"WINDOWS-932";
}

// Windows' western code page, which address books of Windows and Outlook name: Latin-1 but for
// 0x80 to 0x9F.
QString FromWindows1252(QByteArrayView bytes) {
    static constexpr char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                          0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    QString text = QString::fromLatin1(bytes);
    for (QChar& c : text) {
        if (c.unicode() >= 0x80 && c.unicode() < 0xA0) {
            c = QChar(high[c.unicode() - 0x80]);
        }
    }
    return text;
}

QString DecodeText(QByteArrayView bytes, const QString& charset) {
    if (charset == u"UTF-8" || charset == u"UTF8") {
        return QString::fromUtf8(bytes);
    }
    if (IsShiftJis(charset)) {
        return Cp932::Decode(bytes);
    }
    if (charset == u"ISO-8859-1" || charset == u"US-ASCII") {
        return QString::fromLatin1(bytes);
    }
    if (charset == u"WINDOWS-1252" || charset == u"CP1252") {
        return FromWindows1252(bytes);
    }
    // Japanese phones often leave out the charset of their Shift_JIS; text that is not valid UTF-8
    // is taken as Shift_JIS.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return Cp932::Decode(bytes);
}

// Whether bytes fed one at a time, value by value, are all valid UTF-8.
class Utf8Check {
public:
    bool Valid() const { return valid_; }
    void Add(char c) {
        const auto b = uint8_t(c);
        if (need_ > 0) {
            if (b < low_ || b > high_) {
                valid_ = false;
            }
            low_ = 0x80;
            high_ = 0xBF;
            --need_;
            return;
        }
        if (b < 0x80) {
            return;
        }
        // The first continuation byte's range rules out overlong forms, surrogates and values
        // past U+10FFFF.
        low_ = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
        high_ = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
        need_ = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
        valid_ = valid_ && need_ > 0;
    }
    // A value ends: a sequence cut there is not valid.
    void End() {
        valid_ = valid_ && need_ == 0;
        need_ = 0;
    }

private:
    bool valid_ = true;
    int need_ = 0;
    uint8_t low_ = 0x80;
    uint8_t high_ = 0xBF;
};

bool IsVCard(QByteArrayView value) {
    return value.trimmed().compare("VCARD", Qt::CaseInsensitive) == 0;
}

bool HasEightBit(QByteArrayView bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) >= 0x80; });
}

bool IsJapanese(char32_t c) {
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF01 && c <= 0xFF9F);
}

// Every character past ASCII is Japanese (none, when wanted is false).
bool AllJapanese(const QString& text, bool wanted) {
    for (const char32_t c : text.toUcs4()) {
        if (c >= 0x80 && IsJapanese(c) != wanted) {
            return false;
        }
    }
    return true;
}

bool IsPhonetic(const QString& name) {
    return name == u"SOUND" || name == u"SORT-STRING" || name.startsWith(u"X-PHONETIC-");
}

} // namespace

struct Reader::State {
    enum class Sink { Ignore, Keep, Check };

    // A kept property, its value's bytes not yet decoded.
    struct Kept {
        QString name;
        std::vector<Param> params;
        QString charset;
        QByteArray bytes;
    };

    QByteArrayView bytes;
    qsizetype at = 0;
    QStringList keep;

    // The card being read.
    int depth = 0;
    bool version21 = false;
    int lines = 0;
    Utf8Check utf8;
    std::vector<Kept> kept;
    Card::Overrun overrun = Card::Overrun::None;
    QString overrunBy;

    // The logical line being read.
    Sink sink = Sink::Ignore;
    bool quotedPrintable = false;
    QByteArray value;
    bool tooLong = false;

    bool AtEnd() const { return at >= bytes.size(); }
    bool FoldFollows() const { return at < bytes.size() && IsFoldSpace(bytes[at]); }

    // The next physical line; CR LF, a lone LF and a lone CR each end one.
    QByteArrayView NextLine() {
        qsizetype end = at;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') {
            ++end;
        }
        const QByteArrayView line = bytes.sliced(at, end - at);
        at = end;
        if (at < bytes.size()) {
            at += bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1;
        }
        return line;
    }

    Sink SinkFor(const Head& h) const {
        if (h.overrun != Card::Overrun::None) {
            return Sink::Ignore;
        }
        if (h.name == u"BEGIN" || h.name == u"END") {
            return Sink::Keep;
        }
        if (depth != 1 || overrun != Card::Overrun::None || h.Binary()) {
            return Sink::Ignore;
        }
        if (h.name == u"VERSION" || keep.contains(h.name)) {
            return Sink::Keep;
        }
        return h.charset.isEmpty() ? Sink::Check : Sink::Ignore;
    }

    void Feed(QByteArrayView piece) {
        if (sink == Sink::Keep) {
            if (value.size() + piece.size() > longestProperty) {
                tooLong = true;
            } else {
                value += piece;
            }
        } else if (sink == Sink::Check && utf8.Valid()) {
            if (quotedPrintable) {
                ForEachQuotedPrintable(piece, [this](char c) { utf8.Add(c); });
            } else {
                for (const char c : piece) {
                    utf8.Add(c);
                }
            }
        }
    }

    // One logical line, unfolded, its value handed piece by piece to the sink its head chooses.
    // False for a line without a head.
    bool ReadLogical(Head& head) {
        value.clear();
        tooLong = false;
        sink = Sink::Ignore;
        bool known = false;
        bool lost = false;   // a head too long to be one
        QByteArray headText; // while the colon has not come
        const auto take = [&](QByteArrayView piece) {
            if (known) {
                Feed(piece);
                return;
            }
            if (lost || headText.size() + piece.size() > longestProperty) {
                lost = true;
                return;
            }
            headText += piece;
            const qsizetype end = HeadEnd(headText);
            if (end >= 0) {
                head = ParseHead(QByteArrayView(headText).first(end));
                known = true;
                sink = SinkFor(head);
                quotedPrintable = head.QuotedPrintable();
                Feed(QByteArrayView(headText).sliced(end + 1));
            }
        };
        // The last piece, held back until it is known whether a soft line break ends it.
        QByteArrayView pending = NextLine();
        if (const qsizetype end = HeadEnd(pending); end >= 0) {
            head = ParseHead(pending.first(end));
            known = true;
            sink = SinkFor(head);
            quotedPrintable = head.QuotedPrintable();
            pending = pending.sliced(end + 1);
        }
        char last = pending.isEmpty() ? 0 : pending.back();
        // Decided once, when the line first ends in "=", so that a long value costs no more than
        // its length.
        std::optional<bool> softBreaks;
        while (!AtEnd()) {
            if (!softBreaks && last == '=') {
                softBreaks = known && quotedPrintable;
            }
            QByteArrayView piece;
            if (softBreaks.value_or(false) && last == '=') {
                take(pending.chopped(1));
                piece = NextLine();
            } else if (FoldFollows()) {
                // 2.1 folds before a blank that belongs to the value; later versions insert one.
                take(pending);
                piece = NextLine();
                piece = version21 ? piece : piece.sliced(1);
            } else {
                break;
            }
            if (!piece.isEmpty()) {
                last = piece.back();
            }
            pending = piece;
        }
        take(pending);
        return known;
    }

    void Overrun(Card::Overrun why, const QString& by) {
        if (overrun == Card::Overrun::None) {
            overrun = why;
            overrunBy = by;
        }
    }

    // A property of the open card.
    void Take(Head& head) {
        ++lines;
        if (lines > mostCardLines) {
            Overrun(Card::Overrun::Lines, QString());
        } else if (head.overrun != Card::Overrun::None) {
            Overrun(head.overrun, head.name);
        } else if (tooLong) {
            Overrun(Card::Overrun::Length, head.name);
        }
        if (sink == Sink::Check) {
            utf8.End();
        }
        if (depth != 1 || overrun != Card::Overrun::None || sink != Sink::Keep) {
            return;
        }
        QByteArray bytes = quotedPrintable ? FromQuotedPrintable(value) : std::move(value);
        if (head.name == u"VERSION") {
            version21 = bytes.trimmed() == "2.1";
        }
        if (!keep.contains(head.name)) {
            return;
        }
        if (head.charset.isEmpty() && utf8.Valid()) {
            for (const char c : bytes) {
                utf8.Add(c);
            }
            utf8.End();
        }
        kept.push_back({head.name, std::move(head.params), head.charset, std::move(bytes)});
    }

    static bool Undeclared(const Kept& k) { return k.charset.isEmpty() && HasEightBit(k.bytes); }

    // A 2.1 card without CHARSET is UTF-8 only when all of it is valid UTF-8. Half-width kana in
    // Shift_JIS can be valid UTF-8 by chance (ﾅｶ is C5 B6, Ŷ in UTF-8): a reading settles it, as
    // a reading is kana. When the card's readings show no Japanese as UTF-8 but nothing else as
    // Shift_JIS, and no other value shows Japanese as UTF-8, the card is Shift_JIS.
    bool CardIsUtf8() const {
        if (!utf8.Valid()) {
            return false;
        }
        bool phoneticEightBit = false;
        for (const Kept& k : kept) {
            if (!Undeclared(k)) {
                continue;
            }
            const QString asUtf8 = QString::fromUtf8(k.bytes);
            if (!AllJapanese(asUtf8, false) || !AllJapanese(Cp932::Decode(k.bytes), true)) {
                return true;
            }
            phoneticEightBit = phoneticEightBit || IsPhonetic(k.name);
        }
        return !phoneticEightBit;
    }

    QString Decode(const Kept& k, bool cardIsUtf8) const {
        if (!k.charset.isEmpty() || !version21 || !HasEightBit(k.bytes)) {
            return DecodeText(k.bytes, k.charset);
        }
        return cardIsUtf8 ? QString::fromUtf8(k.bytes) : Cp932::Decode(k.bytes);
    }

    void Finish(Card& card) {
        card.properties.clear();
        card.properties.reserve(kept.size());
        const bool cardIsUtf8 = version21 && CardIsUtf8();
        for (Kept& k : kept) {
            card.properties.push_back({k.name, std::move(k.params), Decode(k, cardIsUtf8)});
        }
        card.overrun = overrun;
        card.overrunBy = overrunBy;
        kept.clear();
        version21 = false;
        lines = 0;
        utf8 = Utf8Check();
        overrun = Card::Overrun::None;
        overrunBy.clear();
    }
};

Reader::Reader(QByteArrayView bytes, QStringList keep) : s_(std::make_unique<State>()) {
    s_->bytes = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
    s_->keep = std::move(keep);
}

Reader::~Reader() = default;

qsizetype Reader::Position() const {
    return s_->at;
}

bool Reader::Next(Card& card) {
    State& s = *s_;
    while (!s.AtEnd()) {
        Head head;
        if (!s.ReadLogical(head)) {
            continue;
        }
        if (head.name == u"BEGIN" && IsVCard(s.value)) {
            ++s.depth;
        } else if (head.name == u"END" && IsVCard(s.value)) {
            if (s.depth > 0 && --s.depth == 0) {
                s.Finish(card);
                return true;
            }
        } else if (s.depth > 0) {
            s.Take(head);
        }
    }
    if (s.depth > 0) {
        s.depth = 0;
        s.Finish(card);
        return true;
    }
    return false;
}

namespace {

QString Unescape(QStringView value, QStringList* parts) {
    QString current;
    current.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            current += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
        } else if (c == u';' && parts) {
            parts->append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return current;
}

} // namespace

QStringList Property::Types() const {
    QStringList types;
    for (const Param& p : params) {
        if (p.name == u"TYPE") {
            for (const QString& t : p.value.split(u',', Qt::SkipEmptyParts)) {
                types.append(t.trimmed().toUpper());
            }
        }
    }
    return types;
}

QString Property::ParamValue(QStringView name) const {
    for (const Param& p : params) {
        if (p.name == name) {
            return p.value;
        }
    }
    return {};
}

const Property* Card::Find(QStringView name) const {
    for (const Property& p : properties) {
        if (p.name == name) {
            return &p;
        }
    }
    return nullptr;
}

QStringList Components(QStringView value) {
    QStringList parts;
    parts.append(Unescape(value, &parts));
    return parts;
}

QString Text(QStringView value) {
    return Unescape(value, nullptr);
}

void Writer::Begin() {
    Line("BEGIN:VCARD");
    Line(version_ == Version::V30 ? "VERSION:3.0" : "VERSION:2.1");
}

void Writer::End() {
    Line("END:VCARD");
}

void Writer::Add(QStringView head, const QStringList& parts) {
    const bool v30 = version_ == Version::V30;
    QString value;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            value += u';';
        }
        for (const QChar c : parts[i]) {
            if (c == u'\\' || c == u';' || (v30 && c == u',')) {
                value += u'\\';
                value += c;
            } else if (v30 && c == u'\n') {
                value += QStringLiteral("\\n");
            } else {
                value += c;
            }
        }
    }
    if (v30) {
        Line(head.toUtf8() + ':' + value.toUtf8());
        return;
    }
    bool ascii = true;
    bool control = false;
    for (const QChar c : value) {
        ascii &= c.unicode() >= 0x20 && c.unicode() < 0x7F;
        control |= c.unicode() < 0x20 || c.unicode() == 0x7F;
    }
    if (ascii) {
        Line(head.toLatin1() + ':' + value.toLatin1());
        return;
    }
    const QByteArray sjis = Cp932::Encode(value);
    if (!control) {
        Line(head.toLatin1() + ";CHARSET=SHIFT_JIS:" + sjis);
        return;
    }
    // A line break inside a value can only travel quoted-printable in 2.1.
    QByteArray qp = head.toLatin1() + ";CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE:";
    qsizetype width = qp.size();
    for (const char b : sjis) {
        if (width >= 73) {
            qp += "=\r\n";
            width = 0;
        }
        qp += '=';
        qp += QByteArray::number(uint8_t(b), 16).rightJustified(2, '0').toUpper();
        width += 3;
    }
    Line(qp);
}

void Writer::Line(QByteArrayView bytes) {
    if (version_ == Version::V21 || bytes.size() <= 75) {
        out_ += bytes;
        out_ += "\r\n";
        return;
    }
    // Folded at 75 bytes, never inside a UTF-8 sequence; each following line starts with a blank.
    qsizetype at = 0;
    qsizetype room = 75;
    while (at < bytes.size()) {
        qsizetype n = std::min(room, bytes.size() - at);
        while (at + n < bytes.size() && n > 1 && (uint8_t(bytes[at + n]) & 0xC0) == 0x80) {
            --n;
        }
        if (at > 0) {
            out_ += ' ';
        }
        out_ += bytes.sliced(at, n);
        out_ += "\r\n";
        at += n;
        room = 74;
    }
}

} // namespace VCard
