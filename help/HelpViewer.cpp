#include "help/HelpViewer.h"

#include "storage/AppFolder.h"
#include "storage/ReadFile.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QKeySequence>
#include <QList>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <optional>

namespace {

const QString contentsId = QStringLiteral("contents");

QString TopicId(int topic) {
    return QStringLiteral("topic-%1").arg(topic);
}

// The first occurrence of a text at or after a position, for positions that never go back: a
// search resumes where the last one stopped, so all of them together read the text once.
class Finder {
public:
    Finder(const QString& text, QString needle) : text_(text), needle_(std::move(needle)) {}

    qsizetype From(qsizetype from) {
        if (found_ == notSearched || (found_ >= 0 && found_ < from)) {
            found_ = text_.indexOf(needle_, from, Qt::CaseInsensitive);
        }
        return found_;
    }

private:
    static constexpr qsizetype notSearched = -2;
    const QString& text_;
    const QString needle_;
    qsizetype found_ = notSearched; // -1: none after the last position asked
};

qsizetype SkipSpaces(const QString& text, qsizetype at) {
    while (at < text.size() && text.at(at).isSpace()) {
        ++at;
    }
    return at;
}

std::optional<HelpDocument> ReadHelpFile(const QString& path) {
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes)) {
        return std::nullopt;
    }
    return ParseHelpDocument(QString::fromUtf8(bytes));
}

QString Page(const QString& style, const QString& body) {
    return QStringLiteral("<html><head><meta charset=\"utf-8\">") + style + QStringLiteral("</head><body>") +
           body + QStringLiteral("</body></html>");
}

QString Notice(const QString& heading, const QString& text) {
    return Page(QString(), QStringLiteral("<h2>") + heading.toHtmlEscaped() + QStringLiteral("</h2><p>") +
                               text.toHtmlEscaped() + QStringLiteral("</p>"));
}

// How Qt's rich-text parser reads tags: where each begins and ends and the name it gives it. Qt
// takes any "<" for a tag (spaces may follow it), a word of any characters for its name, quoted
// words, attributes whose quoted values may hold ">", and a "/" anywhere after the attributes as
// the end of an element with no content.
class QtTags {
public:
    struct Tag {
        enum Kind { open, close, other } kind = other;
        QString name;        // lower case, as Qt compares them
        bool ended = false;  // <x/>: no content
        bool unsure = false; // read differently by other Qt versions, or through an entity
        qsizetype begin = 0; // the "<"
        qsizetype end = 0;   // after the ">"
    };

    explicit QtTags(QStringView html) : s_(html) {}

    // The next tag; the text before it runs from the end of the last one.
    bool Next(Tag& tag) {
        const qsizetype open = s_.indexOf(u'<', pos_);
        if (open < 0) {
            pos_ = s_.size();
            return false;
        }
        tag = Tag();
        tag.begin = open;
        pos_ = open + 1;
        EatSpace();
        if (At(pos_) == u'!') {
            ++pos_;
            if (At(pos_) == u'-' && At(pos_ + 1) == u'-') {
                const qsizetype end = s_.indexOf(u"-->", pos_ + 2);
                pos_ = end >= 0 ? end + 3 : s_.size();
            } else {
                // Qt has taken "<!-x" for a comment: versions may differ.
                tag.unsure = At(pos_) == u'-';
                SkipPast();
            }
        } else if (At(pos_) == u'/') {
            ++pos_;
            tag.kind = Tag::close;
            tag.name = Word(tag.unsure).toLower().trimmed();
            SkipPast();
        } else {
            tag.kind = Tag::open;
            tag.name = Word(tag.unsure).toLower();
            if (pos_ < s_.size() && s_.at(pos_).isSpace()) {
                Attributes();
            }
            while (pos_ < s_.size() && s_.at(pos_) != u'>') {
                tag.ended = tag.ended || s_.at(pos_) == u'/';
                ++pos_;
            }
            pos_ = std::min(pos_ + 1, s_.size());
        }
        tag.end = pos_;
        return true;
    }

private:
    QChar At(qsizetype at) const { return at < s_.size() ? s_.at(at) : QChar(); }

