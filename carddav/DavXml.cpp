/*
 * Turns a WebDAV multistatus answer into a MultiStatus and builds the XML for PROPFIND requests.
 * The reader walks the document once, keeping a stack of open elements so that a value can be
 * judged by its parent. Properties gather in props while a propstat is open, join the current
 * response when it closes with a success status, and the response is stored at its own end tag.
 * The path helpers compare addresses regardless of trailing slashes.
 */
#include "carddav/DavXml.h"

#include <QXmlStreamReader>
#include <algorithm>

namespace {

constexpr auto davNs = u"DAV:";
constexpr auto cardNs = u"urn:ietf:params:xml:ns:carddav";

// "HTTP/1.1 404 Not Found" gives 404. A line without a readable code gives 0, which does not count
// as success.
int StatusCode(const QString& line) {
    // "HTTP/1.1 404 Not Found"
    const QStringList parts = line.simplified().split(u' ');
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

QUrl UrlOf(const QUrl& base, const QString& href) {
    return base.resolved(QUrl(href.trimmed(), QUrl::TolerantMode));
}

// Only the decoded path is kept, without the host, so "/a%40b/" and "/a@b/" come out the same.
QString PathOf(const QUrl& base, const QString& href) {
    return UrlOf(base, href).path(QUrl::FullyDecoded);
}

// A multistatus read element by element: the open elements, the response and the propstat being
// read. A propstat's properties join its response only when its status was a success.
class MultiStatusReader {
public:
    MultiStatusReader(const QByteArray& xml, const QUrl& base_) : reader(xml), base(base_) {}

    // Can be called once per reader, since the result is moved out.
    MultiStatus ReadAll() {
        while (!reader.atEnd()) {
            const auto token = reader.readNext();
            if (token == QXmlStreamReader::EndElement) {
                Close();
            } else if (token == QXmlStreamReader::StartElement) {
                // Checked before the element is pushed, so open never holds more than mostDavDepth
                // entries. Responses completed so far are still in the result.
                if (open.size() >= size_t(mostDavDepth)) {
                    result.tooDeep = true;
                    return std::move(result);
                }
                // Elements taken as text are not pushed: reading the text also consumes their end
                // tag, so no Close follows and the stack stays balanced.
                if (!TakeText()) {
                    Open();
                }
            }
        }
        // A document that breaks off early, or is empty, leaves the reader with an error.
        result.ok = !reader.hasError();
        return std::move(result);
    }

private:
    // Compares the namespace and not the prefix, since each server picks its own prefixes.
    bool Is(QStringView ns, QStringView name) const {
        return reader.namespaceUri() == ns && reader.name() == name;
    }
    static QString Key(QStringView ns, QStringView name) { return ns.toString() + u'|' + name.toString(); }
    bool Inside(QStringView ns, QStringView name) const {
        return std::find(open.begin(), open.end(), Key(ns, name)) != open.end();
    }
    // Only the nearest open element counts, whereas Inside accepts any ancestor. TakeText and Open
    // ask before the current element is pushed, so the last entry is its parent.
    bool Parent(QStringView ns, QStringView name) const {
        return !open.empty() && open.back() == Key(ns, name);
    }

    void Close() {
        if (Is(davNs, u"propstat")) {
            // Decided at the end tag because the status may come after the properties. Without a
            // status the code is still 0 and the properties are dropped.
            if (propstatStatus >= 200 && propstatStatus < 300) {
                Merge();
            }
        } else if (Is(davNs, u"response")) {
            result.responses.push_back(std::move(response));
        }
        if (!open.empty()) {
            open.pop_back();
        }
    }

    // Flags are added and empty values skipped, so a second successful propstat does not erase
    // what the first one brought.
    void Merge() {
        response.collection |= props.collection;
        response.addressBook |= props.addressBook;
        response.syncCollection |= props.syncCollection;
        for (auto [to, from] :
             {std::pair{&response.etag, &props.etag}, std::pair{&response.data, &props.data}}) {
            if (!from->isEmpty()) {
                *to = *from;
            }
        }
        for (auto [to, from] :
             {std::pair{&response.displayName, &props.displayName},
              std::pair{&response.principal, &props.principal}, std::pair{&response.home, &props.home}}) {
            if (!from->isEmpty()) {
                *to = *from;
            }
        }
    }

    // The elements whose text is their value; reading the text closes them. False for any other.
    bool TakeText() {
        if (Is(davNs, u"href")) {
            // A child element inside the text is an error for the reader, so the whole answer ends
            // up not ok.
            const QString href = reader.readElementText();
            // The same element means different things by parent: a response keeps a decoded path,
            // the principal and the home a full URL. Any other href is read and dropped.
            if (Parent(davNs, u"response")) {
                response.href = PathOf(base, href);
            } else if (Parent(davNs, u"current-user-principal")) {
                props.principal = UrlOf(base, href).toString();
            } else if (Parent(cardNs, u"addressbook-home-set") && props.home.isEmpty()) {
                props.home = UrlOf(base, href).toString();
            }
        } else if (Is(davNs, u"status")) {
            const int code = StatusCode(reader.readElementText());
            if (Parent(davNs, u"propstat")) {
                propstatStatus = code;
            } else if (Parent(davNs, u"response")) {
                response.status = code;
            }
        } else if (Is(davNs, u"getetag")) {
            props.etag = reader.readElementText().trimmed().toUtf8();
        } else if (Is(cardNs, u"address-data")) {
            // Not trimmed, unlike the other texts, so the card data stays as the server sent it.
            props.data = reader.readElementText().toUtf8();
        } else if (Is(davNs, u"displayname")) {
            props.displayName = reader.readElementText().trimmed();
        } else if (Is(davNs, u"sync-token") && Parent(davNs, u"multistatus")) {
            // Only the token directly under multistatus belongs to the whole listing; one
            // elsewhere is opened like an ordinary element.
            result.syncToken = reader.readElementText().trimmed().toUtf8();
        } else {
            return false;
        }
        return true;
    }

    void Open() {
        if (Is(davNs, u"response")) {
            // Also needed because Close moved the previous response away.
            response = {};
        } else if (Is(davNs, u"propstat")) {
            props = {};
            propstatStatus = 0;
        } else if (Parent(davNs, u"resourcetype")) {
            props.collection |= Is(davNs, u"collection");
            props.addressBook |= Is(cardNs, u"addressbook");
        } else if (Is(davNs, u"sync-collection") && Inside(davNs, u"supported-report-set")) {
            // The report name lies several levels below supported-report-set, hence Inside and not
            // Parent.
            props.syncCollection = true;
        }
        // Pushed last, so that the Parent checks above still see the enclosing element.
        open.push_back(Key(reader.namespaceUri(), reader.name()));
    }

    QXmlStreamReader reader;
    QUrl base;
    std::vector<QString> open; // "ns|name" of the open elements
    DavResponse response;
    DavResponse props; // of the current propstat
    int propstatStatus = 0;
    MultiStatus result;
};

} // namespace

// "/a//" becomes "/a", and "/" becomes an empty path.
QString WithoutSlash(QString path) {
    while (path.endsWith(u'/')) {
        path.chop(1);
    }
    return path;
}

bool SamePath(const QString& a, const QString& b) {
    return WithoutSlash(a) == WithoutSlash(b);
}

MultiStatus ParseMultiStatus(const QByteArray& xml, const QUrl& base) {
    return MultiStatusReader(xml, base).ReadAll();
}

// props is inserted as it stands and must use the prefixes declared here, d: and c:, as
// discoveryProps does.
QByteArray PropfindBody(const QByteArray& props) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:prop>" +
           props + "</d:prop></d:propfind>";
}

const QByteArray discoveryProps = "<d:resourcetype/><d:current-user-principal/><c:addressbook-home-set/>"
                                  "<d:displayname/><d:supported-report-set/>";

// Replaces <, >, & and double quotes, but not apostrophes, so the result does not fit inside a
// single-quoted attribute.
QByteArray Escaped(const QByteArray& text) {
    return QString::fromUtf8(text).toHtmlEscaped().toUtf8();
}

// If parsing stops early, the counts cover the responses completed until then and ok tells the
// difference.
MultiStatusSummary SummarizeMultiStatus(const QByteArray& xml, const QUrl& base) {
    const MultiStatus status = ParseMultiStatus(xml, base);
    MultiStatusSummary summary{status.ok, int(status.responses.size()), 0, status.syncToken};
    for (const DavResponse& r : status.responses) {
        summary.textBytes += r.href.size() + r.etag.size() + r.data.size() + r.displayName.size() +
                             r.principal.size() + r.home.size();
    }
    return summary;
}
