/*
 * Shows sections of an HTML help file in one window that is made on first use and then kept. A
 * topic number or the contents becomes a section id; PageFor reads the file, cuts that section out
 * and wraps it with the file's style, and the window presents the result. A missing file or
 * section gives a notice page instead. Links and the contents button inside the window come back
 * through the same ShowSection.
 */
#include "platform/HelpViewer.h"

#include "storage/AppFolder.h"
#include "storage/ReadFile.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QKeySequence>
#include <QPushButton>
#include <QRegularExpression>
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

struct HelpDocument {
    QString style; // the document's <style> block, given to every page
    QHash<QString, QString> sections;
};

// Gives nothing only when the file cannot be read. A file without sections gives an empty
// document, which PageFor answers with a different notice.
std::optional<HelpDocument> ReadHelpFile(const QString& path) {
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes)) {
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(bytes);
    const auto options =
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;
    HelpDocument doc;
    static const QRegularExpression style(QStringLiteral("<style[^>]*>.*?</style>"), options);
    if (const auto m = style.match(text); m.hasMatch()) {
        doc.style = m.captured(0);
    }
    // The id must be the first attribute and stand in double quotes. The lazy body ends at the
    // first closing tag, so sections cannot be nested. When an id is repeated, the later section
    // replaces the earlier.
    static const QRegularExpression section(
        QStringLiteral("<section\\s+id\\s*=\\s*\"([^\"]*)\"[^>]*>(.*?)</section>"), options);
    for (auto it = section.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        doc.sections.insert(m.captured(1), m.captured(2));
    }
    return doc;
}

// Both parts go in as markup, so plain text has to be escaped first, as Notice does.
QString Page(const QString& style, const QString& body) {
    return QStringLiteral("<html><head><meta charset=\"utf-8\">") + style + QStringLiteral("</head><body>") +
           body + QStringLiteral("</body></html>");
}

QString Notice(const QString& heading, const QString& text) {
    return Page(QString(), QStringLiteral("<h2>") + heading.toHtmlEscaped() + QStringLiteral("</h2><p>") +
                               text.toHtmlEscaped() + QStringLiteral("</p>"));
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
        return Page(doc->style, *it);
    }
    if (id == contentsId) {
        return Notice(QStringLiteral("目次が見つかりません"),
                      QStringLiteral("ヘルプファイル「%1」には目次がありません。").arg(name));
    }
    // In topic-12 the hyphen is at 5, so the text from 6 is 12. Without a hyphen, -1 + 1 = 0 keeps
    // the whole id.
    const QString number = id.mid(id.indexOf(QLatin1Char('-')) + 1);
    return Notice(QStringLiteral("トピックが見つかりません"),
                  QStringLiteral("ヘルプファイル「%1」にはトピック %2 がありません。").arg(name, number));
}

} // namespace

// The viewer's window: the text, and buttons for the contents page and for closing.
class HelpWindow : public QWidget {
public:
    explicit HelpWindow(HelpViewer& viewer) : QWidget(nullptr, Qt::Window), viewer_(viewer) {
        setObjectName(QStringLiteral("helpWindow"));
        setWindowTitle(QStringLiteral("PELNOVA210 ヘルプ"));
        // The program ends with its main window, even while help is still open.
        setAttribute(Qt::WA_QuitOnClose, false);

        text_ = new QTextBrowser(this);
        text_->setObjectName(QStringLiteral("helpText"));
        // The browser must not load link targets itself, as sections are not files; anchorClicked
        // still reaches Follow.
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

    // The asking window matters only for the first showing. Closing merely hides this window, so
    // later it reappears where the user left it.
    void Present(QWidget* asking, const QString& html) {
        text_->setHtml(html);
        if (!isVisible()) {
            if (!placed_) {
                PlaceBeside(asking);
                placed_ = true;
            }
            show();
        }
        // A minimized window still counts as visible, so show was skipped for it; clearing this
        // one bit restores it and keeps a maximized state.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        raise();
        activateWindow();
        text_->setFocus();
    }

private:
    void Follow(const QUrl& url) {
        // A link to #topic-3 has an empty path and the fragment topic-3; one without a fragment
        // does nothing.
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
            // The right side is tried first, then the left. With a screen from 0 to 1365, an
            // asking window from 100 to 899 and a help window 520 wide, x = 900 would end at 1419,
            // so x becomes 100 - 520 = -420, which the clamp below turns into 0.
            at = QPoint(beside.right() + 1, beside.top());
            if (at.x() + size.width() - 1 > area.right()) {
                at.setX(beside.left() - size.width());
            }
        }
        // The inner max keeps the upper bound from falling below the lower one, which clamp
        // requires. A window larger than the screen then keeps its top left corner in view.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width() + 1)));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - size.height() + 1)));
        move(at);
    }

    HelpViewer& viewer_;
    QTextBrowser* text_ = nullptr;
    bool placed_ = false;
};

HelpViewer::HelpViewer() = default;
// Defined after HelpWindow because destroying window_ needs the complete type.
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
    window_->Present(window, PageFor(file_, section));
}