    void EatSpace() {
        while (pos_ < s_.size() && s_.at(pos_).isSpace() && s_.at(pos_) != QChar::ParagraphSeparator) {
            ++pos_;
        }
    }

    void SkipPast() {
        const qsizetype end = s_.indexOf(u'>', pos_);
        pos_ = end < 0 ? s_.size() : end + 1;
    }

    // An entity in a name may decode to anything: such a name is unsure.
    QString Word(bool& unsure) {
        QString word;
        const QChar quote = At(pos_);
        if (quote == u'"' || quote == u'\'') {
            ++pos_;
            while (pos_ < s_.size()) {
                const QChar c = s_.at(pos_++);
                if (c == quote && (quote == u'"' || s_.at(pos_ - 2) != u'\\')) {
                    break;
                }
                unsure = unsure || (quote == u'"' && c == u'&');
                word += c;
            }
            return word;
        }
        while (pos_ < s_.size()) {
            const QChar c = s_.at(pos_);
            if (c == u'>' || (c == u'/' && At(pos_ + 1) == u'>') || c == u'<' || c == u'=' || c.isSpace()) {
                break;
            }
            unsure = unsure || c == u'&';
            word += c;
            ++pos_;
        }
        return word;
    }

    void Attributes() {
        bool ignored = false;
        while (pos_ < s_.size()) {
            EatSpace();
            if (At(pos_) == u'>' || At(pos_) == u'/' || Word(ignored).isEmpty()) {
                return;
            }
            EatSpace();
            if (At(pos_) == u'=') {
                ++pos_;
                EatSpace();
                Word(ignored);
            }
        }
    }

    QStringView s_;
    qsizetype pos_ = 0;
};

// Qt's rich text spends time on each element that grows with how deep it lies, and far faster
// than that with tables inside tables; a page nested deeper than any real help page is refused.
constexpr int deepestElements = 64;
constexpr int deepestTables = 3;
// Qt spends time on each item of a list that grows with the items before it.
constexpr int mostListItems = 1000;

// How Qt lays an element out, as far as its parser's implicit closing goes.
enum class Display { inline_, block, none, table };

Display DisplayOf(const QString& name) {
    static const QHash<QString, Display> known = [] {
        QHash<QString, Display> h;
        for (const char* n :
             {"blockquote", "body", "caption", "center", "dd", "div", "dl",  "dt", "h1", "h2", "h3", "h4",
              "h5",         "h6",   "hr",      "li",     "ol", "p",   "pre", "qt", "td", "th", "ul"}) {
            h.insert(QString::fromLatin1(n), Display::block);
        }
        for (const char* n : {"head", "link", "meta", "script", "style", "title"}) {
            h.insert(QString::fromLatin1(n), Display::none);
        }
        for (const char* n : {"table", "tbody", "tfoot", "thead", "tr"}) {
            h.insert(QString::fromLatin1(n), Display::table);
        }
        return h;
    }();
    return known.value(name, Display::inline_);
}

// The element Qt takes a name for: "qt" is its body.
QStringView KindOf(const QString& name) {
    return name == u"qt" ? QStringView(u"body") : QStringView(name);
}

// Whether Qt lets an element of this kind lie directly in one of that kind.
bool AllowedIn(QStringView kind, QStringView parent) {
    if (kind == u"dd" || kind == u"dt") {
        return parent == u"dl";
    }
    if (kind == u"tr") {
        return parent == u"table" || parent == u"thead" || parent == u"tbody" || parent == u"tfoot";
    }
    if (kind == u"td" || kind == u"th") {
        return parent == u"tr";
    }
    if (kind == u"thead" || kind == u"tbody" || kind == u"tfoot" || kind == u"caption") {
        return parent == u"table";
    }
    if (kind == u"body") {
        return parent != u"head";
    }
    return true;
}

