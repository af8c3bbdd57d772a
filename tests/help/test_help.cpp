/*
 * Drives a HelpViewer as the program would, by help file, topic number or contents request, and
 * reads back what its text browser then shows. The tests work on a fresh copy of the shipped help
 * file or on small files they write into a temporary folder, so the shipped file is only read.
 * Where the limits on nesting matter, the parser and the page guard are also called directly, and
 * their answer is compared with what the viewer shows for the same bytes. Helpers find the browser
 * and collect headings and links from its laid-out document, which exists only after a first
 * request.
 */
#include "help/HelpViewer.h"
#include "tests/support/HostilePaths.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <sys/stat.h>

namespace {

const QString shippedFile = QStringLiteral(PELNOVA_HELP_FILE);

// Null until the first request has made the window. The helpers below use the result unchecked, so
// they may be called only after a topic or the contents has been asked for.
QTextBrowser* textOf(const HelpViewer& viewer) {
    return viewer.Window() ? viewer.Window()->findChild<QTextBrowser*>("helpText") : nullptr;
}

// The level-1 headings of the page on show; one page is one section.
QStringList headings(const HelpViewer& viewer) {
    QStringList found;
    for (QTextBlock b = textOf(viewer)->document()->begin(); b.isValid(); b = b.next()) {
        // Qt records the level of h1 to h6 in the block format, so this reads the page as Qt
        // understood it, not its markup.
        if (b.blockFormat().headingLevel() == 1) {
            found << b.text();
        }
    }
    return found;
}

// The link targets in page order, each once. A link whose text changes format halfway is split
// into several fragments with the same target, hence the check for duplicates.
QStringList links(const HelpViewer& viewer) {
    QStringList found;
    for (QTextBlock b = textOf(viewer)->document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            if (!href.isEmpty() && !found.contains(href)) {
                found << href;
            }
        }
    }
    return found;
}

int helpWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The comparison adds 1 or 0. Hidden windows are top-level widgets too, so a second viewer
        // that was closed but not deleted would still be counted.
        n += w->objectName() == "helpWindow";
    }
    return n;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A short write counts as failure. The QFile closes on return, so the viewer can read the
    // complete file straight afterwards.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void init();
    void topicOpensAtItsSection_data();
    void topicOpensAtItsSection();
    void contentsPage();
    void linksAndContentsButton();
    void missingFileOrTopic_data();
    void missingFileOrTopic();
    void helpFileThatIsNoFile_data();
    void helpFileThatIsNoFile();
    void oneWindowReadsTheFileAgain();
    void viewerWindow();
    void usableWhileWindowModalDialogIsOpen();
    void malformedFileInOnePass_data();
    void malformedFileInOnePass();
    void picturesOnlyFromTheFolder_data();
    void picturesOnlyFromTheFolder();
    void pageGuard_data();
    void pageGuard();
    void everyPageOfTheHelpFileShown();
    void japaneseLinesJoined_data();
    void japaneseLinesJoined();
    void japaneseLinesJoinedInTheHelpFile();

private:
    // Shared by all the tests of the run: files written by one row are still there for the next.
    // Only file_ is renewed, so a test that needs a missing file must use a name that no other
    // test writes, such as absent.hlp.
    QTemporaryDir dir_;
    QString file_;
};

// Qt Test calls this before each test function and again before each data row, so a test may spoil
// its copy without touching the next one.
void TestHelp::init() {
    QVERIFY(dir_.isValid());
    file_ = dir_.filePath("PELNOVA210HELP.hlp");
    // QFile::copy refuses to overwrite an existing file. The result of the removal is not checked,
    // since before the first test there is nothing to remove.
    QFile::remove(file_);
    QVERIFY(QFile::copy(shippedFile, file_));
}

void TestHelp::topicOpensAtItsSection_data() {
    // The topic number the program asks for, the one heading its page must have, and a phrase from
    // the body, which shows that the section's text came along with its heading.
    QTest::addColumn<int>("topic");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("main window") << 10 << "メイン画面"
                                 << "Ctrl+Ins";
    QTest::newRow("register") << 11 << "リストに登録"
                              << "ぁ";
    QTest::newRow("delete") << 12 << "リストから削除"
                            << "選択項目無し";
    QTest::newRow("change") << 13 << "登録内容の変更"
                            << "変更してよろしいですか";
    QTest::newRow("capacity") << 14 << "最大登録数の変更"
                              << "1000";
    QTest::newRow("vCard") << 20 << "vCard変換（PELVCARD）"
                           << "pelnova210.dat.sync";
}

