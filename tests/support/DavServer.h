#pragma once

// A real CardDAV server for the tests and benchmarks: Debian's Radicale on 127.0.0.1, with its own
// storage folder and password file, optionally over TLS with a self-signed certificate, and the
// tests' fault proxy (tests/vcard/dav_proxy.py) in front of it.

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <memory>

namespace DavServer {

inline const QString python = QStringLiteral("/usr/bin/python3");
inline const QString openssl = QStringLiteral("/usr/bin/openssl");
inline const QString user = QStringLiteral("taro");
inline const QString password = QStringLiteral("kaeru-no-uta 7");

inline bool Available() {
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import radicale")});
    return probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

inline int FreePort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

inline bool WaitForPort(int port) {
    for (int i = 0; i < 200; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (socket.waitForConnected(100)) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

struct HttpReply {
    int status = 0;
    QByteArray body;
};

// One request, for setting up the server's contents; a self-signed certificate is accepted.
inline HttpReply Http(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
                      const QByteArray& contentType = "text/vcard; charset=utf-8") {
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Basic " + (user + u':' + password).toUtf8().toBase64());
    if (!body.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    }
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpReply result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return result;
}

inline QByteArray Card(const QString& uid, const QString& name, const QString& number,
                       const QByteArray& extra = {}) {
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid.toUtf8() + "\r\nFN:" + name.toUtf8() +
                      "\r\nN:" + name.toUtf8() + ";;;;\r\n";
    if (!number.isEmpty()) {
        card += "TEL;TYPE=CELL:" + number.toUtf8() + "\r\n";
    }
    return card + extra + "END:VCARD\r\n";
}

// The fault proxy alone, in front of a server's port: to stand for another server that logs
// what reaches it.
struct Proxy {
    std::unique_ptr<QProcess> process;
    int port = 0;

    bool Start(int upstreamPort) {
        process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(python,
                       {QStringLiteral(PROXY_SCRIPT), QString::number(upstreamPort), user + u':' + password});
        if (!process->waitForStarted() || !process->waitForReadyRead(20000)) {
            return false;
        }
        port = process->readLine().trimmed().toInt();
        return port > 0 && WaitForPort(port);
    }
    QString Root() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    // Every request that reached it since the last call: "METHOD PATH AUTHORIZATION" ("-" for none).
    QStringList Log() const {
        return QString::fromUtf8(Http("GET", QUrl(Root() + QStringLiteral("/__log"))).body)
            .split(u'\n', Qt::SkipEmptyParts);
    }
    void Stop() { End(process.get()); }
    ~Proxy() { Stop(); }

    static void End(QProcess* p) {
        if (p && p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
};

class Server {
public:
    // tls: Radicale serves HTTPS with a certificate made here (MakeCertificate).
    bool Start(bool tls = false, const QString& certificateName = QStringLiteral("first")) {
        if (!folder.isValid()) {
            return false;
        }
        QFile users(folder.filePath(QStringLiteral("users")));
        if (!users.open(QIODevice::WriteOnly) || users.write((user + u':' + password + u'\n').toUtf8()) < 0) {
            return false;
        }
        users.close();
        if (port == 0) {
            port = FreePort(); // kept over a restart
        }
        this->tls = tls;
        QByteArray config =
            "[server]\nhosts = 127.0.0.1:" + QByteArray::number(port) +
            "\n"
            "[auth]\ntype = htpasswd\nhtpasswd_encryption = plain\ndelay = 0.01\nhtpasswd_filename = " +
            users.fileName().toUtf8() +
            "\n"
            "[rights]\ntype = owner_only\n[web]\ntype = none\n"
            "[storage]\nfilesystem_folder = " +
            folder.filePath(QStringLiteral("collections")).toUtf8() + "\n[logging]\nlevel = error\n";
        if (tls) {
            if (!MakeCertificate(certificateName)) {
                return false;
            }
            config.replace("[auth]",
                           "ssl = True\ncertificate = " + CertificatePath(certificateName).toUtf8() +
                               "\nkey = " + KeyPath(certificateName).toUtf8() + "\n[auth]");
        }
        QFile file(folder.filePath(QStringLiteral("config")));
        if (!file.open(QIODevice::WriteOnly) || file.write(config) < 0) {
            return false;
        }
        file.close();
        radicale = std::make_unique<QProcess>();
        radicale->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        radicale->start(python, {QStringLiteral("-m"), QStringLiteral("radicale"), QStringLiteral("--config"),
                                 file.fileName()});
        return radicale->waitForStarted() && WaitForPort(port);
    }

    // The fault proxy in front of a plain-HTTP Radicale.
    bool StartProxy() {
        const bool started = proxy.Start(port);
        proxyPort = proxy.port;
        return started;
    }

    void Stop() {
        Proxy::End(radicale.get());
        proxy.Stop();
    }

    ~Server() { Stop(); }

    QString CertificatePath(const QString& name) const {
        return folder.filePath(name + QStringLiteral(".cert.pem"));
    }
    QString KeyPath(const QString& name) const { return folder.filePath(name + QStringLiteral(".key.pem")); }

    bool MakeCertificate(const QString& name) {
        if (QFile::exists(CertificatePath(name))) {
            return true;
        }
        QProcess make;
        make.start(openssl,
                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                    QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                    QStringLiteral("-keyout"), KeyPath(name), QStringLiteral("-out"), CertificatePath(name)});
        return make.waitForFinished(60000) && make.exitCode() == 0;
    }

    QString Root() const {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(port);
    }
    QString ProxyRoot() const { return QStringLiteral("http://127.0.0.1:%1").arg(proxyPort); }
    QStringList ProxyLog() const { return proxy.Log(); }

    // An address book of the user's, with a display name.
    HttpReply MakeBook(const QString& path, const QString& displayName) {
        Http("PROPFIND", QUrl(Root() + u'/'), {}); // Radicale makes the user's principal on first use
        const QByteArray body =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
            "<D:mkcol xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop>"
            "<D:resourcetype><D:collection/><C:addressbook/></D:resourcetype><D:displayname>" +
            displayName.toHtmlEscaped().toUtf8() + "</D:displayname></D:prop></D:set></D:mkcol>";
        return Http("MKCOL", QUrl(Root() + path), body, "application/xml");
    }

    // A card at path in one of the user's address books: the HTTP status.
    int Put(const QString& path, const QByteArray& card) {
        return Http("PUT", QUrl(Root() + path), card).status;
    }

    // The address book 連絡先 with one card of one number (佐藤, さとう, 090-1111-2222).
    bool MakeContacts() {
        return MakeBook(QStringLiteral("/taro/contacts/"), QStringLiteral("連絡先")).status == 201 &&
               Put(QStringLiteral("/taro/contacts/c1.vcf"),
                   Card(QStringLiteral("c1"), QStringLiteral("佐藤"), QStringLiteral("090-1111-2222"),
                        "X-PHONETIC-LAST-NAME:さとう\r\n")) == 201;
    }

    HttpReply Fault(const QByteArray& fault) {
        return Http("POST", QUrl(ProxyRoot() + QStringLiteral("/__fault")), fault, "text/plain");
    }
    // Requests the proxy passed on and the most hrefs in one multiget, since the last call.
    std::pair<int, int> ProxyStats() {
        const QList<QByteArray> lines =
            Http("GET", QUrl(ProxyRoot() + QStringLiteral("/__stats"))).body.split('\n');
        return {lines.value(0).split(' ').value(1).toInt(), lines.value(1).split(' ').value(1).toInt()};
    }

    QTemporaryDir folder;
    int port = 0;
    int proxyPort = 0;
    bool tls = false;

private:
    std::unique_ptr<QProcess> radicale;
    Proxy proxy;
};

} // namespace DavServer
