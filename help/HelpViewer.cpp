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
#include <QPushButton>
#include <QScreen>
#include <QSet>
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

// Qt's rich text spends time on each element that grows with how deep it lies, and far faster
// than that with tables inside tables; a page nested deeper than any real help page is refused.
constexpr int deepestElements = 64;
constexpr int deepestTables = 3;

// Whether a page's elements nest no deeper than the above, in one pass over its text. Elements
// with no content (img, br) and those the next of their kind ends (p, li, td) do not nest.
bool NestsShallowly(const QString& html) {
    static const QSet<QString> notNesting = {
        QStringLiteral("area"),  QStringLiteral("base"),  QStringLiteral("br"),    QStringLiteral("col"),
        QStringLiteral("embed"), QStringLiteral("hr"),    QStringLiteral("img"),   QStringLiteral("input"),
        QStringLiteral("link"),  QStringLiteral("meta"),  QStringLiteral("param"), QStringLiteral("source"),
        QStringLiteral("track"), QStringLiteral("wbr"),   QStringLiteral("p"),     QStringLiteral("li"),
        QStringLiteral("dt"),    QStringLiteral("dd"),    QStringLiteral("tr"),    QStringLiteral("td"),
        QStringLiteral("th"),    QStringLiteral("thead"), QStringLiteral("tbody"), QStringLiteral("tfoot"),
        QStringLiteral("option")};
    const QString table = QStringLiteral("table");
    int elements = 0;
    int tables = 0;
    qsizetype at = 0;
    while ((at = html.indexOf(u'<', at)) >= 0) {
        if (html.mid(at, 4) == QLatin1String("<!--")) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), at + 4);
            if (end < 0) {
                break;
            }
            at = end + 3;
            continue;
        }
        const bool closing = at + 1 < html.size() && html.at(at + 1) == u'/';
        qsizetype nameEnd = at + (closing ? 2 : 1);
        while (nameEnd < html.size() && html.at(nameEnd).isLetterOrNumber()) {
            ++nameEnd;
        }
        const QString name = html.mid(at + (closing ? 2 : 1), nameEnd - at - (closing ? 2 : 1)).toLower();
        const qsizetype tagEnd = html.indexOf(u'>', nameEnd);
        if (tagEnd < 0) {
            break;
        }
        at = tagEnd + 1;
        if (name.isEmpty() || !name.at(0).isLetter() || notNesting.contains(name) ||
            (!closing && html.at(tagEnd - 1) == u'/')) {
            continue;
        }
        const int step = closing ? -1 : 1;
        elements = std::max(0, elements + step);
        if (name == table) {
            tables = std::max(0, tables + step);
        }
        if (elements > deepestElements || tables > deepestTables) {
            return false;
        }
    }
    return true;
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
    if (const auto it = doc->sections.constFind(id); it != doc->sections.constEnd()) {
        if (!NestsShallowly(*it)) {
            return Notice(
                QStringLiteral("ページを表示できません"),
                QStringLiteral("ヘルプファイル「%1」のこのページは入れ子が深すぎるため表示できません。")
                    .arg(name));
        }
        return Page(doc->style, *it);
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