// The elements Qt keeps open, with its rules for closing them: a close tag ends the nearest open
// element of its name (or nothing), and an opening tag may end others first or open a table
// around itself.
class OpenElements {
public:
    void Open(const QString& name, bool ended) {
        const QStringView kind = KindOf(name);
        qsizetype parent = open_.size(); // the new element lies in open_[parent - 1], or at the top
        if (kind == u"td" && Nearest(u"tr") < 0) {
            Push(QStringLiteral("table"), Display::inline_);
            Push(QStringLiteral("tr"), Display::inline_);
            parent = open_.size();
        } else if (kind == u"tr" && Nearest(u"table") < 0) {
            Push(QStringLiteral("table"), Display::inline_);
            parent = open_.size();
        }
        if (kind == u"p") {
            // A paragraph ends the inline elements of a paragraph it is in, and that paragraph.
            qsizetype block = parent;
            while (block > 0 && open_[block - 1].display != Display::block) {
                --block;
            }
            if (block > 0 && KindOf(open_[block - 1].name) == u"p") {
                parent = block;
            }
        }
        if ((kind == u"p" || kind == u"li") && parent > 0 && KindOf(open_[parent - 1].name) == kind) {
            --parent;
        }
        while (parent > 0 && !AllowedIn(kind, KindOf(open_[parent - 1].name))) {
            --parent;
        }
        Truncate(parent);
        const bool empty = kind == u"img" || kind == u"hr" || kind == u"br" || kind == u"meta";
        if (!empty && !ended) {
            const bool hidden = parent > 0 && open_[parent - 1].display == Display::none;
            Push(name, hidden ? Display::none : DisplayOf(name));
        }
    }

    void Close(const QString& name) {
        for (qsizetype i = open_.size(); i > 0; --i) {
            if (open_[i - 1].name == name) {
                Truncate(i - 1);
                return;
            }
        }
    }

    qsizetype deepest = 0;
    int deepestTables = 0;

private:
    struct Element {
        QString name;
        Display display;
    };

    qsizetype Nearest(QStringView kind) const {
        for (qsizetype i = open_.size(); i > 0; --i) {
            if (KindOf(open_[i - 1].name) == kind) {
                return i - 1;
            }
        }
        return -1;
    }

    void Push(const QString& name, Display display) {
        open_.push_back({name, display});
        tables_ += KindOf(name) == u"table";
        deepest = std::max(deepest, open_.size());
        deepestTables = std::max(deepestTables, tables_);
    }

    void Truncate(qsizetype size) {
        while (open_.size() > size) {
            tables_ -= KindOf(open_.back().name) == u"table";
            open_.pop_back();
        }
    }

    QList<Element> open_;
    int tables_ = 0;
};