void TestHelp::topicOpensAtItsSection() {
    QFETCH(int, topic);
    QFETCH(QString, heading);
    QFETCH(QString, mentions);
    HelpViewer viewer;
    viewer.SetHelpFile(file_);
    viewer.ShowHelpTopic(nullptr, topic);
    QVERIFY(viewer.Window());
    QVERIFY(viewer.Window()->isVisible());
    // Compares the whole list, so a page that also held a neighbouring section would fail on the
    // extra heading.
    QCOMPARE(headings(viewer), QStringList{heading});
    QVERIFY(textOf(viewer)->toPlainText().contains(mentions));
    // The page starts at its top, not scrolled down to an anchor inside a longer document.
    QCOMPARE(textOf(viewer)->verticalScrollBar()->value(), 0);
}

void TestHelp::contentsPage() {
    HelpViewer viewer;
    viewer.SetHelpFile(file_);
    viewer.ShowHelpContents(nullptr);
    QCOMPARE(headings(viewer), QStringList{"PELNOVA210 ヘルプ目次"});
    const QStringList found = links(viewer);
    for (const char* topic : {"#topic-10", "#topic-11", "#topic-12", "#topic-13", "#topic-14"}) {
        // The topic doubles as the failure message, naming the link that is absent.
        QVERIFY2(found.contains(topic), topic);
    }
}

// Links move between the sections; the contents button goes back to the contents page.
void TestHelp::linksAndContentsButton() {
    HelpViewer viewer;
    viewer.SetHelpFile(file_);
    viewer.ShowHelpContents(nullptr);
    QTextBrowser* text = textOf(viewer);
    // Emitting the signal takes the same path as a click on the link, without having to find where
    // the link was laid out on the screen.
    emit text->anchorClicked(QUrl("#topic-12"));
    QCOMPARE(headings(viewer), QStringList{"リストから削除"});
    emit text->anchorClicked(QUrl("#contents"));
    QCOMPARE(headings(viewer), QStringList{"PELNOVA210 ヘルプ目次"});

    // Leaves the contents page first; otherwise the button would have nothing to change and the
    // comparison below would hold even if it did nothing.
    viewer.ShowHelpTopic(nullptr, 13);
    QTest::mouseClick(viewer.Window()->findChild<QPushButton*>("contentsButton"), Qt::LeftButton);
    QCOMPARE(headings(viewer), QStringList{"PELNOVA210 ヘルプ目次"});
}

void TestHelp::missingFileOrTopic_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<int>("topic");          // 0: the contents page
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("detail");
    QTest::newRow("no file, topic") << "absent.hlp" << QByteArray() << 10 << "ヘルプファイルが見つかりません"
                                    << "absent.hlp";
    QTest::newRow("no file, contents")
        << "absent.hlp" << QByteArray() << 0 << "ヘルプファイルが見つかりません"
        << "absent.hlp";
    // The name must appear letter for letter. Put into the notice's HTML unescaped, its tags would
    // vanish from the plain text and "&amp;" would turn into "&". The slash in "</b>" also makes
    // it a path of two parts, so showing the last part alone is not enough.
    QTest::newRow("no file, a name like markup")
        << "<b>太字</b><img src=zero>&amp;.hlp" << QByteArray() << 10 << "ヘルプファイルが見つかりません"
        << "<b>太字</b><img src=zero>&amp;.hlp";
    // No content is written here, but the file exists: init() has put the copy of the shipped one
    // under this name. It is the topic that is absent.
    QTest::newRow("no such topic") << "PELNOVA210HELP.hlp" << QByteArray() << 15 << "トピックが見つかりません"
                                   << "トピック 15 がありません";
    // The reverse case: a readable file with a topic but no contents section, which gets a notice
    // of its own.
    QTest::newRow("no contents")
        << "bare.hlp" << QByteArray("<html><body><section id=\"topic-10\"><h1>x</h1></section></body></html>")
        << 0 << "目次が見つかりません"
        << "目次がありません";
}

