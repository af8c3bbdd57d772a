#include "vcard/Kana.h"

#include <QHash>

namespace {

constexpr char16_t firstKatakana = 0x30A1; // ァ
constexpr char16_t lastKatakana = 0x30F6;  // ヶ
constexpr char16_t kanaDistance = 0x60;    // ア - あ

// Full-width katakana, single or with its voiced mark composed, to half-width. Taken from the
// Unicode compatibility decompositions, so the table cannot disagree with how cards are read.
QHash<char16_t, QString> BuildHalfwidth() {
    QHash<char16_t, QString> table;
    for (char16_t h = 0xFF66; h <= 0xFF9D; ++h) {
        const QString one(QChar{h});
        for (const QString& form : {one, one + QChar(0xFF9E), one + QChar(0xFF9F)}) {
            const QString full = form.normalized(QString::NormalizationForm_KC);
            if (full.size() == 1 && !table.contains(full[0].unicode())) {
                table.insert(full[0].unicode(), form);
            }
        }
    }
    table.insert(u'ー', QStringLiteral("ｰ"));
    return table;
}

} // namespace

namespace Kana {

QString BookReading(QStringView text) {
    // Compatibility forms take half-width kana (and their separate voiced marks) to full-width
    // katakana and the ideographic space to a plain one.
    const QString full = text.toString().normalized(QString::NormalizationForm_KC);
    QString out;
    out.reserve(full.size());
    for (QChar c : full) {
        // Spaces and the middle dot only separate family and given name.
        if (c.isSpace() || c == u'・') {
            continue;
        }
        if (c.unicode() >= firstKatakana && c.unicode() <= lastKatakana) {
            c = QChar(char16_t(c.unicode() - kanaDistance));
        }
        out += c;
    }
    return out;
}

QString HalfwidthKatakana(QStringView hiragana) {
    static const QHash<char16_t, QString> table = BuildHalfwidth();
    QString out;
    out.reserve(hiragana.size() * 2);
    for (const QChar c : hiragana) {
        char16_t k = c.unicode();
        if (c >= u'ぁ' && c <= u'ゖ') {
            k = char16_t(k + kanaDistance);
        }
        const auto found = table.constFind(k);
        if (found != table.constEnd()) {
            out += *found;
        } else {
            out += QChar(k);
        }
    }
    return out;
}

} // namespace Kana