bool IsWide(char32_t c) {
    return (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFF61 && c <= 0xFF9F) || (c >= 0xFFE0 && c <= 0xFFE6) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

// Qt shows a line break in the text as a space, which Japanese does not put between its words: a
// break between two wide characters is dropped, with the spaces around it and across inline tags.
QString JoinWideLines(const QString& html) {
    QString out;
    out.reserve(html.size());
    QString held;     // spaces and inline tags after a wide character, until the next one shows
    QString heldTags; // the same without the spaces
    bool holding = false;
    bool heldBreak = false;
    bool afterWide = false;
    int pre = 0;
    const auto release = [&](bool join) {
        out += join ? heldTags : held;
        held.clear();
        heldTags.clear();
        holding = heldBreak = false;
    };
    const auto text = [&](QStringView t) {
        for (qsizetype i = 0; i < t.size(); ++i) {
            const QChar c = t.at(i);
            const bool lineBreak = c == u'\n' || c == u'\r';
            if (pre == 0 && (lineBreak || c == u' ' || c == u'\t' || c == u'\f')) {
                if (afterWide) {
                    holding = true;
                    heldBreak = heldBreak || lineBreak;
                    held += c;
                } else {
                    out += c;
                }
                continue;
            }
            char32_t code = c.unicode();
            qsizetype n = 1;
            if (c.isHighSurrogate() && i + 1 < t.size() && t.at(i + 1).isLowSurrogate()) {
                code = QChar::surrogateToUcs4(c, t.at(i + 1));
                n = 2;
            }
            const bool wide = IsWide(code);
            if (holding) {
                release(heldBreak && wide);
            }
            out += t.mid(i, n);
            i += n - 1;
            afterWide = wide && pre == 0;
        }
    };
    QtTags tags(html);
    QtTags::Tag tag;
    qsizetype at = 0;
    while (tags.Next(tag)) {
        text(QStringView(html).mid(at, tag.begin - at));
        const QStringView source = QStringView(html).mid(tag.begin, tag.end - tag.begin);
        const bool inlineTag = tag.kind == QtTags::Tag::other || (DisplayOf(tag.name) == Display::inline_ &&
                                                                  tag.name != u"br" && tag.name != u"img");
        if (tag.name == u"pre") {
            pre = std::max(0, pre + (tag.kind == QtTags::Tag::open ? 1 : -1));
        }
        if (holding && inlineTag) {
            held += source;
            heldTags += source;
        } else {
            if (holding) {
                release(false);
            }
            out += source;
            afterWide = afterWide && inlineTag;
        }
        at = tag.end;
    }
    text(QStringView(html).mid(at));
    if (holding) {
        release(false);
    }
    return out;
}

QString PageFor(const QString& path, const QString& id) {
    const QString name = QFileInfo(path).fileName();
    const auto doc = ReadHelpFile(path);
    if (!doc) {
        return Notice(
            QStringLiteral("ヘルプファイルが見つかりません"),
            QStringLiteral("ヘルプファイル「%1」を開けませんでした。プログラムと同じフォルダーにあるか"
                           "確かめてください。")
                .arg(path.isEmpty() ? QString(helpFileName) : path));
    }
    if (doc->sections.contains(id)) {
        const QString page = HelpPage(*doc, id);
        if (!HelpPageNestsShallowly(page)) {
            return Notice(
                QStringLiteral("ページを表示できません"),
                QStringLiteral("ヘルプファイル「%1」のこのページは入れ子が深すぎるため表示できません。")
                    .arg(name));
        }
        return page;
    }
    if (id == contentsId) {
        return Notice(QStringLiteral("目次が見つかりません"),
                      QStringLiteral("ヘルプファイル「%1」には目次がありません。").arg(name));
    }
    const QString number = id.mid(id.indexOf(QLatin1Char('-')) + 1);
    return Notice(QStringLiteral("トピックが見つかりません"),
                  QStringLiteral("ヘルプファイル「%1」にはトピック %2 がありません。").arg(name, number));
}

} // namespace

QString HelpPage(const HelpDocument& doc, const QString& section) {
    const auto it = doc.sections.constFind(section);
    return it == doc.sections.constEnd() ? QString() : Page(doc.style, JoinWideLines(*it));
}

// Unsure tags (an entity in a name, a comment that versions of Qt read differently) refuse the
// page: a refused page is a notice, a page wrongly taken a freeze.
bool HelpPageNestsShallowly(QStringView page) {
    QtTags tags(page);
    QtTags::Tag tag;
    OpenElements open;
    int listItems = 0;
    while (tags.Next(tag)) {
        if (tag.unsure) {
            return false;
        }
        if (tag.name.isEmpty()) {
            continue;
        }
        if (tag.kind == QtTags::Tag::open) {
            open.Open(tag.name, tag.ended);
            listItems += tag.name == u"li";
        } else if (tag.kind == QtTags::Tag::close) {
            open.Close(tag.name);
        }
        if (open.deepest > deepestElements || open.deepestTables > deepestTables ||
            listItems > mostListItems) {
            return false;
        }
    }
    return true;
}

