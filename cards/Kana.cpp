#include "cards/Kana.h"

#include "book/EntryRules.h"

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
    for (qsizetype i = 0; i < full.size(); ++i) {
        QChar c = full[i];
        // Spaces and the middle dot only separate family and given name.
        if (c.isSpace() || c == u'・') {
            continue;
        }
        if (c.unicode() >= firstKatakana && c.unicode() <= lastKatakana) {
            c = QChar(char16_t(c.unicode() - kanaDistance));
        }
        if (c == u'ゔ') {
            // Code page 932 has no hiragana vu: ゔぁ ゔぃ ゔ ゔぇ ゔぉ are read as ば び ぶ べ ぼ.
            const QChar next = i + 1 < full.size() ? full[i + 1] : QChar();
            const qsizetype small = QStringView(u"ァィゥェォぁぃぅぇぉ").indexOf(next);
            c = QChar(u"ばびぶべぼ"[small < 0 ? 2 : small % 5]);
            i += small < 0 ? 0 : 1;
        } else if (c.unicode() >= 0x30F7 && c.unicode() <= 0x30FA) {
            c = QChar(u"ばびべぼ"[c.unicode() - 0x30F7]); // ヷ ヸ ヹ ヺ
        } else if (c == u'ゕ' || c == u'ゖ') {
            c = c == u'ゕ' ? u'か' : u'け';
        } else if (c == u'ゝ' || c == u'ゞ' || c == u'ヽ' || c == u'ヾ') {
            // The iteration marks repeat the kana before them, ゞ voiced.
            if (out.isEmpty() || !IsReadingChar(out.back()) || out.back() == u'ー') {
                out += c;
                continue;
            }
            const QChar before = out.back();
            const bool voiced = c == u'ゞ' || c == u'ヾ';
            const QString composed =
                (QString(before) + QChar(0x3099)).normalized(QString::NormalizationForm_C);
            c = voiced && composed.size() == 1 ? composed[0] : before;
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
