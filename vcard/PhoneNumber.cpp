#include "vcard/PhoneNumber.h"

#include "book/EntryRules.h"

#include <QStringList>

namespace {

bool IsSeparator(QChar c) {
    return c.isSpace() || c == u'-' || c == u'.' || c == u'/' || c == u'(' || c == u')';
}

bool IsPause(QChar c) {
    return c == u'p' || c == u'w' || c == u',' || c == u';';
}

// Where the extension begins, and where its marker does; -1 without one.
std::pair<qsizetype, qsizetype> ExtensionAt(const QString& t) {
    // Longer markers come first. If "ext" were tried before ";ext=", the text ";ext=12" would
    // leave "=12", which Extension refuses.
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

// Countries whose numbers are written after the country code with the trunk 0 of a call within
// the country, which a call from abroad leaves out (Italy's and others' numbers keep their 0).
const QStringList trunkZero{u"81"_qs, u"82"_qs, u"86"_qs, u"886"_qs, u"44"_qs, u"49"_qs, u"33"_qs, u"61"_qs};

// The country code at the start of t (past the "+"): one of those above, or the digits before the
// first separator; empty when there is no telling where it ends.
QString CountryCode(const QString& t) {
    for (const QString& code : trunkZero) {
        if (t.startsWith(code)) {
            return code;
        }
    }
    qsizetype i = 0;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
        ++i;
    }
    return i > 0 && i < t.size() && IsSeparator(t[i]) ? t.first(i) : QString();
}

// Where the number begins after the country code ending at i: past a "(0)", which marks the trunk
// 0 whatever the country, or where plainZero past a 0 written without parentheses, and past the
// separators around it.
qsizetype AfterTrunkZero(const QString& t, qsizetype i, bool plainZero) {
    const auto separators = [&t](qsizetype at) {
        while (at < t.size() && IsSeparator(t[at]) && t[at] != u'(') {
            ++at;
        }
        return at;
    };
    i = separators(i);
    if (QStringView(t).sliced(i).startsWith(u"(0)")) {
        i += 3;
    } else if (plainZero && i < t.size() && t[i] == u'0') {
        ++i;
    }
    return separators(i);
}

// The extension as a label shows it: digits, "#" and "*", the pauses between them dropped.
std::optional<QString> Extension(QStringView text) {
    QString out;
    for (const QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'#' || c == u'*') {
            out += c;
        } else if (!IsSeparator(c) && !IsPause(c.toLower())) {
            return std::nullopt;
        }
    }
    // A marker with nothing after it gives no value, and BookNumber then refuses the whole number.
    if (out.isEmpty()) {
        return std::nullopt;
    }
    return out;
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
    if (const auto [at, after] = ExtensionAt(t); at >= 0) {
        const std::optional<QString> extension = Extension(QStringView(t).sliced(after));
        if (!extension) {
            return std::nullopt;
        }
        phone.extension = *extension;
        t.truncate(at);
    }
    QString prefix;
    if (t.startsWith(u'+')) {
        t.remove(0, 1);
        const QString code = CountryCode(t);
        const qsizetype rest = AfterTrunkZero(t, code.size(), trunkZero.contains(code));
        if (code == u"81") {
            t.remove(0, rest);
            prefix = QStringLiteral("0");
        } else {
            // The country code stays apart from the number, which keeps its own first digit.
            t = code.isEmpty() ? t : code + u'-' + t.sliced(rest);
            prefix = QStringLiteral("010-");
        }
    }
    QString out = prefix;
    bool pendingHyphen = false;
    for (const QChar c : t) {
        if (c >= u'0' && c <= u'9') {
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
    if (out == prefix || !NumberIsValid(out)) {
        return std::nullopt;
    }
    phone.number = std::move(out);
    return phone;
}