// <section id="..." ...> ... </section>, sections not nested; a section that is never closed ends
// the search, as no later one can be closed either.
HelpDocument ParseHelpDocument(const QString& html) {
    HelpDocument doc;
    const QString styleOpen = QStringLiteral("<style");
    const QString styleClose = QStringLiteral("</style>");
    if (const qsizetype open = html.indexOf(styleOpen, 0, Qt::CaseInsensitive); open >= 0) {
        const qsizetype tagEnd = html.indexOf(u'>', open + styleOpen.size());
        const qsizetype close = tagEnd < 0 ? -1 : html.indexOf(styleClose, tagEnd + 1, Qt::CaseInsensitive);
        if (close >= 0) {
            doc.style = html.mid(open, close + styleClose.size() - open);
        }
    }

    const QString sectionOpen = QStringLiteral("<section");
    const QString sectionClose = QStringLiteral("</section>");
    const QString idName = QStringLiteral("id");
    Finder opens(html, sectionOpen);
    Finder quotes(html, QStringLiteral("\""));
    Finder tagEnds(html, QStringLiteral(">"));
    Finder closes(html, sectionClose);
    qsizetype at = 0;
    for (;;) {
        const qsizetype open = opens.From(at);
        if (open < 0) {
            break;
        }
        at = open + sectionOpen.size();
        // Whitespace, id, "=", the quoted value: anything else is not a section of ours.
        qsizetype p = SkipSpaces(html, at);
        if (p == at || html.mid(p, idName.size()).compare(idName, Qt::CaseInsensitive) != 0) {
            continue;
        }
        p = SkipSpaces(html, p + idName.size());
        if (p >= html.size() || html.at(p) != u'=') {
            continue;
        }
        p = SkipSpaces(html, p + 1);
        if (p >= html.size() || html.at(p) != u'"') {
            continue;
        }
        const qsizetype valueEnd = quotes.From(p + 1);
        const qsizetype tagEnd = valueEnd < 0 ? -1 : tagEnds.From(valueEnd + 1);
        const qsizetype close = tagEnd < 0 ? -1 : closes.From(tagEnd + 1);
        if (close < 0) {
            break;
        }
        doc.sections.insert(html.mid(p + 1, valueEnd - p - 1), html.mid(tagEnd + 1, close - tagEnd - 1));
        at = close + sectionClose.size();
    }
    return doc;
}

// Pictures and style sheets of a page, from files in the help file's folder only: a page names
// nothing else on the computer, and nothing that is not a file.
class HelpBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    void SetFolder(const QString& folder) { folder_ = QFileInfo(folder).canonicalFilePath(); }

    // A refused picture is a blank one: given none, Qt would read the file by its name itself,
    // wherever it is.
    QVariant loadResource(int type, const QUrl& name) override {
        QVariant refused;
        if (type == QTextDocument::ImageResource) {
            QImage blank(1, 1, QImage::Format_ARGB32);
            blank.fill(Qt::transparent);
            refused = blank;
        } else {
            refused = QByteArray();
        }
        // A Windows path such as C:/help/pic.png reads as a URL whose scheme is the drive letter.
        const bool drivePath = name.scheme().size() == 1;
        if (folder_.isEmpty() || !(name.isRelative() || name.isLocalFile() || drivePath) || name.hasQuery()) {
            return refused;
        }
        const QString path = name.isLocalFile() ? name.toLocalFile()
                             : drivePath        ? name.toString(QUrl::FullyDecoded)
                                                : name.path(QUrl::FullyDecoded);
        const QString real = QFileInfo(QDir(folder_).filePath(path)).canonicalFilePath(); // links followed
        if (real.isEmpty() || !real.startsWith(folder_ + u'/') || !QFileInfo(real).isFile()) {
            return refused;
        }
        QByteArray bytes;
        if (!ReadWholeFile(real, bytes)) {
            return refused;
        }
        if (type != QTextDocument::ImageResource) {
            return bytes;
        }
        // Decoded here: one that does not decode would also send Qt to the file by its name.
        QImage picture;
        return picture.loadFromData(bytes) ? QVariant(picture) : refused;
    }

private:
    QString folder_;
};