// Told in Japanese inside the viewer; no message box.
void TestHelp::missingFileOrTopic() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(int, topic);
    QFETCH(QString, notice);
    QFETCH(QString, detail);
    const QString path = dir_.filePath(fileName);
    if (!content.isEmpty()) {
        QVERIFY(writeFile(path, content));
    }
    HelpViewer viewer;
    viewer.SetHelpFile(path);
    if (topic) {
        viewer.ShowHelpTopic(nullptr, topic);
    } else {
        viewer.ShowHelpContents(nullptr);
    }
    QVERIFY(viewer.Window()->isVisible());
    const QString shown = textOf(viewer)->toPlainText();
    QVERIFY2(shown.contains(notice), qPrintable(shown));
    QVERIFY2(shown.contains(detail), qPrintable(shown));
    QVERIFY(!QApplication::activeModalWidget());
    // activeModalWidget() sees modal dialogs only; this loop also rules out a message box shown
    // without blocking.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        QVERIFY(!qobject_cast<QMessageBox*>(w));
    }
}

// Every request reuses the one window and reads the file as it is now.
void TestHelp::helpFileThatIsNoFile_data() {
    HostilePaths::AddRows();
}

// The viewer's own notice for a file it cannot open, at once.
void TestHelp::helpFileThatIsNoFile() {
    QFETCH(QString, kind);
    // A folder for this row alone: dir_ already holds a regular file of this name, and what one
    // kind leaves behind must not be in the way of the next.
    QTemporaryDir dir;
    const QString path = dir.filePath("PELNOVA210HELP.hlp");
    QVERIFY(HostilePaths::Place(kind, path));
    HelpViewer viewer;
    viewer.SetHelpFile(path);
    viewer.ShowHelpTopic(nullptr, 10);
    QVERIFY(viewer.Window()->isVisible());
    // The same notice as for an absent file, so the user is told one thing whatever stands at the
    // path.
    QVERIFY(textOf(viewer)->toPlainText().contains(u"ヘルプファイルが見つかりません"_qs));
}

void TestHelp::oneWindowReadsTheFileAgain() {
    const QString path = dir_.filePath("changing.hlp");
    // A bare section, without html or body around it, is enough for the parser.
    QVERIFY(writeFile(path, "<section id=\"topic-10\"><h1>一版</h1></section>"));
    HelpViewer viewer;
    viewer.SetHelpFile(path);
    viewer.ShowHelpTopic(nullptr, 10);
    QWidget* first = viewer.Window();

    QVERIFY(writeFile(path, "<section id=\"topic-10\"><h1>二版</h1></section>"));
    viewer.ShowHelpTopic(nullptr, 10);
    // The same pointer means the window was reused, not closed and made anew.
    QCOMPARE(viewer.Window(), first);
    QCOMPARE(headings(viewer), QStringList{"二版"});

    // With the file gone the viewer must say so; a page kept from the earlier requests would show
    // here.
    QVERIFY(QFile::remove(path));
    viewer.ShowHelpContents(nullptr);
    QCOMPARE(viewer.Window(), first);
    QVERIFY(textOf(viewer)->toPlainText().contains("ヘルプファイルが見つかりません"));

    // A closed viewer comes back for the next request.
    viewer.Window()->close();
    QVERIFY(!first->isVisible());
    viewer.SetHelpFile(file_);
    viewer.ShowHelpTopic(nullptr, 11);
    QCOMPARE(viewer.Window(), first);
    QVERIFY(first->isVisible());
    QCOMPARE(headings(viewer), QStringList{"リストに登録"});
    QCOMPARE(helpWindows(), 1);
}

