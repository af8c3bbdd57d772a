#pragma once

// Real CardDAV servers for the tests and benchmarks, each on 127.0.0.1 with its own storage folder:
// Debian's Radicale (with a password file, optionally over TLS with a self-signed certificate),
// Xandikos (no authentication of its own) and Sabre/DAV (the tests' own tests/support/sabre/server.php,
// Basic or Digest), any of them with the tests' fault proxy (tests/support/dav_proxy.py) in front.

#include <QAuthenticator>
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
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
    return probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

// Port 0 lets the system choose a port. The listener closes on return, which frees the port for
// the server to bind.
inline int FreePort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// A server on a busy machine may take long to start: a minute.
inline bool WaitForPort(int port) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (socket.waitForConnected(1000)) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

// status stays 0 when no HTTP answer came, for example on a refused connection.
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
    // Basic goes up front; a Digest challenge is answered with the same credentials.
    QObject::connect(&network, &QNetworkAccessManager::authenticationRequired, &network,
                     [](QNetworkReply*, QAuthenticator* authenticator) {
                         authenticator->setUser(user);
                         authenticator->setPassword(password);
                     });
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpReply result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return result;
}

// The values go in unescaped, so they must hold no line breaks, commas or semicolons. The whole
// name becomes the family name: 佐藤 gives "N:佐藤;;;;". An empty number leaves TEL out, and extra
// must consist of whole lines, each ending in CRLF.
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
    bool https = false;

    // tls: the certificate and key to serve HTTPS with.
    bool Start(int upstreamPort, const QStringList& tls = {}) {
        https = !tls.isEmpty();
        return Run(QStringList{QString::number(upstreamPort), user + u':' + password} + tls);
    }
    // An HTTP proxy that takes every CONNECT to the same port of 127.0.0.1, whatever the host name.
    bool StartTunnel() { return Run({QStringLiteral("--tunnel")}); }

    bool Run(const QStringList& arguments) {
        process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(python, QStringList{QStringLiteral(PROXY_SCRIPT)} + arguments);
        if (!process->waitForStarted() || !process->waitForReadyRead(60000)) {
            return false;
        }
        port = process->readLine().trimmed().toInt();
        return port > 0 && WaitForPort(port);
    }
    QString Root() const {
        return QStringLiteral("%1://127.0.0.1:%2").arg(https ? u"https" : u"http").arg(port);
    }
    HttpReply Fault(const QByteArray& fault) const {
        return Http("POST", QUrl(Root() + QStringLiteral("/__fault")), fault, "text/plain");
    }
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

// What the tests do with any of the servers: address books and cards put in over HTTP, the fault
// proxy in front, and the stored data read back to see that a sync wrote nothing.
class Peer {
public:
    Peer() = default;
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    virtual ~Peer() { Stop(); }

    virtual QString Name() const = 0;
    virtual QString Root() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    // The user's address book home, as the server's discovery gives it.
    virtual QString Home() const = 0;
    // Xandikos has no authentication of its own: any password is taken.
    virtual bool ChecksPassword() const { return true; }

