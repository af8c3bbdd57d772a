// PELVCARD as a program of its own: its window's frame (size, icon, help, what a screen reader
// finds) and the width of its usage text.
#include "apps/pelvcard/VCardForm.h"
#include "help/HelpViewer.h"
#include "storage/AppFolder.h"
#include "tests/support/ChildProcess.h"
#include "widgets/Pictures.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <unicode/uchar.h>

namespace {

struct Window {
    Window() : form(nullptr) {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    template <class T = QWidget> T* find(const char* name) { return form.findChild<T*>(name); }
    QWidget* syncPage() { return find("SyncForm"); }
    template <class T = QWidget> T* onSyncPage(const char* name) { return syncPage()->findChild<T*>(name); }
    void openSyncPage() {
        QTest::mouseClick(find<QPushButton>("Command5"), Qt::LeftButton);
        QVERIFY(syncPage()->isVisible());
    }

    VCardForm form;
};

// Where a control lies from the form's right and bottom edges.
QPoint fromFarEdges(const QWidget* control) {
    const QWidget* form = control->parentWidget();
    return {form->width() - control->geometry().right(), form->height() - control->geometry().bottom()};
}

// Columns on a terminal: wide and fullwidth characters take two, as do the ambiguous ones, which
// a Japanese terminal shows wide.
int Columns(const QString& line) {
    int columns = 0;
    for (const char32_t c : line.toUcs4()) {
        switch (u_getIntPropertyValue(UChar32(c), UCHAR_EAST_ASIAN_WIDTH)) {
        case U_EA_WIDE:
        case U_EA_FULLWIDTH:
        case U_EA_AMBIGUOUS:
            columns += 2;
            break;
        default:
            columns += 1;
        }
    }
    return columns;
}

QString shownPage(const QWidget* help) {
    auto* text = help ? help->findChild<QTextBrowser*>("helpText") : nullptr;
    return text ? text->toPlainText() : QString();
}

} // namespace

class TestVCardProgram : public QObject {
    Q_OBJECT
private slots:
    void windowGrows();
    void programIcon();
    void f1OpensItsHelpPage();
    void framesAndReportsNamed();
    void firstFieldFocused();
    void usageWithin80Columns_data();
    void usageWithin80Columns();
};

// Enlarged, the report takes the height and the paths the width; the buttons keep to their
// edges. Both pages grow, and neither goes below its drawn size.
void TestVCardProgram::windowGrows() {
    Window w;
    QVERIFY(!(w.form.windowFlags() & Qt::MSWindowsFixedSizeDialogHint));
    QVERIFY(w.form.windowFlags() & Qt::WindowMaximizeButtonHint);
    const QSize drawn = w.form.size();
    QCOMPARE(w.form.minimumSize(), drawn);
    QVERIFY(w.form.maximumSize().width() > 2000);

    auto* report = w.find<QPlainTextEdit>("Text1");
    auto* syncReport = w.onSyncPage<QPlainTextEdit>("Text5");
    const QSize reportDrawn = report->size();
    const QSize syncReportDrawn = syncReport->size();
    const QWidget* right[] = {w.find("Command1"), w.find("Command2"), w.find("Command4"),
                              w.onSyncPage("Command1"), w.onSyncPage("Command4")};
    const QWidget* bottom[] = {w.find("Command4"), w.find("Command5"), report, syncReport};
    std::vector<QPoint> rightDrawn, bottomDrawn;
    for (const QWidget* control : right) {
        rightDrawn.push_back(fromFarEdges(control));
    }
    for (const QWidget* control : bottom) {
        bottomDrawn.push_back(fromFarEdges(control));
    }
    const int pathWidth = w.find("Label3")->width();
    const QPoint leftDrawn = w.find("Command5")->pos();

    const QSize grown = drawn + QSize(300, 200);
    w.form.resize(grown);
    QTRY_COMPARE(w.form.size(), grown);
    QCOMPARE(report->size(), reportDrawn + QSize(300, 200));
    // Hidden, the page is laid out when it shows.
    w.openSyncPage();
    QCOMPARE(w.syncPage()->size(), grown);
    QCOMPARE(syncReport->size(), syncReportDrawn + QSize(300, 200));
    for (size_t i = 0; i < std::size(right); ++i) {
        QCOMPARE(fromFarEdges(right[i]).x(), rightDrawn[i].x());
    }
    for (size_t i = 0; i < std::size(bottom); ++i) {
        QCOMPARE(fromFarEdges(bottom[i]).y(), bottomDrawn[i].y());
    }
    QCOMPARE(w.find("Label3")->width(), pathWidth + 300);
    QCOMPARE(w.find("Command5")->pos().x(), leftDrawn.x());
    // A report line longer than the window scrolls; it does not widen the window.
    report->setPlainText(QString(400, u'あ'));
    QCOMPARE(w.form.size(), grown);

    w.form.resize(drawn - QSize(100, 100));
    QTRY_COMPARE(w.form.size(), drawn);
    QCOMPARE(report->size(), reportDrawn);
    QCOMPARE(fromFarEdges(w.find("Command1")).x(), rightDrawn[0].x());
}

// The title bar and the task bar show the program's icon, as on Windows, where it is the .exe's.
void TestVCardProgram::programIcon() {
    Window w;
    QVERIFY(!w.form.windowIcon().isNull());
    for (int side : {16, 32, 48}) {
        QCOMPARE(w.form.windowIcon().pixmap(side).toImage(), ProgramIcon().pixmap(side).toImage());
    }
}

// F1 on either page opens PELVCARD's page of the help file, the one the file has for it.
void TestVCardProgram::f1OpensItsHelpPage() {
    HelpViewer reference;
    reference.SetHelpFile(AppFolder() + helpFileName);
    reference.ShowHelpTopic(nullptr, 20);
    const QString page = shownPage(reference.Window());
    QVERIFY(page.startsWith(u"vCard変換（PELVCARD）\n"_qs));
    for (const bool syncPage : {false, true}) {
        Window w;
        if (syncPage) {
            w.openSyncPage();
        }
        QVERIFY(QTest::qWaitForWindowActive(&w.form));
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused && w.form.isAncestorOf(focused));
        QTest::keyClick(focused, Qt::Key_F1);
        QWidget* help = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == u"helpWindow" && top->isVisible()) {
                help = top;
            }
        }
        QVERIFY(help);
        QCOMPARE(shownPage(help), page);
        help->close();
    }
}

