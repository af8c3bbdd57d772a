/*
 * Turns a name in Latin letters into hiragana. Words cuts the text into lower-case ASCII words and
 * refuses text that is not a Latin name. LatinReading then takes each word by itself and tries, in
 * this order, the name of a lone letter, the table of known names, Japanese romaji and last
 * English spelling; a word that fits two readers gets the earlier one. Romaji gives up at the
 * first letters it cannot place, while EnglishWord moves an index through whatever is left to it
 * and adds kana as it goes.
 */
#include "cards/LatinReading.h"

#include "cards/NameFold.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <array>

namespace {

// A word as the readers below take it: lower-case a to z, ' where the word marks a syllable
// (Shin'ichi), - where it joins two parts, and : after a vowel that a macron or circumflex
// lengthens.
using Word = QByteArray;

// y is left out: Romaji takes it as a consonant, and EnglishWord::IsVowelAt decides on it by its
// neighbours.
bool IsVowel(char c) {
    return c == 'a' || c == 'i' || c == 'u' || c == 'e' || c == 'o';
}

// An index before the start or past the end gives '\0', which is no vowel and no letter, so the
// readers can look around the current letter without testing the bounds first.
char At(const Word& w, qsizetype i) {
    return i >= 0 && i < w.size() ? w[i] : '\0';
}

// The words of a Latin name; nothing when it holds anything else.
std::optional<std::vector<Word>> Words(QStringView text) {
    // A new word is opened only when the last one has content, so a run of separators leaves no
    // empty words between: "J. Smith" gives j and smith, the space after the period finding the
    // new word still empty.
    std::vector<Word> words(1);
    bool letter = false;
    // Most names that are not Latin tell so by their first letter: kana and kanji are not
    // normalised for nothing.
    for (const QChar c : text) {
        // Common and Inherited have to pass here: the curly apostrophe and ・ belong to the first,
        // combining macrons and circumflexes to the second.
        const QChar::Script script = c.script();
        if (c.unicode() >= 0x80 && script != QChar::Script_Latin && script != QChar::Script_Common &&
            script != QChar::Script_Inherited) {
            return std::nullopt;
        }
    }
    // ASCII text is the same after NFKC, so the work is spared. For other text NFKC turns
    // full-width letters into ASCII and joins a letter and its combining mark where one character
    // exists for both.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QString compatible =
        ascii ? text.toString() : text.toString().normalized(QString::NormalizationForm_KC);
    for (const char32_t c : compatible.toUcs4()) {
        // Fetched anew for each character, because emplace_back below may move the words and leave
        // an older reference dangling.
        Word& w = words.back();
        // The test against 0x80 comes first, as isalpha and tolower are defined only for values
        // that fit an unsigned char.
        if (c < 0x80 && std::isalpha(int(c))) {
            w += char(std::tolower(int(c)));
            letter = true;
        } else if (c == ' ' || c == '.' || c == ',' || c == 0x3000 || c == 0x00B7 || c == 0x30FB) {
            if (!w.isEmpty()) {
                words.emplace_back();
            }
        } else if (c == '\'' || c == 0x2019 || c == 0x2018 || c == 0x02BC || c == '`') {
            w += '\'';
        } else if (c == '-' || c == 0x2010 || c == 0x2011 || c == 0x2013) {
            w += '-';
        } else if (c == 0x0304 || c == 0x0302) {
            // Left by a decomposed macron or circumflex (below).
            if (!w.isEmpty() && IsVowel(w.back())) {
                // On a consonant, or after a : already written, the mark is dropped without
                // refusing the name.
                w += ':';
            }
        } else if (const NameFold* fold = FindFold(c)) {
            const QString base = QString::fromUtf16(fold->to);
            // The fold gives the bare letter and so loses the mark; the canonical decomposition
            // shows it again, ō being o and U+0304. Ōno thus becomes o:no.
            const QString marks = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D);
            // The readers count on ASCII, so a fold to any other letter refuses the whole text and
            // not just the one word.
            if (base.isEmpty() || base.front().unicode() >= 0x80) {
                if (base.isEmpty()) {
                    continue; // a combining mark
                }
                return std::nullopt;
            }
            w += base.toLower().toLatin1();
            letter = true;
            if (base.size() == 1 && IsVowel(w.back()) &&
                (marks.contains(QChar(0x0304)) || marks.contains(QChar(0x0302)))) {
                w += ':';
            }
        } else {
            return std::nullopt;
        }
    }
    // A separator at the end leaves an open, empty word. Text that is empty or holds only
    // separators comes down to no words here and is refused below, as is one of nothing but
    // apostrophes and hyphens, which do not set letter.
    if (words.back().isEmpty()) {
        words.pop_back();
    }
    if (!letter) {
        return std::nullopt;
    }
    return words;
}