// A window of its own: no parent, a Japanese caption, beside the window that asked, and it does
// not keep the program alive once the main window has closed.
void TestHelp::viewerWindow() {
    QWidget main;
    main.setGeometry(10, 10, 200, 120);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    HelpViewer viewer;
    // No window is made before the first request, which is why callers must allow for a null
    // Window().
    QVERIFY(!viewer.Window());
    viewer.SetHelpFile(file_);
    QCOMPARE(viewer.HelpFile(), file_);
    viewer.ShowHelpTopic(&main, 10);
    QWidget* w = viewer.Window();
    QVERIFY(w->isWindow());
    // The asking window is passed in but must not become the parent: a child window would stay
    // above it and be destroyed with it.
    QVERIFY(!w->parentWidget());
    QCOMPARE(w->windowTitle(), "PELNOVA210 ヘルプ");
    // Qt sets this attribute on ordinary windows by default, so the viewer has to clear it.
    QVERIFY(!w->testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(!w->frameGeometry().intersects(main.frameGeometry()));

    QTest::mouseClick(w->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
    QVERIFY(!w->isVisible());
}

// The dialogs are modal to the main window only; the viewer opened from one of them still takes
// keys and clicks, while the main window does not.
void TestHelp::usableWhileWindowModalDialogIsOpen() {
    QWidget main;
    auto* mainField = new QLineEdit(&main);
    new QVBoxLayout(&main);
    main.layout()->addWidget(mainField);
    main.resize(200, 120);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Gives the field the focus before the dialog opens, so that the key sent to the main window
    // below would land in it if the window were not blocked.
    mainField->setFocus();

    QDialog dialog(&main);
    // Window modality blocks the dialog's parent and the windows above that one. The viewer has no
    // parent, so it stays outside the block; an application-modal dialog would stop it too.
    dialog.setWindowModality(Qt::WindowModal);
    dialog.resize(120, 80);
    // open() returns at once, where exec() would hold the test in a loop of its own.
    dialog.open();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(QApplication::activeModalWidget(), &dialog);

    HelpViewer viewer;
    viewer.SetHelpFile(file_);
    viewer.ShowHelpTopic(&dialog, 10);
    QWidget* w = viewer.Window();
    w->resize(300, 200); // smaller than the page, so that it scrolls
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->isEnabled());
    QTextBrowser* text = textOf(viewer);
    // The text has the focus from the start, so Page Down scrolls without a click into the page
    // first.
    QCOMPARE(w->focusWidget(), text);

    // Keys through the window system, where a blocked window would swallow them.
    QScrollBar* bar = text->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    QTest::keyClick(w->windowHandle(), Qt::Key_PageDown);
    // Waits with a timeout, as the scrolling may come only after later events have been handled.
    QTRY_VERIFY(bar->value() > 0);
    QTest::keyClick(main.windowHandle(), Qt::Key_A);
    QCOMPARE(mainField->text(), QString());

    QPushButton* close = w->findChild<QPushButton*>("closeButton");
    // The click goes to the native window, so the button's centre is converted to that window's
    // coordinates.
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, close->mapTo(w, close->rect().center()));
    QTRY_VERIFY(!w->isVisible());
    // Closing the viewer leaves the dialog that asked for help open.
    QVERIFY(dialog.isVisible());
}

// A piece repeated to about 4 MB (or size characters), then an ending.
QString repeated(const QString& piece, const QString& ending = QString(), qsizetype size = 4'000'000) {
    // The division rounds down to whole pieces: "<style>x" has 8 characters, so 4,000,000 / 8
    // gives 500,000 copies. The piece must not be empty.
    return piece.repeated(size / piece.size()) + ending;
}

