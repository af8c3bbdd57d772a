/*
 * Checks the server address a user types, reduces it to one stable key per account, and decides
 * which URLs may receive that account's password. The last decision rests on the registrable
 * domain, worked out from the public suffix rules, and on the loopback test for plain HTTP. Hosts
 * are brought to one form before they are compared, because the same host can be written in
 * several ways.
 */
#include "carddav/ServerAddress.h"

#include <QRegularExpression>
#include <algorithm>
#include <iterator>
#include <string_view>
#include <unordered_set>

namespace {

constexpr std::string_view publicSuffixRules[] = {
#include "PublicSuffixes.inc"
};

const std::unordered_set<std::string_view>& PublicSuffixRules() {
    // Built at the first call and kept. The views own no text; they point at the constant data of
    // the array above.
    static const std::unordered_set<std::string_view> rules(std::begin(publicSuffixRules),
                                                            std::end(publicSuffixRules));
    return rules;
}

// QUrl gives an IPv4 address in its dotted form (127.1 and 2130706433 are 127.0.0.1) and an IPv6
// one without brackets.
const QRegularExpression ipv4(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"));

bool IsAddress(const QString& host) {
    return host.contains(u':') || ipv4.match(host).hasMatch();
}

// Gives the explicit port if there is one, otherwise 443 for https and 80 for any other scheme.
int DefaultPort(const QUrl& url) {
    return url.port(url.scheme() == u"https" ? 443 : 80);
}

} // namespace

ServerAddress ParseServerAddress(const QString& text) {
    QString server = text.trimmed();
    // Without this, QUrl could take the host in "dav.example.jp:8443" for a scheme.
    if (!server.contains(u"://")) {
        server = QStringLiteral("https://") + server;
    }
    const QUrl url(server, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()) {
        return {{}, QStringLiteral("サーバーのアドレス（%1）が正しくありません。").arg(text.trimmed())};
    }
    if (scheme != u"https" && scheme != u"http") {
        return {{},
                QStringLiteral("サーバーのアドレス（%1）の「%2:」は使えません。https:// で始まるアドレスを"
                               "入力して下さい。")
                    .arg(url.toDisplayString(QUrl::RemoveUserInfo), url.scheme())};
    }
    if (!url.userInfo().isEmpty()) {
        // The URL is shown without its user info, so the message does not repeat the password.
        return {{},
                QStringLiteral("サーバーのアドレスにユーザー名やパスワードを含めないで下さい（%1）。"
                               "ユーザー名は別に指定し、パスワードは尋ねられたときに入力して下さい。")
                    .arg(url.toDisplayString(QUrl::RemoveUserInfo))};
    }
    return {url, {}};
}

QString AccountKey(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) {
        return {};
    }
    QUrl key = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment |
                            QUrl::NormalizePathSegments);
    key.setScheme(key.scheme().toLower());
    key.setHost(key.host().toLower());
    // port() is -1 when none is written, so only an explicit default is dropped: 443 goes from an
    // https URL, 8443 stays.
    if (key.port() == DefaultPort(key.adjusted(QUrl::RemovePort))) {
        key.setPort(-1);
    }
    if (!key.path().endsWith(u'/')) {
        key.setPath(key.path() + u'/');
    }
    return key.toString(QUrl::FullyEncoded);
}

QString RegistrableDomain(const QString& host) {
    QString name = host.toLower();
    if (name.endsWith(u'.')) {
        name.chop(1);
    }
    if (name.isEmpty() || IsAddress(name)) {
        return {};
    }
    // The round trip through ACE gives Punycode and Unicode spellings the same labels. A name that
    // cannot be converted comes back empty, and the check below rejects it.
    const QStringList labels = QUrl::fromAce(QUrl::toAce(name), QUrl::IgnoreIDNWhitelist).split(u'.');
    if (std::any_of(labels.begin(), labels.end(), [](const QString& l) { return l.isEmpty(); })) {
        return {};
    }
    const auto& rules = PublicSuffixRules();
    auto has = [&](const QString& rule) {
        const QByteArray bytes = rule.toUtf8();
        return rules.contains(std::string_view(bytes.constData(), size_t(bytes.size())));
    };
    auto from = [&](qsizetype i) { return labels.mid(i).join(u'.'); };
    // The longest matching rule is the public suffix; an exception rule takes off its first label.
    // Without any, the last label (the rule "*").
    qsizetype suffix = labels.size() - 1;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // The exception is tested before the wildcard, which would match at the same label. With
        // "*.kawasaki.jp" and "!city.kawasaki.jp", "dav.city.kawasaki.jp" stops at i = 1 with
        // suffix 2, giving "city.kawasaki.jp".
        if (has(u'!' + from(i))) {
            suffix = i + 1;
            break;
        }
        if (has(from(i)) || (i + 1 < labels.size() && has(QStringLiteral("*.") + from(i + 1)))) {
            suffix = i;
            break;
        }
    }
    // The whole name is a suffix, or a single label such as "localhost", with no label before it
    // to register.
    if (suffix == 0) {
        return {};
    }
    return QString::fromLatin1(QUrl::toAce(from(suffix - 1)));
}

bool IsLoopback(const QString& host) {
    // QUrl turns short forms such as 127.1 into dotted ones. The pattern below keeps a name like
    // "127.example.jp" from passing as loopback.
    const QString h =
        QUrl(QStringLiteral("http://") + (host.contains(u':') ? u'[' + host + u']' : host)).host();
    return h == u"localhost" || h == u"::1" || (ipv4.match(h).hasMatch() && h.startsWith(u"127."));
}

bool CredentialsMayGo(const QUrl& named, const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    // Equal schemes stop a redirect from HTTPS down to HTTP.
    if (scheme != named.scheme().toLower() || DefaultPort(url) != DefaultPort(named) ||
        !(scheme == u"https" || (scheme == u"http" && IsLoopback(url.host())))) {
        return false;
    }
    if (url.host().compare(named.host(), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QString domain = RegistrableDomain(url.host());
    // Addresses and public suffixes have an empty domain; without the isEmpty test two unrelated
    // IP addresses would count as the same domain.
    return scheme == u"https" && !domain.isEmpty() && domain == RegistrableDomain(named.host());
}