// Names whose Japanese writing a rule cannot find: given and family names in romaji written
// without their long vowels, and common names of other languages as Japanese writes them.
const QHash<QByteArray, QString>& KnownNames() {
    // Keys are written as Words writes them, lower-case, but without ' or :, and are looked up by
    // the parts between hyphens. A spelling that shows its long vowel misses the table and does
    // not need it: Satō arrives as sato: and Romaji makes it さとう, whereas plain sato would come
    // out as さと.
    static const QHash<QByteArray, QString> names{
        // Japanese family names.
        {"sato", u"さとう"_qs},
        {"kato", u"かとう"_qs},
        {"ito", u"いとう"_qs},
        {"goto", u"ごとう"_qs},
        {"saito", u"さいとう"_qs},
        {"naito", u"ないとう"_qs},
        {"endo", u"えんどう"_qs},
        {"ando", u"あんどう"_qs},
        {"kondo", u"こんどう"_qs},
        {"sudo", u"すどう"_qs},
        {"kudo", u"くどう"_qs},
        {"muto", u"むとう"_qs},
        {"shindo", u"しんどう"_qs},
        {"hyodo", u"ひょうどう"_qs},
        {"hongo", u"ほんごう"_qs},
        {"ota", u"おおた"_qs},
        {"otsuka", u"おおつか"_qs},
        {"okubo", u"おおくぼ"_qs},
        {"oshima", u"おおしま"_qs},
        {"omori", u"おおもり"_qs},
        {"onishi", u"おおにし"_qs},
        {"oishi", u"おおいし"_qs},
        {"ohashi", u"おおはし"_qs},
        {"otani", u"おおたに"_qs},
        {"kono", u"こうの"_qs},
        {"tojo", u"とうじょう"_qs},
        {"shoji", u"しょうじ"_qs},
        // Japanese given names.
        {"yoko", u"ようこ"_qs},
        {"yuko", u"ゆうこ"_qs},
        {"kyoko", u"きょうこ"_qs},
        {"ryoko", u"りょうこ"_qs},
        {"shoko", u"しょうこ"_qs},
        {"yosuke", u"ようすけ"_qs},
        {"kosuke", u"こうすけ"_qs},
        {"yusuke", u"ゆうすけ"_qs},
        {"ryosuke", u"りょうすけ"_qs},
        {"kyosuke", u"きょうすけ"_qs},
        {"kohei", u"こうへい"_qs},
        {"shohei", u"しょうへい"_qs},
        {"kyohei", u"きょうへい"_qs},
        {"ryohei", u"りょうへい"_qs},
        {"shuhei", u"しゅうへい"_qs},
        {"yohei", u"ようへい"_qs},
        {"shota", u"しょうた"_qs},
        {"yuta", u"ゆうた"_qs},
        {"kota", u"こうた"_qs},
        {"ryota", u"りょうた"_qs},
        {"koji", u"こうじ"_qs},
        {"yuji", u"ゆうじ"_qs},
        {"ryuji", u"りゅうじ"_qs},
        {"shuji", u"しゅうじ"_qs},
        {"koichi", u"こういち"_qs},
        {"yuichi", u"ゆういち"_qs},
        {"ryuichi", u"りゅういち"_qs},
        {"shoichi", u"しょういち"_qs},
        {"shuichi", u"しゅういち"_qs},
        {"kotaro", u"こうたろう"_qs},
        {"shotaro", u"しょうたろう"_qs},
        {"ryutaro", u"りゅうたろう"_qs},
        {"yutaro", u"ゆうたろう"_qs},
        {"shogo", u"しょうご"_qs},
        {"yuto", u"ゆうと"_qs},
        {"yuya", u"ゆうや"_qs},
        {"yuma", u"ゆうま"_qs},
        {"ryoma", u"りょうま"_qs},
        {"yudai", u"ゆうだい"_qs},
        {"ryunosuke", u"りゅうのすけ"_qs},
        {"kosei", u"こうせい"_qs},
        {"koki", u"こうき"_qs},
        {"ryo", u"りょう"_qs},
        {"ryu", u"りゅう"_qs},
        {"sho", u"しょう"_qs},
        {"yu", u"ゆう"_qs},
        {"shu", u"しゅう"_qs},
        // Given names of other languages.
        {"john", u"じょん"_qs},
        {"james", u"じぇーむず"_qs},
        {"mary", u"めありー"_qs},
        {"michael", u"まいける"_qs},
        {"david", u"でいびっど"_qs},
        {"william", u"うぃりあむ"_qs},
        {"richard", u"りちゃーど"_qs},
        {"robert", u"ろばーと"_qs},
        {"thomas", u"とーます"_qs},
        {"christopher", u"くりすとふぁー"_qs},
        {"charles", u"ちゃーるず"_qs},
        {"joseph", u"じょせふ"_qs},
        {"daniel", u"だにえる"_qs},
        {"matthew", u"ましゅー"_qs},
        {"anthony", u"あんそにー"_qs},
        {"steven", u"すてぃーぶん"_qs},
        {"stephen", u"すてぃーぶん"_qs},
        {"george", u"じょーじ"_qs},
        {"peter", u"ぴーたー"_qs},
        {"michelle", u"みしぇる"_qs},
        {"mike", u"まいく"_qs},
        {"kate", u"けいと"_qs},
        {"anne", u"あん"_qs},
        {"jane", u"じぇーん"_qs},
        {"rose", u"ろーず"_qs},
        {"joe", u"じょー"_qs},
        {"zoe", u"ぞーい"_qs},
        {"sue", u"すー"_qs},
        {"dave", u"でいぶ"_qs},
        {"steve", u"すてぃーぶ"_qs},
        {"elizabeth", u"えりざべす"_qs},
        {"sarah", u"さら"_qs},
        {"emma", u"えま"_qs},
        {"sophia", u"そふぃあ"_qs},
        {"laura", u"ろーら"_qs},
        {"diana", u"だいあな"_qs},
        {"theodore", u"せおどあ"_qs},
        {"jean", u"じゃん"_qs},
        {"pierre", u"ぴえーる"_qs},
        {"jose", u"ほせ"_qs},
        {"juan", u"ふあん"_qs},
        {"jesus", u"へすす"_qs},
        {"hans", u"はんす"_qs},
        {"jurgen", u"ゆるげん"_qs},
        {"muller", u"みゅらー"_qs},
        {"mueller", u"みゅらー"_qs},
        {"schmidt", u"しゅみっと"_qs},
        {"smith", u"すみす"_qs},
        {"johnson", u"じょんそん"_qs},
        {"brown", u"ぶらうん"_qs},
        {"jones", u"じょーんず"_qs},
        {"davis", u"でいびす"_qs},
        {"doe", u"どう"_qs},
        {"white", u"ほわいと"_qs},
        {"lee", u"りー"_qs},
        {"young", u"やんぐ"_qs},
        {"wright", u"らいと"_qs},
        {"campbell", u"きゃんべる"_qs},
        {"cook", u"くっく"_qs},
        {"moore", u"むーあ"_qs},
        {"nguyen", u"ぐえん"_qs},
        {"zhang", u"ちゃん"_qs},
        {"wang", u"わん"_qs},
        {"chen", u"ちぇん"_qs},
        {"liu", u"りゅう"_qs},
        {"li", u"りー"_qs},
        {"kim", u"きむ"_qs},
        {"park", u"ぱく"_qs},
    };
    return names;
}