void TestHelp::malformedFileInOnePass_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("ids"); // the sections found
    QTest::addColumn<QString>("shown");   // what topic 10 then shows
    const QString topic10 = QStringLiteral("<section id=\"topic-10\"><h1>見出し</h1></section>");
    const QString missing = QStringLiteral("トピックが見つかりません");
    const QString tooDeep = QStringLiteral("ページを表示できません");
    // A section without its closing tag does not count as a section, so no ids are found and the
    // viewer reports the topic as missing.
    QTest::newRow("sections never closed")
        << repeated(QStringLiteral("<section id=\"topic-10\">x")) << QStringList() << missing;
    QTest::newRow("values never closed")
        << repeated(QStringLiteral("<section id=\"topic-10")) << QStringList() << missing;
    QTest::newRow("tags never ended")
        << repeated(QStringLiteral("<section id=\"a\"")) << QStringList() << missing;
    // The openings that come to nothing must not swallow the good section after them; the same
    // holds for the next row.
    QTest::newRow("styles never closed")
        << repeated(QStringLiteral("<style>x"), topic10) << QStringList{"topic-10"} << "見出し";
    QTest::newRow("other sections, then one of ours")
        << repeated(QStringLiteral("<section class=\"x\">"), topic10) << QStringList{"topic-10"} << "見出し";
    // 23 characters a piece give 173,913 openings. The one closing tag makes a section, which
    // keeps other openings inside it, so the topic exists but its page is refused for its depth.
    QTest::newRow("many opened, one closed")
        << repeated(QStringLiteral("<section id=\"topic-10\">"), QStringLiteral("</section>"))
        << QStringList{"topic-10"} << tooDeep;
    // Flat, however long (Qt lays out a long page slowly: 200 KB here); nested,
    // however short, only as deep as a real page.
    QTest::newRow("long flat page") << QStringLiteral("<section id=\"topic-10\"><h1>長い</h1>") +
                                           repeated(QStringLiteral("<p><b>太字</b><br><img src=\"x.png\"/>"),
                                                    QStringLiteral("</section>"), 200'000)
                                    << QStringList{"topic-10"} << "長い";
    // Exactly at both limits: 53 divisions and 3 times table, row and cell make 62 elements, and
    // html and body bring them to 64, with 3 tables.
    QTest::newRow("nested as deep as a page may")
        << QStringLiteral("<section id=\"topic-10\"><h1>深い</h1>") + QStringLiteral("<div>").repeated(53) +
               QStringLiteral("<table><tr><td>").repeated(3) + QStringLiteral("</section>")
        << QStringList{"topic-10"} << "深い";
    QTest::newRow("elements nested deeper")
        << QStringLiteral("<section id=\"topic-10\"><h1>深い</h1>") + QStringLiteral("<b>").repeated(20000) +
               QStringLiteral("</section>")
        << QStringList{"topic-10"} << tooDeep;
    // Four tables are only 12 elements, far below the limit on depth, so it is the separate limit
    // on tables that refuses this page.
    QTest::newRow("tables nested deeper")
        << QStringLiteral("<section id=\"topic-10\"><h1>深い</h1>") +
               QStringLiteral("<table><tr><td>").repeated(4) + QStringLiteral("</section>")
        << QStringList{"topic-10"} << tooDeep;
}

// Every search goes on where the last stopped, so that a 4 MB file that an unbounded pattern
// would scan again from each opening tag is read in one pass. Qt's rich text takes time that
// grows with the nesting of each element: a page nested deeper than a real one is refused.
void TestHelp::malformedFileInOnePass() {
    QFETCH(QString, html);
    QFETCH(QStringList, ids);
    QFETCH(QString, shown);
    QStringList found = ParseHelpDocument(html).sections.keys();
    // Sorted so that the comparison does not depend on the order in which the container gives its
    // keys.
    found.sort();
    QCOMPARE(found, ids);

    const QString path = dir_.filePath("malformed.hlp");
    QVERIFY(writeFile(path, html.toUtf8()));
    HelpViewer viewer;
    viewer.SetHelpFile(path);
    viewer.ShowHelpTopic(nullptr, 10);
    textOf(viewer)->document()->size(); // laid out
    QVERIFY(textOf(viewer)->toPlainText().contains(shown));
}

void TestHelp::picturesOnlyFromTheFolder_data() {
    QTest::addColumn<QString>("src"); // {in}: the help file's folder, {out}: another one
    QTest::addColumn<bool>("loaded");
    QTest::newRow("beside the help file") << "pic.png" << true;
    QTest::newRow("in a subfolder") << "images/pic.png" << true;
    QTest::newRow("absolute, inside") << "{in}/pic.png" << true;
    QTest::newRow("file URL, inside") << "{in-url}/pic.png" << true;
    QTest::newRow("absolute, outside") << "{out}/pic.png" << false;
    QTest::newRow("file URL, outside") << "{out-url}/pic.png" << false;
    // Relative names are taken from the help file's folder, so this one reaches the neighbouring
    // folder made by the test.
    QTest::newRow("up and out") << "../out/pic.png" << false;
    // The name lies inside the folder and only the link's target lies outside, so comparing the
    // path as written would not be enough.
    QTest::newRow("link to outside") << "link.png" << false;
    QTest::newRow("a folder") << "images" << false;
    // A regular file in the right folder, yet its bytes are no image: the place alone does not
    // make a picture.
    QTest::newRow("not a picture") << "PELNOVA210HELP.hlp" << false;
    QTest::newRow("FIFO") << "fifo" << false;
    QTest::newRow("/dev/zero") << "/dev/zero" << false;
    QTest::newRow("another scheme") << "qrc:/pic.png" << false;
}

