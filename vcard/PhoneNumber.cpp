#include "vcard/PhoneNumber.h"

namespace {

bool IsSeparator(QChar c) {
    return c.isSpace() || c == u'-' || c == u'.' || c == u'/' || c == u'(' || c == u')';
}

} // namespace

std::optional<QString> BookNumber(QStringView text) {
    // Full-width digits and signs, as Japanese address books sometimes keep them.
    QString t = text.toString().normalized(QString::NormalizationForm_KC).trimmed();
    if (t.startsWith(u"tel:", Qt::CaseInsensitive)) {
        t.remove(0, 4);
        // A tel: address may carry parameters (";ext=", ";phone-context=").
        t.truncate(t.indexOf(u';') < 0 ? t.size() : t.indexOf(u';'));
    }
    QString prefix;
    if (t.startsWith(u'+')) {
        t.remove(0, 1);
        if (t.startsWith(u"81")) {
            t.remove(0, 2);
            // "+81 (0)3 ..." writes the trunk 0 that the country code replaces.
            const QString rest = t.trimmed();
            if (rest.startsWith(u"(0)")) {
                t = rest.mid(3);
            }
            prefix = QStringLiteral("0");
        } else {
            prefix = QStringLiteral("010-");
        }
    }
    QString out = prefix;
    bool pendingHyphen = false;
    for (const QChar c : t) {
        if (c >= u'0' && c <= u'9') {
            if (pendingHyphen && !out.isEmpty() && !out.endsWith(u'-')) {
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
    // "+81 3 ..." leaves the separator after the country code as "0-3": the 0 belongs to the area code.
    if (prefix == u"0" && out.startsWith(u"0-")) {
        out.remove(1, 1);
    }
    return out;
}