// Japanese romaji: the kana of each syllable, Hepburn, Kunrei and Nihon-shiki spellings alike,
// in the kana that names are written in today (wi, we and wo as い, え and お).
const QHash<QByteArray, QString>& Syllables() {
    // A key is a consonant spelling and one vowel, three letters at the longest, which is why
    // Romaji tries no more than three. l, v, q and x have no row, so a word with one of them fails
    // as romaji and goes on to EnglishWord.
    static const QHash<QByteArray, QString> table = [] {
        QHash<QByteArray, QString> t;
        // The kana stand in the order of vowels, and - holds the place of a syllable that gets no
        // key: in the y row it keeps ゆ under u and よ under o.
        const auto row = [&t](const char* consonant, const char16_t* kana) {
            static const char vowels[] = "aiueo";
            const QString k = QString::fromUtf16(kana);
            const QStringList each = k.split(u' ');
            for (int v = 0; v < 5; ++v) {
                if (each.value(v) != u"-") {
                    t.insert(QByteArray(consonant) + vowels[v], each.value(v));
                }
            }
        };
        row("", u"あ い う え お");
        row("k", u"か き く け こ");
        row("g", u"が ぎ ぐ げ ご");
        row("s", u"さ し す せ そ");
        row("z", u"ざ じ ず ぜ ぞ");
        row("t", u"た ち つ て と");
        row("d", u"だ ぢ づ で ど");
        row("n", u"な に ぬ ね の");
        row("h", u"は ひ ふ へ ほ");
        row("b", u"ば び ぶ べ ぼ");
        row("p", u"ぱ ぴ ぷ ぺ ぽ");
        row("m", u"ま み む め も");
        row("y", u"や - ゆ - よ");
        row("r", u"ら り る れ ろ");
        row("w", u"わ い - え お");
        row("f", u"ふぁ ふぃ ふ ふぇ ふぉ");
        row("sh", u"しゃ し しゅ しぇ しょ");
        row("ch", u"ちゃ ち ちゅ ちぇ ちょ");
        row("j", u"じゃ じ じゅ じぇ じょ");
        row("ts", u"- - つ - -");
        // Syllables with a small ゃ, ゅ or ょ are built on the i kana of the consonant: k with き
        // gives きゃ, きゅ and きょ. As s has し, z じ and t ち, the Kunrei syu, zyo and tya read like shu,
        // jo and cha.
        for (const auto& [c, i] : {std::pair{"k", u"き"},
                                   {"g", u"ぎ"},
                                   {"s", u"し"},
                                   {"z", u"じ"},
                                   {"t", u"ち"},
                                   {"c", u"ち"},
                                   {"d", u"ぢ"},
                                   {"n", u"に"},
                                   {"h", u"ひ"},
                                   {"b", u"び"},
                                   {"p", u"ぴ"},
                                   {"m", u"み"},
                                   {"r", u"り"},
                                   {"j", u"じ"}}) {
            const QString small = QString::fromUtf16(i);
            t.insert(QByteArray(c) + "ya", small + u'ゃ');
            t.insert(QByteArray(c) + "yu", small + u'ゅ');
            t.insert(QByteArray(c) + "yo", small + u'ょ');
        }
        t.remove("cya");
        t.remove("cyu");
        t.remove("cyo");
        return t;
    }();
    return table;
}