    // An address book of the user's, with a display name.
    virtual HttpReply MakeBook(const QString& path, const QString& displayName) {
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
    int Delete(const QString& path) { return Http("DELETE", QUrl(Root() + path)).status; }

    // The server's stored data, a line per file with a digest of its bytes.
    QStringList Data() const {
        QStringList lines;
        const QDir top(DataFolder());
        QDirIterator files(top.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString name = top.relativeFilePath(files.next());
            if (Scratch(name)) {
                continue;
            }
            QFile file(files.filePath());
            lines << name + u' ' +
                         (file.open(QIODevice::ReadOnly)
                              ? QString::fromLatin1(
                                    QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                        .toHex())
                              : QStringLiteral("unreadable"));
        }
        lines.sort();
        return lines;
    }

    // The fault proxy in front of the server (plain HTTP).
    bool StartProxy() {
        const bool started = proxy.Start(port);
        proxyPort = proxy.port;
        return started;
    }

    void Stop() {
        Proxy::End(server.get());
        proxy.Stop();
    }

    QString ProxyRoot() const { return QStringLiteral("http://127.0.0.1:%1").arg(proxyPort); }
    QStringList ProxyLog() const { return proxy.Log(); }
    HttpReply Fault(const QByteArray& fault) { return proxy.Fault(fault); }
    // Requests the proxy passed on and the most hrefs in one multiget, since the last call.
    std::pair<int, int> ProxyStats() {
        const QList<QByteArray> lines =
            Http("GET", QUrl(ProxyRoot() + QStringLiteral("/__stats"))).body.split('\n');
        return {lines.value(0).split(' ').value(1).toInt(), lines.value(1).split(' ').value(1).toInt()};
    }

    QTemporaryDir folder;
    int port = 0;
    int proxyPort = 0;

protected:
    // The server's port, kept over a restart.
    int Port() {
        if (port == 0) {
            port = FreePort();
        }
        return port;
    }

    // Where the server keeps the user's data.
    virtual QString DataFolder() const = 0;
    // A file the server rewrites when it is only read (a cache, a lock).
    virtual bool Scratch(const QString&) const { return false; }

    // Starts the server and waits until it answers. Its output goes to log, or with the tests'
    // own when log is empty.
    bool Launch(const QString& program, const QStringList& arguments, const QString& log = {},
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        server = std::make_unique<QProcess>();
        server->setProcessEnvironment(environment);
        server->setWorkingDirectory(folder.path());
        if (log.isEmpty()) {
            server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        } else {
            server->setProcessChannelMode(QProcess::MergedChannels);
            server->setStandardOutputFile(folder.filePath(log));
        }
        server->start(program, arguments);
        if (!server->waitForStarted()) {
            return false;
        }
        // Any answer will do, a refusal of the credentials too; a slow machine gets a minute.
        QElapsedTimer waited;
        waited.start();
        while (server->state() == QProcess::Running && waited.elapsed() < 60000) {
            if (Http("OPTIONS", QUrl(Root() + u'/')).status != 0) {
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

    std::unique_ptr<QProcess> server;
    Proxy proxy;
};

// Radicale.
class Server : public Peer {
public:
    QString Name() const override { return QStringLiteral("Radicale"); }
    QString Home() const override { return u'/' + user + u'/'; }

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
        this->tls = tls;
        QByteArray config =
            "[server]\nhosts = 127.0.0.1:" + QByteArray::number(Port()) +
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
        return Launch(python, {QStringLiteral("-m"), QStringLiteral("radicale"), QStringLiteral("--config"),
                               file.fileName()});
    }

    QString CertificatePath(const QString& name) const {
        return folder.filePath(name + QStringLiteral(".cert.pem"));
    }
    QString KeyPath(const QString& name) const { return folder.filePath(name + QStringLiteral(".key.pem")); }

    bool MakeCertificate(const QString& name) {
        // One certificate per name: restarting with the same name presents the same certificate, a
        // new name a different one.
        if (QFile::exists(CertificatePath(name))) {
            return true;
        }
        // -nodes leaves the key without a passphrase, so the server can load it unattended.
        // Clients connect by address, which is why the alternative names include the IP.
        QProcess make;
        make.start(openssl,
                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                    QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                    QStringLiteral("-keyout"), KeyPath(name), QStringLiteral("-out"), CertificatePath(name)});
        return make.waitForFinished(60000) && make.exitCode() == 0;
    }

    QString Root() const override {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(port);
    }

    HttpReply MakeBook(const QString& path, const QString& displayName) override {
        Http("PROPFIND", QUrl(Root() + u'/'), {}); // Radicale makes the user's principal on first use
        return Peer::MakeBook(path, displayName);
    }

    // The address book 連絡先 with one card of one number (佐藤, さとう, 090-1111-2222).
    bool MakeContacts() {
        return MakeBook(QStringLiteral("/taro/contacts/"), QStringLiteral("連絡先")).status == 201 &&
               Put(QStringLiteral("/taro/contacts/c1.vcf"),
                   Card(QStringLiteral("c1"), QStringLiteral("佐藤"), QStringLiteral("090-1111-2222"),
                        "X-PHONETIC-LAST-NAME:さとう\r\n")) == 201;
    }

    bool tls = false;

protected:
    QString DataFolder() const override { return folder.filePath(QStringLiteral("collections")); }
    // Radicale caches what it read and takes a lock file to read.
    bool Scratch(const QString& name) const override {
        return name.contains(QStringLiteral(".Radicale.cache/")) ||
               name.endsWith(QStringLiteral(".Radicale.lock"));
    }
};

// Xandikos: each address book a Git repository of card files; it does not check passwords.
class Xandikos : public Peer {
public:
    static inline const QString program = QStringLiteral("/usr/bin/xandikos");
    static bool Available() { return QFileInfo(program).isExecutable(); }

    QString Name() const override { return QStringLiteral("Xandikos"); }
    QString Home() const override { return u'/' + user + QStringLiteral("/contacts/"); }
    bool ChecksPassword() const override { return false; }

    bool Start() {
        return folder.isValid() &&
               Launch(program,
                      {QStringLiteral("-d"), DataFolder(), QStringLiteral("-l"), QStringLiteral("127.0.0.1"),
                       QStringLiteral("-p"), QString::number(Port()),
                       QStringLiteral("--current-user-principal"), u'/' + user + u'/',
                       QStringLiteral("--autocreate")},
                      QStringLiteral("xandikos.log"));
    }

protected:
    QString DataFolder() const override { return folder.filePath(QStringLiteral("data")); }
    // A listing without a token stores the empty tree it compares with; a write also moves the
    // branch and changes the card files.
    bool Scratch(const QString& name) const override {
        return name.contains(QStringLiteral("/.git/objects/"));
    }
};

// Sabre/DAV as Debian ships it (1.8: no sync-collection, ETag listings only), served by PHP's own
// web server from the tests' server.php, its data in one SQLite file.
class Sabre : public Peer {
public:
    static inline const QString php = QStringLiteral("/usr/bin/php");
    static QString Script() {
        return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/sabre/server.php");
    }
    static bool Available() {
        QProcess probe;
        probe.start(php, {QStringLiteral("-r"),
                          QStringLiteral("exit(in_array('sqlite', PDO::getAvailableDrivers()) && "
                                         "stream_resolve_include_path('Sabre/autoload.php') ? 0 : 1);")});
        return probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit &&
               probe.exitCode() == 0;
    }

    enum class Auth { Basic, Digest };

    QString Name() const override { return QStringLiteral("Sabre/DAV"); }
    QString Home() const override { return QStringLiteral("/addressbooks/") + user + u'/'; }

    bool Start(Auth auth = Auth::Basic) {
        if (!folder.isValid() || !QDir(folder.path()).mkpath(DataFolder())) {
            return false;
        }
        const QString database = DataFolder() + QStringLiteral("/sabre.sqlite");
        if (!QFile::exists(database)) {
            QProcess init;
            init.setProcessChannelMode(QProcess::ForwardedChannels);
            init.start(php, {Script(), QStringLiteral("init"), database, user, password});
            if (!init.waitForFinished(60000) || init.exitStatus() != QProcess::NormalExit ||
                init.exitCode() != 0) {
                return false;
            }
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SABRE_DB"), database);
        environment.insert(QStringLiteral("SABRE_AUTH"),
                           auth == Auth::Digest ? QStringLiteral("digest") : QStringLiteral("basic"));
        return Launch(php,
                      {QStringLiteral("-d"), QStringLiteral("display_errors=stderr"), QStringLiteral("-S"),
                       QStringLiteral("127.0.0.1:%1").arg(Port()), Script()},
                      QStringLiteral("php.log"), environment);
    }

protected:
    QString DataFolder() const override { return folder.filePath(QStringLiteral("data")); }
};

} // namespace DavServer
