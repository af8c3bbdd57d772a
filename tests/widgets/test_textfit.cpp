// The programs' captions and the widest values their displays show fit their controls in the
// font the programs set up, on the forms' own geometry.
#include "book/PhoneBook.h"
#include "converters/ConverterTexts.h"
#include "converters/Form1.h"
#include "dialogs/Del.h"
#include "dialogs/Ver.h"
#include "dialogs/henkou.h"
#include "dialogs/maxhenkou.h"
#include "dialogs/touroku.h"
#include "mainwin/MainWindow.h"
#include "tests/support/DialogFixture.h"
#include "tests/support/NoDesktop.h"
#include "widgets/JapaneseUi.h"
#include "widgets/ShownText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <map>

namespace {

// The book's one entry carries this number, and main's Label11 and Del's Label2 are measured with
// it.
const QString number = u"090-1234-5678"_qs;

// Every window of the three programs, made once.
struct Windows {
    // Members are destroyed in reverse order, so this world, help and desktop outlive the windows
    // that were built on them.
    DialogWorld world{1000, {{u"山田"_qs, u"やまだ"_qs, number}}};
    HelpViewer help;
    NoDesktop desktop;
    std::map<QString, std::unique_ptr<QWidget>> made;

    // Asking for a new name puts a null pointer in the map, and the reference lets the matching
    // branch fill that same slot; later calls return the same window. The map keeps ownership. A
    // name that matches no branch gives Form1, so a new window needs a branch of its own before
    // the last one.
    QWidget* get(const QString& name) {
        auto& window = made[name];
        if (!window) {
            if (name == u"main") {
                window = std::make_unique<MainWindow>(world.book, world.places, help, desktop, QString());
            } else if (name == u"touroku") {
                window = std::make_unique<touroku>(world.ctx, nullptr);
            } else if (name == u"henkou") {
                window = std::make_unique<henkou>(world.ctx, nullptr);
            } else if (name == u"Del") {
                window = std::make_unique<Del>(world.ctx, nullptr);
            } else if (name == u"maxhenkou") {
                window = std::make_unique<maxhenkou>(world.ctx, nullptr);
            } else if (name == u"Ver") {
                window = std::make_unique<Ver>(world.ctx, nullptr);
            } else {
                window = std::make_unique<Form1>(pelconv210Texts);
            }
        }
        return window.get();
    }
};

// The width a control leaves its text, measured on the form: a label's own width, or up to the
// control it would otherwise run into; a button's contents inside its frame; a frame's inside.
int room(QWidget* window, QWidget* control, const QString& upTo) {
    // The room is the distance between the two left edges: a label at x 10 before a list at x 90
    // has 80 px. x() counts from the parent, so both controls must sit in the same one.
    if (!upTo.isEmpty()) {
        return window->findChild<QWidget*>(upTo)->x() - control->x();
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    }
    if (qobject_cast<QGroupBox*>(control)) {
        // A frame 100 px wide leaves its title 84 px.
        return control->width() - 16;
    }
    return control->width();
}

} // namespace

class TestTextFit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // The windows go while the application object still exists.
    void cleanupTestCase() { windows.reset(); }
    void textsFit_data();
    void textsFit();
    void shownCutsWholeCharacters_data();
    void shownCutsWholeCharacters();
    void menusFitTheMenuBar();

private:
    std::unique_ptr<Windows> windows;
};

// Runs before the rows are fetched, so every test can ask for a window; the forms themselves are
// made on first use.
void TestTextFit::initTestCase() {
    windows = std::make_unique<Windows>();
}

void TestTextFit::textsFit_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text"); // empty: the control's own caption
    QTest::addColumn<QString>("upTo"); // the control it must stop short of, if it is sized to its text
    // The text is part of the row's name, which keeps the two rows for Del's Label3 apart.
    const auto row = [](const char* window, const char* control, const QString& text = QString(),
                        const QString& upTo = QString()) {
        QTest::addRow("%s %s %s", window, control, qPrintable(text))
            << QString::fromLatin1(window) << QString::fromLatin1(control) << text << upTo;
    };
    // Against its own width a label sized to its text would pass whatever its caption, so these
    // are measured up to the list beside them.
    for (const char* caption : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label7"}) {
        row("main", caption, QString(), u"List1"_qs);
    }
    row("main", "Label8", QString(), u"Frame1"_qs);
    // Both counts have four digits here, where a caption alone would not show how wide the line
    // grows.
    row("main", "Label9", u"登録数： 1000/ 1000"_qs, u"List1"_qs);
    row("main", "Frame1");
    row("main", "Label11", number);
    for (const char* control : {"Label1", "Label2", "Label3", "Command1", "Command2", "Command3"}) {
        row("touroku", control);
    }
    for (const char* control : {"Label5", "Label1", "Label2", "Label3", "Command1", "Command2", "Command3"}) {
        row("henkou", control);
    }
    for (const char* control : {"Label4", "Label1", "Command1", "Command2", "Command3"}) {
        row("Del", control);
    }
    row("Del", "Label2", number);
    // This label is measured with two different texts, since fitting one says nothing about the
    // other.
    row("Del", "Label3", u"選択項目無し"_qs);
    row("Del", "Label3", u"1000つの項目を選択"_qs);
    for (const char* control : {"Label2", "Label3", "Label5", "Frame1", "Command1", "Command2", "Command3"}) {
        row("maxhenkou", control);
    }
    row("maxhenkou", "Label1", u"変更前： 1000"_qs);
    row("maxhenkou", "Label4", u"1000"_qs);
    row("maxhenkou", "Label6", u"1000"_qs);
    for (const char* control : {"Label1", "Label3", "Label4", "Command1"}) {
        row("Ver", control);
    }
    row("Ver", "Label2", u"2.10"_qs);
    for (const char* control : {"Label2", "Command1", "Command2"}) {
        row("Form1", control);
    }
}