// The hiragana of a word of Japanese romaji; nothing when it is not one.
std::optional<QString> Romaji(Word w) {
    const QHash<QByteArray, QString>& table = Syllables();
    // Names written without the long vowel of their last syllable: Taro, Ichiro, Jiro (but Hiro).
    if (w.size() >= 4 && w.endsWith("ro") && (!w.endsWith("hiro") || w.endsWith("chiro"))) {
        // Taro becomes tarou and gives たろう, while Yoshihiro keeps its short o. w is a copy, so
        // EnglishWord still gets the word as it was written when this reader gives up.
        w += 'u';
    }
    QString out;
    qsizetype i = 0;
    // Each round writes one piece and moves i past it, the table coming last. The n has to be
    // judged before the lookup: kenichi would otherwise match ni and give けにち.
    while (i < w.size()) {
        const char c = w[i];
        const char next = At(w, i + 1);
        if (c == '\'' || c == '-') {
            ++i;
            continue;
        }
        if (c == ':') {
            // ō at the start of a word is mostly 大 (Ōno おおの), elsewhere the long o of とう.
            const char before = At(w, i - 1);
            // Any other long vowel is written a second time: yu:ko gives ゆうこ. Words puts a : only
            // after a vowel, so the letter before it has a key in the table.
            out += before == 'o' ? QString(i == 1 ? u'お' : u'う') : table.value(QByteArray(1, before));
            ++i;
            continue;
        }
        // A vowel or y after the h makes it the start of a syllable instead: Kohaku is こはく.
        if (c == 'h' && At(w, i - 1) == 'o' && !IsVowel(next) && next != 'y') {
            // Satoh, Ohno: the h of a long o.
            out += i == 1 ? u'お' : u'う';
            ++i;
            continue;
        }
        if (c == 'n') {
            // Decides between ん and the n row. In Kenichi the n is at 2, an e stands before it and
            // the five letters from there are nichi, so ん is written and the i begins いち: けんいち. In
            // Konnichi the second n has an n before it, not a vowel, and stays に.
            const bool syllabic = [&] {
                if (next == '\'' || next == '-' || next == '\0') {
                    return true;
                }
                if (next == 'y') {
                    return i > 0; // Shinya, Jun'ya: a name hardly begins with にゃ, nor holds one
                }
                if (IsVowel(next)) {
                    // Kenichi, Shunichi: -nichi after a vowel is ん and いち, the name part 一.
                    return i > 0 && IsVowel(At(w, i - 1)) && w.mid(i, 5) == "nichi";
                }
                return true;
            }();
            if (syllabic) {
                out += u'ん';
                // The apostrophe or hyphen has served its purpose once ん is written and is passed
                // over with the n.
                i += next == '\'' || next == '-' ? 2 : 1;
                // nn before a consonant or at the end: one ん.
                if (next == 'n' && !IsVowel(At(w, i + 1)) && At(w, i + 1) != 'y') {
                    // i stands on the second n here. In Ann nothing follows it and it is dropped;
                    // in Konno the o after it needs it, so it stays and gives こんの.
                    ++i;
                }
                continue;
            }
        }
        if (c == 'm' && (next == 'b' || next == 'p' || next == 'm')) {
            out += u'ん'; // Hepburn's m before b, p and m: Shimbashi, Homma
            ++i;
            continue;
        }
        // っ only before the consonants it stands before in Japanese.
        if (std::string_view("kstpcgzdbfj").find(c) != std::string_view::npos &&
            (next == c || (c == 't' && next == 'c' && At(w, i + 2) == 'h'))) {
            // Only the first of the pair is used up, the second goes to the table with its vowel:
            // Hattori is は, っ for the first t, then とり. The rr of Harry is not taken here and
            // finds no key, which sends the word to EnglishWord.
            out += u'っ';
            ++i;
            continue;
        }
        bool found = false;
        for (qsizetype len = 3; len >= 1 && !found; --len) {
            // Keeps the view below inside the word, since fromRawData takes the length as given.
            if (i + len > w.size()) {
                continue;
            }
            const auto kana = table.constFind(QByteArray::fromRawData(w.constData() + i, len));
            if (kana != table.constEnd()) {
                out += *kana;
                i += len;
                found = true;
            }
        }
        // One letter without a place refuses the whole word, and the kana collected so far are
        // dropped.
        if (!found) {
            return std::nullopt;
        }
    }
    return out;
}