// The help file's own folder is the program's: a page's pictures come from files there, and from
// nothing else, the FIFO and /dev/zero (which would hang and fill the memory) unread.
void TestHelp::picturesOnlyFromTheFolder() {
    QFETCH(QString, src);
    QFETCH(bool, loaded);
    QTemporaryDir root;
    const QString in = root.filePath("in");
    const QString out = root.filePath("out");
    QVERIFY(QDir().mkpath(in + "/images") && QDir().mkpath(out));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (const QString& path : {in + "/pic.png", in + "/images/pic.png", out + "/pic.png"}) {
        QVERIFY(picture.save(path));
    }
    // The outside picture really exists and is valid, so the rows expecting a refusal cannot pass
    // merely because there was nothing to load.
    QVERIFY(QFile::link(out + "/pic.png", in + "/link.png"));
#if defined(Q_OS_UNIX)
    QVERIFY(::mkfifo(QFile::encodeName(in + "/fifo").constData(), 0600) == 0);
#else
    if (src == QLatin1String("fifo")) {
        QSKIP("no FIFOs on this system");
    }
#endif
    // file:///C:/… there, file:///tmp/… here.
    src.replace("{in-url}", QUrl::fromLocalFile(in).toString())
        .replace("{out-url}", QUrl::fromLocalFile(out).toString());
    src.replace("{in}", in).replace("{out}", out);

    const QString path = in + "/PELNOVA210HELP.hlp";
    QVERIFY(writeFile(
        path,
        QStringLiteral("<section id=\"topic-10\"><h1>絵</h1><img src=\"%1\"></section>").arg(src).toUtf8()));
    HelpViewer viewer;
    viewer.SetHelpFile(path);
    viewer.ShowHelpTopic(nullptr, 10);
    QTextBrowser* text = textOf(viewer);
    text->document()->size(); // laid out, pictures fetched
    // Asks under the same name the page uses, which is how the document looks its pictures up.
    const QVariant resource = text->document()->resource(QTextDocument::ImageResource, QUrl(src));
    const int type = resource.typeId();
    // A resource may be held as a pixmap, an image or raw bytes, so all three are brought to a
    // QImage. Bytes that are no picture give a null image.
    const QImage shown = type == QMetaType::QPixmap  ? resource.value<QPixmap>().toImage()
                         : type == QMetaType::QImage ? resource.value<QImage>()
                                                     : QImage::fromData(resource.toByteArray());
    QCOMPARE(shown.size() == QSize(4, 4), loaded);
}

