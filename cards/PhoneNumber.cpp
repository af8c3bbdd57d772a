#include "cards/PhoneNumber.h"

#include "book/EntryRules.h"

#include <phonenumbers/phonenumberutil.h>

#include <algorithm>

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

bool IsSeparator(QChar c) {
    return c.isSpace() || c == u'-' || c == u'.' || c == u'/' || c == u'(' || c == u')';
}

bool IsPause(QChar c) {
    return c == u'p' || c == u'w' || c == u',' || c == u';';
}

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Where the extension begins, and where its marker does; -1 without one.
std::pair<qsizetype, qsizetype> ExtensionAt(const QString& t) {
    for (const QString& marker : {u";ext="_qs, u"ext."_qs, u"ext"_qs, u"x"_qs}) {
        const qsizetype at = t.indexOf(marker, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            return {at, at + marker.size()};
        }
    }
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (IsPause(t[i].toLower())) {
            return {i, i + 1};
        }
    }
    return {-1, -1};
}

// The extension as a label shows it: digits, "#" and "*", the pauses between them dropped.
std::optional<QString> Extension(QStringView text) {
    QString out;
    for (const QChar c : text) {
        if (IsDigit(c) || c == u'#' || c == u'*') {
            out += c;
        } else if (!IsSeparator(c) && !IsPause(c.toLower())) {
            return std::nullopt;
        }
    }
    if (out.isEmpty()) {
        return std::nullopt;
    }
    return out;
}

// A word beside a number ("(US)", "Nickname4") has two letters in a row before any digit; an
// extension's marker ("ext.", "0312345678;ext=1") is no word.
bool IsWord(QStringView token) {
    if (token.startsWith(u"ext", Qt::CaseInsensitive)) {
        return false;
    }
    for (qsizetype i = 1; i < token.size() && !IsDigit(token[i - 1]); ++i) {
        if (token[i - 1].isLetter() && token[i].isLetter()) {
            return true;
        }
    }
    return false;
}

// The words before and after the number, taken out of t. Words among its digits stay: leaving
// them out would make another number.
QStringList TakeWords(QString& t) {
    if (std::none_of(t.cbegin(), t.cend(), [](QChar c) { return c.isLetter(); })) {
        return {};
    }
    QStringList tokens = t.split(u' ', Qt::SkipEmptyParts);
    QStringList before;
    QStringList after;
    while (!tokens.isEmpty() && IsWord(tokens.front())) {
        before << tokens.takeFirst();
    }
    while (!tokens.isEmpty() && IsWord(tokens.back())) {
        after.prepend(tokens.takeLast());
    }
    if (before.isEmpty() && after.isEmpty()) {
        return {};
    }
    t = tokens.join(u' ');
    return before + after;
}

// The digits as written, each run of separators one hyphen between them, after prefix.
std::optional<QString> Hyphenated(QStringView t, const QString& prefix) {
    QString out = prefix;
    bool pendingHyphen = false;
    for (const QChar c : t) {
        if (IsDigit(c)) {
            if (pendingHyphen && out.size() > prefix.size() && !out.endsWith(u'-')) {
                out += u'-';
            }
            pendingHyphen = false;
            out += c;
        } else if (IsSeparator(c)) {
            pendingHyphen = true;
        } else {
            return std::nullopt;
        }
    }
    if (out == prefix) {
        return std::nullopt;
    }
    return out;
}

// The text after the first n digits (and the separators right after them).
QStringView AfterDigits(QStringView t, qsizetype n) {
    qsizetype i = 0;
    while (i < t.size() && n > 0) {
        n -= IsDigit(t[i]) ? 1 : 0;
        ++i;
    }
    while (i < t.size() && IsSeparator(t[i])) {
        ++i;
    }
    return t.sliced(i);
}

// The number as written: "+81" and its trunk 0 the leading 0, another country code after 010,
// the trunk digits after it left out.
std::optional<QString> AsWritten(QStringView t, int countryCode, qsizetype trunk) {
    if (!t.startsWith(u'+')) {
        return Hyphenated(t, QString());
    }
    t = t.sliced(1);
    if (countryCode != 81) {
        if (trunk == 0 || countryCode == 0) {
            return Hyphenated(t, QStringLiteral("010-"));
        }
        const QString code = QString::number(countryCode);
        return Hyphenated(AfterDigits(AfterDigits(t, code.size()), trunk), u"010-"_qs + code + u'-');
    }
    // The trunk 0 that the country code replaces, written or not, in parentheses or not.
    qsizetype i = 2;
    while (i < t.size() && IsSeparator(t[i]) && t[i] != u'(') {
        ++i;
    }
    if (t.sliced(i).startsWith(u"(0)")) {
        i += 3;
    } else if (i < t.size() && t[i] == u'0') {
        ++i;
    }
    while (i < t.size() && IsSeparator(t[i]) && t[i] != u'(') {
        ++i;
    }
    return Hyphenated(t.sliced(i), QStringLiteral("0"));
}