// English spelling, roughly as Japanese writes the name in katakana.
class EnglishWord {
public:
    // Takes one part of a word. The signs ' and : serve Romaji only; without them O'Brien is read
    // as one run of letters.
    explicit EnglishWord(Word w) : w_(std::move(w)) { w_.replace("'", "").replace(":", ""); }

    // SilentE is asked first, since its e would otherwise count as a vowel. Each branch moves i_
    // on by at least one letter, and the loop ends because of that. Consonant takes the vowel
    // after it as well, so Vowels is called from here for a vowel with no consonant sound to carry
    // it, as at the start of a word.
    QString Kana() {
        while (i_ < w_.size()) {
            if (SilentE()) {
                ++i_;
            } else if (IsVowelAt(i_)) {
                Vowels("");
            } else {
                Consonant();
            }
        }
        return out_;
    }

private:
    bool IsVowelAt(qsizetype i) const {
        const char c = At(w_, i);
        if (IsVowel(c)) {
            return true;
        }
        // y is a vowel unless a vowel follows it (Amy, Lynn; but Yoko, Maya).
        return c == 'y' && i > 0 && !IsVowel(At(w_, i + 1));
    }

    // One consonant sound, then its vowel.
    void Consonant() {
        const char c = w_[i_];
        const char n = At(w_, i_ + 1);
        const auto starts = [this](const char* s) { return QByteArrayView(w_).sliced(i_).startsWith(s); };
        QByteArray sound;
        qsizetype len = 1;
        bool geminate = false;
        // The order of the tests matters: chr, and an opening ch with no vowel after it (Chloe),
        // have to be met before plain ch, and the groups before single letters. sound becomes the
        // key into the tables of Vowels and Lone, len counts the letters used up, and geminate
        // asks for a っ in front.
        if (starts("sch")) {
            sound = "sh", len = 3;
        } else if (starts("tch")) {
            sound = "ch", len = 3, geminate = true;
        } else if (starts("chr") || (starts("ch") && i_ == 0 && !IsVowelAt(2))) {
            sound = "k", len = 2;
        } else if (starts("ch")) {
            sound = "ch", len = 2;
        } else if (starts("ck") || starts("cc") || starts("kk")) {
            sound = "k", len = 2, geminate = true;
        } else if (starts("tt") || starts("pp")) {
            sound = QByteArray(1, c), len = 2, geminate = true;
        } else if (starts("ph")) {
            sound = "f", len = 2;
        } else if (starts("sh")) {
            sound = "sh", len = 2;
        } else if (starts("th")) {
            sound = i_ == 0 ? "t" : "s", len = 2;
        } else if (starts("gh")) {
            // Inside a word gh is silent: the empty sound writes nothing, and a vowel after it is
            // left to the loop in Kana.
            sound = i_ == 0 ? "g" : "", len = 2;
        } else if (i_ == 0 && (starts("kn") || starts("wr") || starts("ps"))) {
            sound = QByteArray(1, n), len = 2;
        } else if (starts("wh")) {
            sound = "w", len = 2;
        } else if (starts("qu")) {
            sound = "kw", len = 2;
        } else if (c == 'x') {
            if (i_ == 0) {
                sound = "z";
            } else {
                // x stands for two sounds; the first is written here and the s goes on below: Max
                // is まっくす.
                out_ += u"っく";
                sound = "s";
            }
        } else if (c == 'c') {
            sound = n == 'e' || n == 'i' || n == 'y' ? "s" : "k";
        } else if (c == 'g') {
            sound = (n == 'e' || n == 'i' || n == 'y') && i_ + 1 < w_.size() ? "j" : "g";
        } else if (c == 'l') {
            sound = "l"; // the r row, but る where r only lengthens: Hill, Paul
        } else if (c == 'v') {
            // Kevin is けびん, in line with the v of the known names above.
            sound = "b";
        } else if (c == 'q') {
            sound = "k";
        } else if (c == 'y') {
            sound = "y";
        } else if (c == '-') {
            ++i_;
            return;
        } else {
            sound = QByteArray(1, c);
        }
        // Doubled letters sound once.
        if (len == 1 && n == c) {
            // The pairs named above have len 2 already; this is for the rest, so the ll of Molly
            // is one sound: もりー.
            len = 2;
        }
        // っ needs a kana before it to follow, so none is written at the start of a word, nor after
        // ん or another っ. Becker is べ, っ and かー.
        if (geminate && !out_.isEmpty() && out_.back() != u'っ' && out_.back() != u'ん') {
            out_ += u'っ';
        }
        i_ += len;
        // i_ is already behind the consonant, so SilentE judges the letter after it. In Blake the
        // e after k is silent: Lone writes く, and the loop in Kana then passes over the e, giving
        // ぶれいく.
        if (IsVowelAt(i_) && !sound.isEmpty() && !SilentE()) {
            Vowels(sound);
        } else {
            Lone(sound);
        }
    }

