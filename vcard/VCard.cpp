#include "vcard/VCard.h"

#include "cp932/Cp932.h"

#include <QStringDecoder>

#include <optional>

namespace VCard {

namespace {

bool IsFoldSpace(char c) {
    return c == ' ' || c == '\t';
}

// Physical lines, one at a time; CR LF, a lone LF and a lone CR each end one.
class PhysicalLines {
public:
    explicit PhysicalLines(QByteArrayView bytes) : bytes_(bytes) {}

    bool AtEnd() const { return at_ >= bytes_.size(); }
    // The next line, left in place.
    QByteArrayView Peek() const { return bytes_.sliced(at_, LineEnd() - at_); }
    QByteArrayView Next() {
        const qsizetype end = LineEnd();
        const QByteArrayView line = bytes_.sliced(at_, end - at_);
        at_ = end;
        if (at_ < bytes_.size()) {
            at_ += bytes_[at_] == '\r' && at_ + 1 < bytes_.size() && bytes_[at_ + 1] == '\n' ? 2 : 1;
        }
        return line;
    }

private:
    qsizetype LineEnd() const {
        qsizetype i = at_;
        while (i < bytes_.size() && bytes_[i] != '\r' && bytes_[i] != '\n') {
            ++i;
        }
        return i;
    }

    QByteArrayView bytes_;
    qsizetype at_ = 0;
};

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

// The head split at semicolons outside double quotes.
std::vector<QByteArrayView> HeadParts(QByteArrayView head) {
    std::vector<QByteArrayView> parts;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head[i] == '"') {
            quoted = !quoted;
        } else if (head[i] == ';' && !quoted) {
            parts.push_back(head.sliced(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(head.sliced(start));
    return parts;
}

QString Upper(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.trimmed()).toUpper();
}

void ParseHead(QByteArrayView head, Property& p) {
    const std::vector<QByteArrayView> parts = HeadParts(head);
    QString name = Upper(parts.front());
    // "item1.TEL" groups properties; the group plays no part here.
    const qsizetype dot = name.lastIndexOf(u'.');
    p.name = dot < 0 ? name : name.mid(dot + 1);
    for (size_t i = 1; i < parts.size(); ++i) {
        const QByteArrayView part = parts[i];
        const qsizetype eq = part.indexOf('=');
        Param param;
        if (eq < 0) {
            param.value = QString::fromUtf8(part.trimmed());
            const QString bare = param.value.toUpper();
            const bool encoding =
                bare == u"QUOTED-PRINTABLE" || bare == u"BASE64" || bare == u"8BIT" || bare == u"7BIT";
            param.name = encoding ? QStringLiteral("ENCODING") : QStringLiteral("TYPE");
        } else {
            param.name = Upper(part.first(eq));
            QByteArrayView v = part.sliced(eq + 1).trimmed();
            param.value = QString::fromUtf8(v);
            param.value.remove(u'"');
        }
        p.params.push_back(std::move(param));
    }
}

bool IsQuotedPrintable(QByteArrayView line) {
    const qsizetype end = HeadEnd(line);
    if (end < 0) {
        return false;
    }
    Property p;
    ParseHead(line.first(end), p);
    const QString encoding = p.ParamValue(u"ENCODING").toUpper();
    return encoding == u"QUOTED-PRINTABLE" || encoding == u"QP";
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

QByteArray FromQuotedPrintable(QByteArrayView in) {
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size() && HexValue(in[i + 1]) >= 0 && HexValue(in[i + 2]) >= 0) {
            out += char(HexValue(in[i + 1]) * 16 + HexValue(in[i + 2]));
            i += 2;
        } else {
            // A stray "=" stands for itself.
            out += in[i];
        }
    }
    return out;
}

bool IsShiftJis(const QString& charset) {
    return charset == u"SHIFT_JIS" || charset == u"SHIFT-JIS" || charset == u"SJIS" || charset == u"CP932" ||
           charset == u"WINDOWS-31J" || charset == u"MS_KANJI" || charset == u"X-SJIS" ||
           charset == u"WINDOWS-932";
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
    // Japanese phones often leave out the charset of their Shift_JIS; text that is not valid UTF-8
    // is taken as Shift_JIS.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return Cp932::Decode(bytes);
}

// A logical line as one property; false for a line without a colon or a binary value.
bool ParseLine(QByteArrayView line, Property& p) {
    const qsizetype end = HeadEnd(line);
    if (end <= 0) {
        return false;
    }
    ParseHead(line.first(end), p);
    const QByteArrayView raw = line.sliced(end + 1);
    const QString encoding = p.ParamValue(u"ENCODING").toUpper();
    if (encoding == u"B" || encoding == u"BASE64") {
        return false;
    }
    const QString charset = p.ParamValue(u"CHARSET").toUpper();
    if (encoding == u"QUOTED-PRINTABLE" || encoding == u"QP") {
        p.value = DecodeText(FromQuotedPrintable(raw), charset);
    } else {
        p.value = DecodeText(raw, charset);
    }
    return true;
}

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

std::vector<Card> Read(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes = bytes.sliced(3);
    }
    PhysicalLines lines(bytes);
    std::vector<Card> cards;
    int depth = 0;
    bool version21 = false;
    QByteArray logical;
    while (!lines.AtEnd()) {
        logical = lines.Next().toByteArray();
        // Decided once, when a line first ends in "=", so that a long value costs no more than its
        // length.
        std::optional<bool> quotedPrintable;
        while (!lines.AtEnd()) {
            const QByteArrayView next = lines.Peek();
            if (!quotedPrintable && logical.endsWith('=')) {
                quotedPrintable = IsQuotedPrintable(logical);
            }
            if (quotedPrintable.value_or(false) && logical.endsWith('=')) {
                // A soft line break of quoted-printable text.
                logical.chop(1);
                logical += lines.Next();
            } else if (!next.isEmpty() && IsFoldSpace(next[0])) {
                // 2.1 folds before a blank that belongs to the value; later versions insert one.
                logical += version21 ? next : next.sliced(1);
                lines.Next();
            } else {
                break;
            }
        }
        Property p;
        if (!ParseLine(logical, p)) {
            continue;
        }
        const QString value = p.value.trimmed().toUpper();
        if (p.name == u"BEGIN" && value == u"VCARD") {
            if (depth++ == 0) {
                cards.emplace_back();
                version21 = false;
            }
        } else if (p.name == u"END" && value == u"VCARD") {
            if (depth > 0) {
                --depth;
            }
        } else if (depth == 1) {
            if (p.name == u"VERSION") {
                version21 = value == u"2.1";
            }
            cards.back().properties.push_back(std::move(p));
        }
    }
    return cards;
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