void TestHelp::pageGuard_data() {
    QTest::addColumn<QString>("body"); // of topic 10, after its heading
    QTest::addColumn<bool>("shown");
    const auto times = [](const QString& piece, int n) { return piece.repeated(n); };
    // Qt's parser keeps an element open until a close tag of its own name: other closes are no
    // closes at all, and each one walks up through everything open.
    QTest::newRow("bold, closed by other names") << times(times("<b>", 60) + times("</x>", 60), 340) << false;
    QTest::newRow("lists, closed by other names")
        << times(times("<ul><li>", 30) + times("</x>", 60), 340) << false;
    // Closing the outer element ends the 60 inside it as well. With html and body the depth peaks
    // at 2 + 1 + 60 = 63 and falls back each round, so the length does not matter.
    QTest::newRow("closes of names that are open further down")
        << times("<i>" + times("<b>", 60) + "</i>", 340) << true;
    QTest::newRow("closes of open names") << times(times("<b>", 60) + times("</b>", 60), 340) << true;
    // What Qt takes for a tag and its name.
    QTest::newRow("space after the <") << times("< b>", 100) << false;
    QTest::newRow("names of digits") << times("<1>", 100) << false;
    // If the shorter name closed these, the depth would stay at 62 and the page would be shown. It
    // is refused, so a name counts to its end, hyphen included.
    QTest::newRow("names with a hyphen, closed by a shorter one")
        << times(times("<b-c>", 60) + times("</b>", 60), 10) << false;
    QTest::newRow("quoted names") << times("<\"b\">", 100) << false;
    // Ten elements are far from the limit, so this form of name is refused for itself and not for
    // its depth.
    QTest::newRow("names through an entity") << times("<&#98;>", 10) << false;
    QTest::newRow("\">\" inside a quoted value") << times("<b title=\">\">", 100) << false;
    // Two elements a round, neither closed: 100 are open at the end, although HTML calls both of
    // them empty.
    QTest::newRow("elements Qt does not know to be empty") << times("<wbr><input>", 50) << false;
    QTest::newRow("elements Qt knows to be empty")
        << times("<br><img src=\"x.png\"><hr><meta>", 5000) << true;
    QTest::newRow("elements ended by a slash") << times("<b/><i />", 5000) << true;
    QTest::newRow("tags inside a comment") << "<!--" + times("<b>", 5000) + "-->" << true;
    // Refused for its form as well: nothing is nested here.
    QTest::newRow("a comment as older Qt reads it") << "<!-x -->" << false;
    // Qt's own implicit closes.
    QTest::newRow("paragraphs never closed") << times("<p>段落<b>太字", 5000) << true;
    QTest::newRow("list items never closed") << "<ul>" + times("<li>項目<b>太字</b>", 1000) << true;
    // Qt's time for a list item grows with the items before it.
    QTest::newRow("as many list items as a page may") << times("<ul><li>項目</li></ul>", 1000) << true;
    // The lists are closed and the page is flat, so it is the count of items over the whole page
    // that refuses it, not the depth.
    QTest::newRow("one list item more") << times("<ul><li>項目</li></ul>", 1001) << false;
    QTest::newRow("cells never closed") << "<table>" + times("<tr><td>a<td>b<b>", 2000) << true;
    QTest::newRow("cells without a table") << times("<b><td>", 5000) << true;
    // Three tables alone would be allowed, as a later row shows; the one that the cell in front of
    // them brings about makes the fourth.
    QTest::newRow("a table around a lone cell") << "<td>" + times("<table><tr><td>", 3) << false;
    // In the head a new paragraph does not end the one before it, so pairs that would be flat in
    // the body pile up.
    QTest::newRow("paragraphs in a hidden element") << "<head>" + times("<p><b>", 100) << false;
    // The division between two paragraphs keeps the outer one open: 40 rounds reach 80 elements.
    QTest::newRow("paragraphs in a division") << times("<p><div>", 40) << false;
    // The limits: 64 elements, html and body among them; 3 tables.
    QTest::newRow("as deep as a page may") << times("<div>", 62) << true;
    QTest::newRow("one deeper") << times("<div>", 63) << false;
    QTest::newRow("tables as deep as a page may") << times("<table><tr><td>", 3) << true;
    QTest::newRow("one table deeper") << times("<table><tr><td>", 4) << false;
}

// The page guard follows what Qt's parser keeps open, so that no page that would take Qt minutes
// is shown and flat pages however written are; the viewer shows the page or its notice.
void TestHelp::pageGuard() {
    QFETCH(QString, body);
    QFETCH(bool, shown);
    const QString file =
        QStringLiteral("<style>p { margin: 0 }</style><section id=\"topic-10\"><h1>見出し</h1>") + body +
        QStringLiteral("</section>");
    const HelpDocument doc = ParseHelpDocument(file);
    // The guard is given the page as HelpPage builds it, not the bare body, which is why html and
    // body take two of the 64 levels.
    QCOMPARE(HelpPageNestsShallowly(HelpPage(doc, "topic-10")), shown);

    const QString path = dir_.filePath("guarded.hlp");
    QVERIFY(writeFile(path, file.toUtf8()));
    HelpViewer viewer;
    viewer.SetHelpFile(path);
    viewer.ShowHelpTopic(nullptr, 10);
    // The viewer must agree with the guard: a page let through has its heading, a refused one is
    // replaced by the notice.
    if (shown) {
        QCOMPARE(headings(viewer), QStringList{"見出し"});
    } else {
        QVERIFY(textOf(viewer)->toPlainText().contains(u"ページを表示できません"_qs));
    }
}