    // A final e after a consonant is silent where the word has another vowel (Kate, George).
    bool SilentE() const {
        // The e must be the last letter or have only a final s behind it. The search for another
        // vowel leaves out the letter right before the e. Dre has no other vowel, so its e is
        // sounded: どれ.
        if (At(w_, i_) != 'e' || (i_ + 1 != w_.size() && !(i_ + 2 == w_.size() && At(w_, i_ + 1) == 's'))) {
            return false;
        }
        for (qsizetype k = 0; k + 1 < i_; ++k) {
            if (IsVowelAt(k)) {
                return true;
            }
        }
        return false;
    }

    // Writes a consonant that no sounded vowel follows. i_ must already be past it: At(w_, i_) is
    // then the next letter, and i_ at the end of w_ means that the consonant closes the word.
    void Lone(const QByteArray& sound) {
        static const QHash<QByteArray, QString> lone{
            {"k", u"く"_qs}, {"g", u"ぐ"_qs},  {"s", u"す"_qs},  {"sh", u"しゅ"_qs}, {"z", u"ず"_qs},
            {"j", u"じ"_qs}, {"t", u"と"_qs},  {"ch", u"ち"_qs}, {"d", u"ど"_qs},    {"n", u"ん"_qs},
            {"f", u"ふ"_qs}, {"b", u"ぶ"_qs},  {"p", u"ぷ"_qs},  {"m", u"む"_qs},    {"y", u"い"_qs},
            {"w", u"う"_qs}, {"kw", u"く"_qs}, {"r", u"る"_qs},  {"l", u"る"_qs},    {"h", QString()},
            {"", QString()},
        };
        // VowelSounds takes a single r after a vowel itself when no vowel follows; a doubled one,
        // as in Starr, comes here and gives すたー.
        if (sound == "r" && !out_.isEmpty() && Ends(out_.back())) {
            if (out_.back() != u'ー') {
                out_ += u'ー'; // the r after a vowel: Carter, Turner
            }
            return;
        }
        // The b or p itself is still to come: Hampton is は, ん, ぷ and とん.
        if (sound == "m" && (At(w_, i_) == 'b' || At(w_, i_) == 'p')) {
            out_ += u'ん';
            return;
        }
        if (sound == "s" && i_ == w_.size() && !out_.isEmpty()) {
            // A plural's s after a voiced sound: Jones, Williams; after t: Roberts.
            const QChar last = out_.back();
            // The と already written is changed, not added to: ろばーと becomes ろばーつ.
            if (last == u'と') {
                out_.back() = u'つ';
                return;
            }
            // After these kana the s stays unvoiced and falls through to す, as at the end of まっくす.
            if (last != u'く' && last != u'ぷ' && last != u'ふ' && last != u'っ') {
                out_ += u'ず';
                return;
            }
        }
        out_ += lone.value(sound);
    }

    // ー is tested apart because it lies in the katakana block, outside the range for hiragana.
    static bool Ends(QChar k) {
        // A kana that ends in a vowel sound, after which r only lengthens it.
        return k != u'ん' && k != u'っ' && k.unicode() >= 0x3041 && k.unicode() <= 0x3093 ? true : k == u'ー';
    }

