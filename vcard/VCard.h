#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <vector>

// Cards as phones and address books write them, in each of the three versions: 2.1 (bare type
// parameters, CHARSET and QUOTED-PRINTABLE, Shift_JIS from Japanese phones), 3.0 and 4.0
// (UTF-8, backslash escapes). Lines may be folded, end in CR LF, LF or CR; a value's bytes are
// decoded by its own CHARSET, else in 2.1 as its card's charset is decided, else as UTF-8 when
// they are valid UTF-8 and as Shift_JIS otherwise.
namespace VCard {

struct Param {
    QString name;  // upper case; a bare 2.1 parameter ("CELL", "QUOTED-PRINTABLE") is a TYPE
    QString value; // as written, quotes removed
};

struct Property {
    QString name; // upper case, without its group
    std::vector<Param> params;
    QString value; // decoded text, escapes still in place (see Components and Text)

    // Every TYPE value in upper case, comma lists split.
    QStringList Types() const;
    // The value of the first parameter of that name (upper case); empty when there is none.
    QString ParamValue(QStringView name) const;
};

// The limits of one card: past any of them the card is read to its end but not taken.
inline constexpr int mostCardLines = 1000;         // properties, nested cards' included
inline constexpr int mostParams = 50;              // parameters of one property
inline constexpr qsizetype longestProperty = 4096; // bytes of a kept property, folds included

struct Card {
    std::vector<Property> properties;

    // The first limit the card passed, and the property that passed it.
    enum class Overrun { None, Lines, Params, Length } overrun = Overrun::None;
    QString overrunBy;

    // The first property of that name (upper case), or null.
    const Property* Find(QStringView name) const;
};

// The cards between BEGIN:VCARD and END:VCARD, one at a time (a card cut off by the end of the
// input included); what lies outside cards and the properties of nested cards are ignored.
// Only the properties named in keep are decoded and kept; photos and other binary values are
// passed over unread. A 2.1 value without CHARSET is UTF-8 only when every such 8-bit value of
// its card is, else Shift_JIS.
class Reader {
public:
    Reader(QByteArrayView bytes, QStringList keep);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // False at the end of the input.
    bool Next(Card& card);
    // How far the reading has come, in bytes.
    qsizetype Position() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

// A structured value (N, SOUND) split at its unescaped semicolons, each part unescaped.
QStringList Components(QStringView value);
// A text value unescaped: \n and \N are line breaks; \\, \; and \, stand for themselves.
QString Text(QStringView value);

enum class Version { V30, V21 };

// Writes cards: 3.0 in UTF-8, folded at 75 bytes; 2.1 in Shift_JIS with CHARSET=SHIFT_JIS on
// every line that needs it (and QUOTED-PRINTABLE where a value holds a line break).
class Writer {
public:
    explicit Writer(Version version) : version_(version) {}

    void Begin();
    void End();
    // head is the property name with its parameters ("TEL;TYPE=CELL"); each part is escaped.
    void Add(QStringView head, const QStringList& parts);
    void Add(QStringView head, QStringView text) { Add(head, QStringList{text.toString()}); }

    const QByteArray& Bytes() const { return out_; }

private:
    void Line(QByteArrayView bytes);

    Version version_;
    QByteArray out_;
};

} // namespace VCard