// The viewer's window: the text, and buttons for the contents page and for closing.
class HelpWindow : public QWidget {
public:
    explicit HelpWindow(HelpViewer& viewer) : QWidget(nullptr, Qt::Window), viewer_(viewer) {
        setObjectName(QStringLiteral("helpWindow"));
        setWindowTitle(QStringLiteral("PELNOVA210 ヘルプ"));
        // The program ends with its main window, even while help is still open.
        setAttribute(Qt::WA_QuitOnClose, false);

        text_ = new HelpBrowser(this);
        text_->setObjectName(QStringLiteral("helpText"));
        text_->setOpenLinks(false);
        auto* contents = new QPushButton(QStringLiteral("目次(&C)"), this);
        contents->setObjectName(QStringLiteral("contentsButton"));
        contents->setAutoDefault(false);
        auto* close = new QPushButton(QStringLiteral("閉じる(&X)"), this);
        close->setObjectName(QStringLiteral("closeButton"));
        close->setAutoDefault(false);

        auto* buttons = new QHBoxLayout;
        buttons->addWidget(contents);
        buttons->addStretch();
        buttons->addWidget(close);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(text_);
        layout->addLayout(buttons);
        resize(520, 440);

        connect(text_, &QTextBrowser::anchorClicked, this, &HelpWindow::Follow);
        connect(contents, &QPushButton::clicked, this, [this] { viewer_.ShowSection(this, contentsId); });
        connect(close, &QPushButton::clicked, this, &QWidget::close);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        connect(escape, &QShortcut::activated, this, &QWidget::close);
    }

    // folder: where the page's pictures may come from.
    void Present(QWidget* asking, const QString& html, const QString& folder) {
        text_->SetFolder(folder);
        text_->setHtml(html);
        if (!isVisible()) {
            if (!placed_) {
                PlaceBeside(asking);
                placed_ = true;
            }
            show();
        }
        setWindowState(windowState() & ~Qt::WindowMinimized);
        raise();
        activateWindow();
        text_->setFocus();
    }

private:
    void Follow(const QUrl& url) {
        const QString id = url.fragment();
        if (url.path().isEmpty() && !id.isEmpty()) {
            viewer_.ShowSection(this, id);
        }
    }

    // Beside the asking window, on its screen, without covering it when there is room.
    void PlaceBeside(const QWidget* asking) {
        const QWidget* top = asking ? asking->window() : nullptr;
        const QScreen* screen = top ? top->screen() : QGuiApplication::primaryScreen();
        if (!screen) {
            return;
        }
        const QRect area = screen->availableGeometry();
        const QSize size = frameGeometry().size();
        QPoint at = area.center() - QPoint(size.width() / 2, size.height() / 2);
        if (top) {
            const QRect beside = top->frameGeometry();
            at = QPoint(beside.right() + 1, beside.top());
            if (at.x() + size.width() - 1 > area.right()) {
                at.setX(beside.left() - size.width());
            }
        }
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width() + 1)));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - size.height() + 1)));
        move(at);
    }

    HelpViewer& viewer_;
    HelpBrowser* text_ = nullptr;
    bool placed_ = false;
};

HelpViewer::HelpViewer() = default;
HelpViewer::~HelpViewer() = default;

void HelpViewer::SetHelpFile(const QString& path) {
    file_ = path;
}
QString HelpViewer::HelpFile() const {
    return file_;
}

void HelpViewer::ShowHelpTopic(QWidget* window, int topic) {
    ShowSection(window, TopicId(topic));
}
void HelpViewer::ShowHelpContents(QWidget* window) {
    ShowSection(window, contentsId);
}

QWidget* HelpViewer::Window() const {
    return window_.get();
}

void HelpViewer::ShowSection(QWidget* window, const QString& section) {
    if (!window_) {
        window_ = std::make_unique<HelpWindow>(*this);
    }
    // Read afresh each time: the file may have been replaced while the program runs.
    window_->Present(window, PageFor(file_, section), QFileInfo(file_).absolutePath());
}