    // The vowel letters at i_, and an r that only colours them, as vowel sounds (a i u e o, : long).
    QByteArray VowelSounds(const QByteArray& sound) {
        // Moves i_ past the vowel letters and, where an r, w or gh only shapes them, past those
        // too. The first rule that fits returns: r, w, igh, the vowel before a silent e, a final
        // y, the fixed groups, and last the letters one by one.
        const qsizetype start = i_;
        qsizetype end = i_;
        while (end < w_.size() && IsVowelAt(end)) {
            ++end;
        }
        QByteArray letters = w_.mid(start, end - start);
        if (sound == "w" && letters == "a" && (At(w_, end) == 'l' || At(w_, end) == 'r')) {
            letters = "o"; // Walter, Ward, Warren
        }
        i_ = end;
        const char after = At(w_, end);
        const bool final = end == w_.size();
        // An r before a vowel or another r is left for Consonant, which starts the next syllable
        // with it: Harry is はりー.
        const bool rColoured = after == 'r' && !IsVowelAt(end + 1) && At(w_, end + 1) != 'r';
        // A vowel, one consonant and a final e: Kate, Mike, Jones, Luke.
        const bool magic = letters.size() == 1 && after != '\0' && after != 'r' && !IsVowelAt(end) &&
                           At(w_, end + 1) == 'e' &&
                           (end + 2 == w_.size() || (end + 3 == w_.size() && At(w_, end + 2) == 's'));
        static const QHash<QByteArray, QByteArray> groups{
            {"ee", "i:"}, {"ea", "i:"}, {"ie", "i:"},  {"ei", "ei"}, {"ey", "ei"}, {"ai", "ei"},
            {"ay", "ei"}, {"oo", "u:"}, {"ou", "au"},  {"oa", "o:"}, {"oe", "o:"}, {"au", "o:"},
            {"oi", "oi"}, {"oy", "oi"}, {"ue", "yu:"}, {"ae", "e"},
        };
        QByteArray sounds;
        if (rColoured) {
            ++i_;
            if (letters == "o" || letters == "oo" || letters == "oa" || letters == "ou") {
                return "o:";
            }
            // Pierce has ie before the r, which gives ia and so ぴあす.
            if (letters == "ee" || letters == "ea" || letters == "ie") {
                return "ia";
            }
            return letters.size() == 1 ? QByteArray("a:") : letters.left(letters.size() - 1) + "a:";
        }
        // ow, aw, ew (the w not before a vowel): Brown, Shaw, Andrew.
        if (after == 'w' && !IsVowel(At(w_, end + 1)) && letters.size() == 1) {
            // The w is used up with the vowel: Shaw gets o: and is しょー, Andrew gets yu: and is
            // あんどりゅー.
            ++i_;
            return letters == "o" ? "au" : letters == "a" ? "o:" : "yu:";
        }
        if (letters.size() == 1 && after == 'g' && At(w_, end + 1) == 'h' && letters == "i") {
            // Knight: kn is the sound n, igh gives ai and t is と, together ないと.
            i_ += 2;
            return "ai";
        }
        if (magic) {
            // Luke gets u: and is るーく. The e is not taken here; SilentE passes over it later.
            static const QHash<QByteArray, QByteArray> longs{{"a", "ei"}, {"i", "ai"}, {"y", "ai"},
                                                             {"o", "o:"}, {"u", "u:"}, {"e", "i:"}};
            return longs.value(letters);
        }
        // Has to come before the groups, where ey is ei. That holds inside a word, as in Reynolds,
        // but Sidney ends in a long i: しどにー.
        if ((letters == "y" || letters == "ie" || letters == "ey") && final) {
            return "i:";
        }
        if (const auto g = groups.constFind(letters); g != groups.constEnd()) {
            return *g;
        }
        // Williams has ia, which is in no group, and gives り and あ. Bruno keeps its う, as a vowel
        // follows the n: ぶるの.
        for (qsizetype k = 0; k < letters.size(); ++k) {
            char v = letters[k];
            if (v == 'y') {
                v = 'i';
            } else if (v == 'u' && k + 1 == letters.size() && !final && !IsVowelAt(end + 1)) {
                v = 'a'; // a closed u: Duncan, Hunter, Justin
            }
            sounds += v;
        }
        return sounds;
    }