// A screen reader finds the window by its title, each page by its name, and the reports by what
// they hold; every control shown on either page has a role and a name.
void TestVCardProgram::framesAndReportsNamed() {
    Window w;
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&w.form);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), u"vCard変換"_qs);

    QAccessibleInterface* report = QAccessible::queryAccessibleInterface(w.find("Text1"));
    QCOMPARE(report->role(), QAccessible::EditableText);
    QCOMPARE(report->text(QAccessible::Name), u"変換の報告"_qs);
    QVERIFY(report->state().readOnly);

    w.openSyncPage();
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(w.syncPage());
    QCOMPARE(page->text(QAccessible::Name), u"アドレス帳と同期"_qs);
    QAccessibleInterface* syncReport = QAccessible::queryAccessibleInterface(w.onSyncPage("Text5"));
    QCOMPARE(syncReport->text(QAccessible::Name), u"同期の報告"_qs);
    QVERIFY(syncReport->state().readOnly);

    for (QWidget* control : w.syncPage()->findChildren<QWidget*>()) {
        // Labels name the fields they stand by; Qt's inner parts have no names of ours.
        if (qobject_cast<QLabel*>(control) || control->objectName().isEmpty() ||
            control->objectName().startsWith(u"qt_") || !control->isVisibleTo(&w.form)) {
            continue;
        }
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
    }
}

// Opening a page puts the focus on its first field, where typing begins.
void TestVCardProgram::firstFieldFocused() {
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    QTRY_VERIFY(QAccessible::queryAccessibleInterface(w.find("Option1"))->state().focused);
    w.openSyncPage();
    QAccessibleInterface* server = QAccessible::queryAccessibleInterface(w.onSyncPage("Text1"));
    QTRY_VERIFY(server->state().focused);
    QVERIFY(server->text(QAccessible::Name).startsWith(u"サーバー"_qs));
}

void TestVCardProgram::usageWithin80Columns_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::newRow("asked for") << QStringList{u"--help"_qs} << 0;
    QTest::newRow("after a wrong argument") << QStringList{u"--no-such-option"_qs} << 2;
}

// Every line of the usage fits an 80-column terminal, whatever the options it lists.
void TestVCardProgram::usageWithin80Columns() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QProcess p;
    ChildProcess::Start(p, QStringLiteral(PELVCARD), arguments);
    const ChildProcess::Run r = ChildProcess::Finish(p);
    QCOMPARE(r.status, status);
    const QString usage = status == 0 ? r.out : r.err;
    const QStringList lines = usage.split(u'\n');
    QVERIFY(lines.size() > 20);
    QVERIFY(usage.contains(u"--sync"_qs));
    for (const QString& line : lines) {
        QVERIFY2(Columns(line) <= 80,
                 qPrintable(QStringLiteral("%1 columns: %2").arg(Columns(line)).arg(line)));
    }
}

QTEST_MAIN(TestVCardProgram)
#include "test_vcardprogram.moc"
