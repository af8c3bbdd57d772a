#include "vcard/ReadingDictionary.h"

#include <QStringList>
#include <mecab.h>

namespace {

// The middle dot falls outside these ranges in both its widths, so it does not count as kana.
bool IsKana(QChar c) {
    return (c >= u'ぁ' && c <= u'ゖ') || (c >= u'ァ' && c <= u'ヺ') || c == u'ー' ||
           (c >= QChar(0xFF66) && c <= QChar(0xFF9F));
}

bool AllKana(QStringView text) {
    for (const QChar c : text) {
        if (!IsKana(c)) {
            return false;
        }
    }
    // Empty text is not kana, so an empty feature or surface cannot pass for a reading.
    return !text.isEmpty();
}

// IPADIC knows digits and Latin letters in their full-width forms only ("３" サン, "ＮＴＴ").
QString Widened(QStringView text) {
    QString out = text.toString().normalized(QString::NormalizationForm_KC);
    for (QChar& c : out) {
        // Moves printable ASCII to its full-width twin: "A" is 0x41, and 0x41 - 0x20 + 0xFF00
        // gives 0xFF21, "Ａ".
        if (c.unicode() > 0x20 && c.unicode() < 0x7F) {
            c = QChar(char16_t(c.unicode() - 0x20 + 0xFF00));
        } else if (c == u' ') {
            c = QChar(0x3000);
        }
    }
    return out;
}

class MecabDictionary final : public ReadingDictionary {
public:
    explicit MecabDictionary(mecab_t* tagger) : tagger_(tagger) {}
    ~MecabDictionary() override { mecab_destroy(tagger_); }

    std::optional<QString> Reading(QStringView text) override {
        const QByteArray utf8 = Widened(text).toUtf8();
        QString reading;
        for (const mecab_node_t* node = mecab_sparse_tonode2(tagger_, utf8.constData(), size_t(utf8.size()));
             node; node = node->next) {
            if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) {
                continue;
            }
            const QString surface = QString::fromUtf8(node->surface, node->length);
            // IPADIC's features: part of speech (4), conjugation (2), base form, reading, pronunciation.
            const QStringList features = QString::fromUtf8(node->feature).split(u',');
            if (features.size() > 7 && features[7] != u"*" && AllKana(features[7])) {
                reading += features[7];
            } else if (features.value(0) == u"記号") {
                // Brackets, spaces and signs are not read aloud.
                continue;
            } else if (AllKana(surface)) {
                reading += surface;
            } else {
                return std::nullopt;
            }
        }
        if (reading.isEmpty()) {
            return std::nullopt;
        }
        return reading;
    }

private:
    mecab_t* tagger_;
};

} // namespace

std::unique_ptr<ReadingDictionary> OpenReadingDictionary() {
    // An empty settings file and the dictionary's fixed folder: neither the environment nor a
    // user's own settings file can point the program at other files.
    mecab_t* tagger = mecab_new2("-r /dev/null -d " PELNOVA_MECAB_DICDIR);
    if (!tagger) {
        return nullptr;
    }
    return std::make_unique<MecabDictionary>(tagger);
}