QString Digits(QStringView t) {
    QString out;
    for (const QChar c : t) {
        if (IsDigit(c)) {
            out += c;
        }
    }
    return out;
}

// Hyphens for the spaces and signs of libphonenumber's forms ("010 44 20 7946 0000").
QString WithHyphens(const std::string& formatted) {
    return *Hyphenated(QString::fromStdString(formatted), QString());
}

// t holds digits, separators and perhaps a leading "+".
std::optional<QString> DialledFromJapan(QStringView t) {
    // A number of Japan grouped by the user stays as written, valid or not: most of a Japanese
    // address book needs no parse (010 leads a call abroad).
    if (!t.startsWith(u'+') && std::any_of(t.begin(), t.end(), IsSeparator) &&
        !Digits(t).startsWith(u"010")) {
        return Hyphenated(t, QString());
    }
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    if (util.Parse(t.toString().toStdString(), "JP", &parsed) != PhoneNumberUtil::NO_PARSING_ERROR) {
        return AsWritten(t, 0, 0);
    }
    const int country = parsed.country_code();
    if (!util.IsValidNumber(parsed)) {
        // Still, the trunk prefix written after another country code is never dialled from abroad
        // (+44 07700 …, +7 8 495 …), wherever libphonenumber found one.
        qsizetype trunk = 0;
        if (t.startsWith(u'+') && country != 81 && util.IsPossibleNumber(parsed)) {
            std::string national;
            util.GetNationalSignificantNumber(parsed, &national);
            const QString written = Digits(t).mid(QString::number(country).size());
            trunk = written.endsWith(QString::fromStdString(national))
                        ? written.size() - qsizetype(national.size())
                        : 0;
        }
        return AsWritten(t, country, trunk);
    }
    std::string formatted;
    if (country != 81) {
        util.FormatOutOfCountryCallingNumber(parsed, "JP", &formatted);
        return WithHyphens(formatted);
    }
    // The user's grouping, where there is one.
    std::optional<QString> written = AsWritten(t, country, 0);
    if (written && written->contains(u'-')) {
        return written;
    }
    util.Format(parsed, PhoneNumberUtil::NATIONAL, &formatted);
    return WithHyphens(formatted);
}

} // namespace

std::optional<BookPhone> BookNumber(QStringView text) {
    // Full-width digits and signs, as Japanese address books sometimes keep them.
    QString t = text.toString().normalized(QString::NormalizationForm_KC).trimmed();
    if (t.startsWith(u"tel:", Qt::CaseInsensitive)) {
        t.remove(0, 4);
        // Of a tel: address's parameters only the extension is kept (not ";phone-context=").
        const qsizetype ext = t.indexOf(u";ext=", 0, Qt::CaseInsensitive);
        const QString extension = ext < 0 ? QString() : t.mid(ext + 5).section(u';', 0, 0);
        t.truncate(t.indexOf(u';') < 0 ? t.size() : t.indexOf(u';'));
        if (!extension.isEmpty()) {
            t += u";ext="_qs + extension;
        }
    }
    BookPhone phone;
    phone.words = TakeWords(t);
    if (const auto [at, after] = ExtensionAt(t); at >= 0) {
        const std::optional<QString> extension = Extension(QStringView(t).sliced(after));
        if (!extension) {
            return std::nullopt;
        }
        phone.extension = *extension;
        t.truncate(at);
    }
    t = t.trimmed();
    const qsizetype start = t.startsWith(u'+') ? 1 : 0;
    if (t.isEmpty() ||
        !std::all_of(t.cbegin() + start, t.cend(), [](QChar c) { return IsDigit(c) || IsSeparator(c); })) {
        return std::nullopt;
    }
    std::optional<QString> number = DialledFromJapan(t);
    if (!number || !NumberIsValid(*number)) {
        return std::nullopt;
    }
    phone.number = std::move(*number);
    return phone;
}