void TestHelp::everyPageOfTheHelpFileShown() {
    QFile f(shippedFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const HelpDocument doc = ParseHelpDocument(QString::fromUtf8(f.readAll()));
    // The contents page and the six topics 10 to 14 and 20. A section added to the help file has
    // to be counted here.
    QCOMPARE(doc.sections.size(), 7);
    for (auto it = doc.sections.cbegin(); it != doc.sections.cend(); ++it) {
        // Guards the limits from the other side: tightening them, or nesting the help text deeper,
        // must not cost the user a real page. The failure names the section.
        QVERIFY2(HelpPageNestsShallowly(HelpPage(doc, it.key())), qPrintable(it.key()));
    }
}

void TestHelp::japaneseLinesJoined_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("text"); // as the viewer shows it
    QTest::newRow("kana") << "<p>削除しますかの\nようにたずねます</p>"
                          << "削除しますかのようにたずねます";
    // The whole run of spaces and tabs around the break goes with it, not the break alone.
    QTest::newRow("spaces around the break") << "<p>漢字 \n\t  かな</p>"
                                             << "漢字かな";
    QTest::newRow("CRLF") << "<p>漢字\r\nかな</p>"
                          << "漢字かな";
    QTest::newRow("punctuation") << "<p>終わり。\n「始め」、\n（注）</p>"
                                 << "終わり。「始め」、（注）";
    // The characters on either side of the break lie in different elements, so the joining has to
    // look past the tags between them.
    QTest::newRow("across inline tags") << "<p><b>名前</b>\n<a href=\"#contents\">目次</a></p>"
                                        << "名前目次";
    QTest::newRow("half-width katakana") << "<p>ｶﾀｶﾅ\nｶﾅ</p>"
                                         << "ｶﾀｶﾅｶﾅ";
    // These characters take two UTF-16 units each in a QString, so looking at a single QChar
    // beside the break would not recognise them as Japanese.
    QTest::newRow("outside the basic plane") << "<p>𠮷野\n𠮷</p>"
                                             << "𠮷野𠮷";
    QTest::newRow("Latin words") << "<p>Ctrl+S\nsaves</p>"
                                 << "Ctrl+S saves";
    QTest::newRow("Japanese, then Latin") << "<p>形式\nVer2.10</p>"
                                          << "形式 Ver2.10";
    QTest::newRow("Latin, then Japanese") << "<p>1000\n件</p>"
                                          << "1000 件";
    // Only line breaks are joined: a space typed between Japanese characters is meant and stays.
    QTest::newRow("a space that is no line break") << "<p>名前： 山田</p>"
                                                   << "名前： 山田";
    // The tag's own break is kept, while the file's break after it adds neither a space nor a
    // second line.
    QTest::newRow("after a line break tag") << "<p>一行<br>\n二行</p>"
                                            << "一行\n二行";
    // In preformatted text the file's line breaks are the content, so they must be left alone.
    QTest::newRow("preformatted") << "<pre>一行\n二行</pre>"
                                  << "一行\n二行";
}

// Between two Japanese characters a line break of the file is no space; between Latin words, and
// between Latin and Japanese, it stays one.
void TestHelp::japaneseLinesJoined() {
    QFETCH(QString, body);
    QFETCH(QString, text);
    const QString path = dir_.filePath("lines.hlp");
    QVERIFY(writeFile(path, ("<section id=\"topic-10\"><h1>見出し</h1>" + body + "</section>").toUtf8()));
    HelpViewer viewer;
    viewer.SetHelpFile(path);
    viewer.ShowHelpTopic(nullptr, 10);
    QString shown = textOf(viewer)->toPlainText();
    // The heading is the first block, and toPlainText() separates blocks with a newline. Without
    // one indexOf() gives -1, and mid(0) keeps the whole text, so the comparison then fails with
    // everything on view.
    shown = shown.mid(shown.indexOf(u'\n') + 1); // after the heading
    QCOMPARE(shown, text);
}

void TestHelp::japaneseLinesJoinedInTheHelpFile() {
    HelpViewer viewer;
    viewer.SetHelpFile(file_);
    viewer.ShowHelpTopic(nullptr, 12);
    const QString deleting = textOf(viewer)->toPlainText();
    // Sentences are looked for whole, so a space left at a line break within one would make the
    // search fail.
    QVERIFY2(deleting.contains(u"「3つの選択項目を削除しますか」のようにたずねます。"_qs),
             qPrintable(deleting));
    viewer.ShowHelpTopic(nullptr, 10);
    const QString main = textOf(viewer)->toPlainText();
    // Mixed text: the spaces between the Latin names and the Japanese around them must survive the
    // joining.
    QVERIFY2(main.contains(u"PELCONV200 と PELCONV210 で Ver2.10 の形式に変換してから"_qs), qPrintable(main));
    QVERIFY2(main.contains(u"実行します。いま使えないコマンドは"_qs), qPrintable(main));
    QVERIFY2(main.contains(u"「削除不可」のように「～不可」と表示されます。"_qs), qPrintable(main));
}

// Makes a QApplication, which the viewer's widgets need; the main macro without a GUI would not do
// here.
QTEST_MAIN(TestHelp)
#include "test_help.moc"