void TestTextFit::textsFit() {
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(QString, upTo);
    QWidget* form = windows->get(window);
    auto* widget = form->findChild<QWidget*>(control);
    // A control name that the form lacks ends the row here, before the pointer is used.
    QVERIFY(widget);
    if (text.isEmpty()) {
        // Group boxes keep their caption in "title", labels and buttons in "text". Reading it as a
        // property spares a cast for each class.
        text = widget->property(qobject_cast<QGroupBox*>(widget) ? "title" : "text").toString();
    }
    // An empty text is 0 px wide and would fit anywhere, so a control without a caption must fail
    // rather than pass unnoticed.
    QVERIFY(!text.isEmpty());
    // With this flag the "&" of an access key takes no width: "(&N)" is measured as "(N)". For a
    // text of several lines, size() gives the widest one.
    const int needed = QFontMetrics(widget->font()).size(Qt::TextShowMnemonic, text).width();
    const int available = room(form, widget, upTo);
    QVERIFY2(needed <= available, qPrintable(QStringLiteral("%1 needs %2 px, has %3 (%4)")
                                                 .arg(text)
                                                 .arg(needed)
                                                 .arg(available)
                                                 .arg(widget->font().toString())));
}

// Texts longer than a row shows are cut before a whole character, with "…" after it.
void TestTextFit::shownCutsWholeCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString ellipsis(QChar(0x2026));
    // One character but two UTF-16 units, so it adds 2 to a QString's length.
    const QString astral = u"\U0002000B"_qs; // 𠀋, a pair of surrogates
    QTest::newRow("as long as a row shows") << QString(256, u'名') << QString(256, u'名');
    // 257 units are one too many: 255 are kept and the ellipsis brings the result back to 256.
    QTest::newRow("one more") << QString(257, u'名') << QString(255, u'名') + ellipsis;
    // The pair fills units 254 and 255, counted from 0. A cut after 255 units would split it, so
    // the whole pair goes and 254 units remain before the ellipsis.
    QTest::newRow("a pair across the cut")
        << QString(254, u'名') + astral + QString(10, u'名') << QString(254, u'名') + ellipsis;
    // Here the pair ends exactly at the cut: 253 + 2 = 255 units, so it stays.
    QTest::newRow("a pair just before the cut")
        << QString(253, u'名') + astral + QString(10, u'名') << QString(253, u'名') + astral + ellipsis;
    // 200 pairs are 400 units. Since 255 is odd, only 127 whole pairs, 254 units, fit before the
    // ellipsis.
    QTest::newRow("pairs only") << astral.repeated(200) << astral.repeated(127) + ellipsis;
}

void TestTextFit::shownCutsWholeCharacters() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(Shown(text), shown);
    QVERIFY(Shown(text).isValidUtf16());
}

// The main window's menus all fit on its menu bar, so that the overflow button, whose picture
// the style reads only when it is drawn, never shows; drawn, it is the style's own picture.
void TestTextFit::menusFitTheMenuBar() {
    QWidget* form = windows->get(u"main"_qs);
    // The bar is laid out at its real width only once the window is shown, so the geometry is read
    // after that.
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    auto* bar = form->findChild<QMenuBar*>();
    QVERIFY(bar);
    const QList<QAction*> menus = bar->actions();
    // Without this count, an empty bar would pass the loop below.
    QCOMPARE(menus.size(), 4);
    for (QAction* menu : menus) {
        // The geometry is in the bar's own coordinates, hence the comparison with its rect().
        const QRect place = bar->actionGeometry(menu);
        QVERIFY2(bar->rect().contains(place), qPrintable(menu->text()));
    }
    // Qt gives the button this object name itself, and it can be found even while hidden.
    auto* overflow = bar->findChild<QToolButton*>(u"qt_menubar_ext_button"_qs);
    QVERIFY(overflow);
    QVERIFY(!overflow->isVisible());

    // The application's style must be a proxy; baseStyle() reaches the style underneath, whose
    // icon is the one to expect.
    auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    QVERIFY(style);
    const QIcon own = style->baseStyle()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    QVERIFY(!overflow->icon().isNull());
    // An icon can hold different pictures for different sizes, so both normal and doubled pixel
    // density are compared, as images, pixel by pixel.
    for (const qreal ratio : {1.0, 2.0}) {
        QCOMPARE(overflow->icon().pixmap(overflow->iconSize(), ratio).toImage(),
                 own.pixmap(overflow->iconSize(), ratio).toImage());
    }
    // The window is shared through the map, so it is left hidden as it was found.
    form->hide();
}

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The setup needs the application object and must come before any window is made, or the texts
    // would be measured in another font.
    PrepareJapaneseUi(app);
    TestTextFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_textfit.moc"