    void Vowels(const QByteArray& sound) {
        // Unlike in Syllables, ti is てぃ here and not ち: Martin is まーてぃん. The r and l rows are the
        // same; the two sounds part only in Lone.
        static const QHash<QByteArray, std::array<const char16_t*, 5>> kana{
            {"", {u"あ", u"い", u"う", u"え", u"お"}},
            {"k", {u"か", u"き", u"く", u"け", u"こ"}},
            {"g", {u"が", u"ぎ", u"ぐ", u"げ", u"ご"}},
            {"s", {u"さ", u"し", u"す", u"せ", u"そ"}},
            {"z", {u"ざ", u"じ", u"ず", u"ぜ", u"ぞ"}},
            {"t", {u"た", u"てぃ", u"とぅ", u"て", u"と"}},
            {"d", {u"だ", u"でぃ", u"どぅ", u"で", u"ど"}},
            {"n", {u"な", u"に", u"ぬ", u"ね", u"の"}},
            {"h", {u"は", u"ひ", u"ふ", u"へ", u"ほ"}},
            {"f", {u"ふぁ", u"ふぃ", u"ふ", u"ふぇ", u"ふぉ"}},
            {"b", {u"ば", u"び", u"ぶ", u"べ", u"ぼ"}},
            {"p", {u"ぱ", u"ぴ", u"ぷ", u"ぺ", u"ぽ"}},
            {"m", {u"ま", u"み", u"む", u"め", u"も"}},
            {"y", {u"や", u"い", u"ゆ", u"いぇ", u"よ"}},
            {"r", {u"ら", u"り", u"る", u"れ", u"ろ"}},
            {"l", {u"ら", u"り", u"る", u"れ", u"ろ"}},
            {"w", {u"わ", u"うぃ", u"う", u"うぇ", u"うぉ"}},
            {"kw", {u"くぁ", u"くぃ", u"く", u"くぇ", u"くぉ"}},
            {"sh", {u"しゃ", u"し", u"しゅ", u"しぇ", u"しょ"}},
            {"ch", {u"ちゃ", u"ち", u"ちゅ", u"ちぇ", u"ちょ"}},
            {"j", {u"じゃ", u"じ", u"じゅ", u"じぇ", u"じょ"}},
        };
        // yu joins its consonant in one kana with a small ゅ, which the five vowels above cannot
        // give: the mue of Samuel is みゅー.
        static const QHash<QByteArray, const char16_t*> withYu{
            {"", u"ゆ"},     {"k", u"きゅ"},  {"g", u"ぎゅ"}, {"s", u"しゅ"}, {"z", u"じゅ"}, {"t", u"てゅ"},
            {"d", u"でゅ"},  {"n", u"にゅ"},  {"h", u"ひゅ"}, {"f", u"ふゅ"}, {"b", u"びゅ"}, {"p", u"ぴゅ"},
            {"m", u"みゅ"},  {"y", u"ゆ"},    {"r", u"りゅ"}, {"l", u"りゅ"}, {"w", u"ゆ"},   {"kw", u"きゅ"},
            {"sh", u"しゅ"}, {"ch", u"ちゅ"}, {"j", u"じゅ"},
        };
        const QByteArray sounds = VowelSounds(sound);
        const auto row = kana.constFind(sound);
        bool first = true;
        // Only the first sound joins the consonant, later ones take the plain vowel row. Taylor is
        // t with ei, て and い, then l with o:, ろー.
        for (qsizetype k = 0; k < sounds.size(); ++k) {
            const char v = sounds[k];
            if (v == ':') {
                if (!out_.endsWith(u'ー')) {
                    out_ += u'ー';
                }
                continue;
            }
            if (v == 'y' && first && k + 1 < sounds.size() && sounds[k + 1] == 'u') {
                out_ += QString::fromUtf16(withYu.value(sound, u"ゆ"));
                ++k;
                first = false;
                continue;
            }
            const int index = int(std::string_view("aiueo").find(v));
            const auto& five = first && row != kana.constEnd() ? *row : kana.value("");
            out_ += QString::fromUtf16(five[size_t(index)]);
            first = false;
        }
    }

    Word w_;
    // The next letter to read. out_ is looked back at as well as added to, since っ, ー and a final
    // s depend on the last kana written.
    qsizetype i_ = 0;
    QString out_;
};

} // namespace

bool IsLatinName(QStringView text) {
    // Does the whole parse and drops the words, so the answer is true exactly when LatinReading
    // gives a reading.
    return Words(text).has_value();
}

std::optional<QString> LatinReading(QStringView text) {
    const std::optional<std::vector<Word>> words = Words(text);
    if (!words) {
        return std::nullopt;
    }
    // Initials by the letters' names: J. Smith じぇーすみす.
    static const char16_t* const letters[] = {
        u"えー",   u"びー",   u"しー", u"でぃー", u"いー",       u"えふ",     u"じー", u"えいち", u"あい",
        u"じぇー", u"けー",   u"える", u"えむ",   u"えぬ",       u"おー",     u"ぴー", u"きゅー", u"あーる",
        u"えす",   u"てぃー", u"ゆー", u"ぶい",   u"だぶりゅー", u"えっくす", u"わい", u"ぜっと"};
    const QHash<QByteArray, QString>& known = KnownNames();
    QString reading;
    for (const Word& word : *words) {
        const QList<QByteArray> parts = word.split('-');
        // Asked before Romaji because a known name may fit romaji too: Jane would be じゃね, and the
        // table gives じぇーん. A word without a hyphen is a single part.
        const bool allKnown = std::all_of(parts.begin(), parts.end(),
                                          [&known](const QByteArray& p) { return known.contains(p); });
        if (word.size() == 1) {
            reading += QString::fromUtf16(letters[word[0] - 'a']);
        } else if (allKnown) {
            for (const QByteArray& part : parts) {
                reading += known.value(part);
            }
        } else if (const std::optional<QString> romaji = Romaji(word)) {
            reading += *romaji;
        } else {
            // Reached when the word as a whole is no romaji. In Jean-Luc the table gives じゃん and
            // EnglishWord らく; an empty part, from a hyphen at either end, adds nothing.
            for (const QByteArray& part : parts) {
                reading += known.contains(part) ? known.value(part) : EnglishWord(part).Kana();
            }
        }
    }
    return reading;
}
