/*
 * Gives the reading of a text in kana through MeCab. OpenReadingDictionary makes a model and from
 * it a tagger, and hands both to a MecabDictionary, whose Reading widens the text, lets the tagger
 * cut it into morphemes and joins their readings. One morpheme that yields no kana, unless it is a
 * sign, gives up the whole text.
 */
#include "cards/ReadingDictionary.h"

#include "cards/MecabFiles.h"

#include <QStringList>
#include <iterator>
#include <mecab.h>

namespace {

// The ranges leave out the middle dot, full-width and half-width, so a text that holds one is not
// all kana.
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
    return !text.isEmpty();
}

// IPADIC knows digits and Latin letters in their full-width forms only ("３" サン, "ＮＴＴ").
QString Widened(QStringView text) {
    // Normalising comes first, as it would turn full-width forms back into ASCII. The digit 3 is
    // 0x33 and becomes 0xFF13.
    QString out = text.toString().normalized(QString::NormalizationForm_KC);
    for (QChar& c : out) {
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
    MecabDictionary(MeCab::Model* model, MeCab::Tagger* tagger) : model_(model), tagger_(tagger) {}
    ~MecabDictionary() override {
        // The tagger works on the model it was made from, so it goes first.
        MeCab::deleteTagger(tagger_);
        MeCab::deleteModel(model_);
    }

    std::optional<QString> Reading(QStringView text) override {
        // Has to outlive the loop: a node's surface points into this buffer and has no end mark,
        // hence the length below.
        const QByteArray utf8 = Widened(text).toUtf8();
        QString reading;
        for (const MeCab::Node* node = tagger_->parseToNode(utf8.constData(), size_t(utf8.size())); node;
             node = node->next) {
            if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) {
                continue;
            }
            const QString surface = QString::fromUtf8(node->surface, node->length);
            // IPADIC's features: part of speech (4), conjugation (2), base form, reading, pronunciation.
            const QStringList features = QString::fromUtf8(node->feature).split(u',');
            // A word unknown to MeCab may come without a reading field, so the count is checked
            // first. A sign with a kana reading is read by it, as this test precedes the one for
            // signs.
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
    MeCab::Model* model_;
    MeCab::Tagger* tagger_;
};

} // namespace

std::unique_ptr<ReadingDictionary> OpenReadingDictionary(QString* failure) {
    // Both files always named, as separate arguments: folder names may hold spaces. Through a
    // model, whose failure leaves MeCab's message (createTagger with arguments leaves none).
    MecabFiles files = MecabFilesInUse();
    char program[] = "mecab";
    char settingsOption[] = "-r";
    char dictionaryOption[] = "-d";
    char* arguments[] = {program, settingsOption, files.settings.data(), dictionaryOption,
                         files.dictionary.data()};
    MeCab::Model* model = MeCab::createModel(int(std::size(arguments)), arguments);
    MeCab::Tagger* tagger = model ? model->createTagger() : nullptr;
    if (!tagger) {
        if (failure) {
            *failure = QString::fromUtf8(MeCab::getLastError());
        }
        MeCab::deleteModel(model);
        return nullptr;
    }
    // From here on the object owns both.
    return std::make_unique<MecabDictionary>(model, tagger);
}
