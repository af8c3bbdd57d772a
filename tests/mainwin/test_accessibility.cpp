// What a screen reader finds in each window: every control with a role and a name it can speak,
// read through Qt's accessibility tree as the desktop's bridge reads it.
#include "cp932/Cp932.h"
#include "dialogs/Del.h"
#include "dialogs/Ver.h"
#include "dialogs/henkou.h"
#include "dialogs/maxhenkou.h"
#include "dialogs/touroku.h"
#include "mainwin/MainWindow.h"
#include "tests/support/DialogFixture.h"
#include "tests/support/NoDesktop.h"
#include "widgets/JapaneseUi.h"
#include "widgets/MessageBox.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Object names of the pictures that run commands. commandImagesAreButtons() demands that each is
// neither invisible nor disabled, so MainProgram::start() has to bring the window to a state where
// all of them are on offer.
const char* const commandImages[] = {"Image1", "Image3", "Image2", "Image4",
                                     "Image5", "Image7", "Image8", "Image14"};
// Pictures that show in place of a command image while its command is not on offer. Image12
// belongs to the save image Image5, as disabledPicturesStandInForTheirCommands() shows by saving.
const char* const disabledPictures[] = {"Image9", "Image10", "Image11", "Image13", "Image12", "Image6"};

// Returns null when the window has no child of that name, so callers check the pointer before they
// read a role or a name. Qt's accessibility cache owns the interface; nobody deletes it here.
QAccessibleInterface* Accessible(QWidget* window, const char* name) {
    auto* widget = window->findChild<QWidget*>(QLatin1String(name));
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

// The main window on a book of two entries, with every command on offer: room and entries, unsaved
// changes, and a selected entry in dial mode.
struct MainProgram {
    QTemporaryDir dir;
    PhoneBook book;
    WindowPlaces places;
    HelpViewer help;
    NoDesktop desktop;
    // Declared last so that it is destroyed first, while the book, places, help and desktop handed
    // to it still exist.
    std::unique_ptr<MainWindow> window;

    // Writes both data files, loads the window on them and then sets the state the tests need.
    // False means a file could not be written, Form_Load() refused to start or the window was not
    // exposed in time.
    bool start() {
        const auto write = [this](const char* name, const QByteArray& bytes) {
            QFile file(dir.filePath(QLatin1String(name)));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QByteArray options;
        // Twelve number lines stand before the dial mode line; a settings file that is a line
        // short is refused at start.
        for (int i = 0; i < 12; ++i) {
            options += " 1200 \r\n";
        }
        if (!write("pelnova210.dat",
                   Cp932::Encode(u"PELNOVA210\r\n 100 \r\n 2 \r\n青木\r\nあおき\r\n03-1111-0001\r\n"
                                 u"井上\r\nいのうえ\r\n03-1111-0002\r\n"_qs)) ||
            !write("OPTION.dat", options + "USEDIAL\r\n")) {
            return false;
        }
        window = std::make_unique<MainWindow>(book, places, help, desktop, dir.path() + u'/');
        if (!window->Form_Load()) {
            return false;
        }
        window->show();
        // MarkDirty() puts the save command on offer, and picking a row while USEDIAL is set does
        // the same for the dial command. Without these two steps Image5 and Image14 would stay
        // hidden.
        window->MarkDirty();
        window->findChild<QListWidget*>(u"List1"_qs)->setCurrentRow(0);
        return QTest::qWaitForWindowExposed(window.get());
    }
};

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void everyControlNamed_data();
    void everyControlNamed();
    void commandImagesAreButtons();
    void disabledPicturesStandInForTheirCommands();
    void listsNamed();
    void redFieldsInvalidWithTheirRule_data();
    void redFieldsInvalidWithTheirRule();
    void deleteListItemsCheckable();
    void capacityScrollBarNamed();
    void aboutBoxTitleFits();
};

void TestAccessibility::everyControlNamed_data() {
    QTest::addColumn<QString>("window");
    for (const char* window : {"main", "touroku", "henkou", "Del", "maxhenkou", "Ver"}) {
        QTest::newRow(window) << QString::fromLatin1(window);
    }
}

// Every control the window shows has a role and a name (the menus' items by their captions).
void TestAccessibility::everyControlNamed() {
    QFETCH(QString, window);
    MessageBox::Recorder boxes;
    MainProgram program;
    // Declared before the dialog so that it outlives it: the dialogs work on world.ctx until they
    // are destroyed.
    DialogWorld world{100, {{u"青木"_qs, u"あおき"_qs, u"03-1111-0001"_qs}}};
    std::unique_ptr<QWidget> dialog;
    if (window == u"main") {
        QVERIFY(program.start());
    } else if (window == u"touroku") {
        dialog = std::make_unique<touroku>(world.ctx, nullptr);
    } else if (window == u"henkou") {
        dialog = std::make_unique<henkou>(world.ctx, nullptr);
    } else if (window == u"Del") {
        dialog = std::make_unique<Del>(world.ctx, nullptr);
    } else if (window == u"maxhenkou") {
        dialog = std::make_unique<maxhenkou>(world.ctx, nullptr);
    } else {
        dialog = std::make_unique<Ver>(world.ctx, nullptr);
    }
    // No dialog was made for the "main" row alone, and there program.start() has already built the
    // window.
    QWidget* form = dialog ? dialog.get() : program.window.get();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    if (window == u"Ver") {
        // The version counts up to its number first.
        QTRY_VERIFY(!form->findChild<QLabel*>(u"Image2"_qs)->toolTip().isEmpty());
    }

    int checked = 0;
    // findChildren() walks the whole tree below the form. The metaObject() test skips exact
    // QWidgets only, so a subclass that forgot its role or name is still caught.
    for (QWidget* control : form->findChildren<QWidget*>()) {
        const QString name = control->objectName();
        // Qt's own inner parts (viewports, scroll areas) and the plain containers are no controls.
        if (name.isEmpty() || name.startsWith(u"qt_") ||
            control->metaObject() == &QWidget::staticMetaObject || !control->isVisibleTo(form)) {
            continue;
        }
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY2(accessible, qPrintable(name));
        if (accessible->state().invisible) {
            continue; // a disabled picture under its command image
        }
        // Client is the role Qt's widget interface reports when none was chosen, so it counts as
        // no role here.
        QVERIFY2(accessible->role() != QAccessible::NoRole && accessible->role() != QAccessible::Client,
                 qPrintable(name));
        QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(name));
        if (qobject_cast<QMenuBar*>(control)) {
            // Menu items are actions and not child widgets; the outer loop would miss them, so
            // they are read as the bar's accessible children.
            for (int i = 0; i < accessible->childCount(); ++i) {
                QVERIFY2(!accessible->child(i)->text(QAccessible::Name).isEmpty(), qPrintable(name));
            }
        }
        ++checked;
    }
    // Without a lower bound the test would also pass if the filters above skipped everything.
    QVERIFY(checked >= 5);
}

// A command image is a button named by its tooltip, pressed as its menu item is.
void TestAccessibility::commandImagesAreButtons() {
    MessageBox::Recorder boxes;
    MainProgram program;
    QVERIFY(program.start());
    for (const char* image : commandImages) {
        QAccessibleInterface* accessible = Accessible(program.window.get(), image);
        QVERIFY2(accessible, image);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), accessible->object()->property("toolTip").toString());
        QVERIFY(!accessible->state().invisible);
        QVERIFY(!accessible->state().disabled);
        QVERIFY(accessible->actionInterface());
        QCOMPARE(accessible->actionInterface()->actionNames(),
                 QStringList{QAccessibleActionInterface::pressAction()});
    }
    QCOMPARE(Accessible(program.window.get(), "Image5")->text(QAccessible::Name), u"保存（Ctrl+S）"_qs);

    // The press goes through the accessibility interface, with no mouse event, and must still end
    // in a real save: changes cleared and one message.
    Accessible(program.window.get(), "Image5")
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(!program.window->IsDirty());
    QCOMPARE(boxes.calls.size(), size_t(1));
    QCOMPARE(boxes.calls[0].text, u"内容を更新しました"_qs);
}

// Under its command image a disabled picture is left out; uncovered, it is that button unavailable.
void TestAccessibility::disabledPicturesStandInForTheirCommands() {
    MessageBox::Recorder boxes;
    MainProgram program;
    QVERIFY(program.start());
    for (const char* picture : disabledPictures) {
        QAccessibleInterface* accessible = Accessible(program.window.get(), picture);
        QVERIFY2(accessible, picture);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QVERIFY2(accessible->state().invisible, picture);
    }
    // Saving takes the save command off offer, which hides Image5 and so uncovers Image12.
    program.window->findChild<QAction*>(u"mnuSave"_qs)->trigger();
    QAccessibleInterface* save = Accessible(program.window.get(), "Image12");
    QVERIFY(!save->state().invisible);
    QVERIFY(save->state().disabled);
    QCOMPARE(save->text(QAccessible::Name), u"保存不可"_qs);
    // The role stays Button, but there is no action to press while the command is unavailable.
    QCOMPARE(save->actionInterface()->actionNames(), QStringList());
}

// The three windows that have a List1 must give it the same spoken name, although it is built
// separately in each.
void TestAccessibility::listsNamed() {
    MessageBox::Recorder boxes;
    MainProgram program;
    QVERIFY(program.start());
    DialogWorld world{100, {{u"青木"_qs, u"あおき"_qs, u"03-1111-0001"_qs}}};
    henkou change(world.ctx, nullptr);
    Del del(world.ctx, nullptr);
    // The element type is spelled out because the three pointers differ in type and a bare braced
    // list could not be deduced.
    for (QWidget* window : std::initializer_list<QWidget*>{program.window.get(), &change, &del}) {
        QAccessibleInterface* list = Accessible(window, "List1");
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), u"登録リスト"_qs);
    }
}

void TestAccessibility::redFieldsInvalidWithTheirRule_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("wrong");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("right");
    QTest::newRow("name") << "Text1" << u"caf\u00e9"_qs
                          << u"「é」(U+00E9) はファイルに保存できない文字です"_qs << u"青木"_qs;
    QTest::newRow("reading") << "Text2" << u"aoki"_qs << u"全角ひらがなで入力(64文字まで)"_qs << u"あおき"_qs;
    QTest::newRow("number") << "Text3" << u"03 1111"_qs << u"半角数字と\"-\"(ハイフン)で入力(32文字まで)"_qs
                            << u"03-1111"_qs;
}

// A red field is invalid to a screen reader too, and says the rule it breaks; black, it is valid.
void TestAccessibility::redFieldsInvalidWithTheirRule() {
    QFETCH(QString, field);
    QFETCH(QString, wrong);
    QFETCH(QString, rule);
    QFETCH(QString, right);
    MessageBox::Recorder boxes;
    DialogWorld world{100, {{u"青木"_qs, u"あおき"_qs, u"03-1111-0001"_qs}}};
    touroku add(world.ctx, nullptr);
    henkou change(world.ctx, nullptr);
    for (QDialog* dialog : std::initializer_list<QDialog*>{&add, &change}) {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* edit = dialog->findChild<QLineEdit*>(field);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        edit->setText(wrong);
        QVERIFY(accessible->state().invalid);
        QCOMPARE(accessible->text(QAccessible::Description), rule);
        // Still Qt's line edit to a reader: its text as text.
        QVERIFY(accessible->textInterface());
        QCOMPARE(accessible->textInterface()->text(0, accessible->textInterface()->characterCount()), wrong);
        edit->setText(right);
        QVERIFY(!accessible->state().invalid);
    }
}

// The delete list's names are ticked, and a screen reader says which.
void TestAccessibility::deleteListItemsCheckable() {
    MessageBox::Recorder boxes;
    DialogWorld world{
        100, {{u"青木"_qs, u"あおき"_qs, u"03-1111-0001"_qs}, {u"井上"_qs, u"いのうえ"_qs, u"03-2"_qs}}};
    Del del(world.ctx, nullptr);
    del.show();
    QVERIFY(QTest::qWaitForWindowExposed(&del));
    auto* list = del.findChild<QListWidget*>(u"List1"_qs);
    list->item(1)->setCheckState(Qt::Checked);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
    QCOMPARE(accessible->childCount(), 2);
    for (int row = 0; row < 2; ++row) {
        QAccessibleInterface* item = accessible->child(row);
        QVERIFY(item);
        QCOMPARE(item->text(QAccessible::Name), list->item(row)->text());
        QVERIFY(item->state().checkable);
        QCOMPARE(bool(item->state().checked), row == 1);
    }
}

// The scroll bar is named for what it sets.
void TestAccessibility::capacityScrollBarNamed() {
    MessageBox::Recorder boxes;
    DialogWorld world{100, {{u"青木"_qs, u"あおき"_qs, u"03-1111-0001"_qs}}};
    maxhenkou capacity(world.ctx, nullptr);
    capacity.show();
    QVERIFY(QTest::qWaitForWindowExposed(&capacity));
    QAccessibleInterface* bar = Accessible(&capacity, "HScroll1");
    QVERIFY(bar);
    QCOMPARE(bar->role(), QAccessible::ScrollBar);
    QCOMPARE(bar->text(QAccessible::Name), u"最大登録数"_qs);
    QCOMPARE(bar->valueInterface()->currentValue().toInt(), 100);
}

// The about box is wide enough for its title bar to show the title whole, in bold, beside the
// window icon and three buttons as a window manager may draw them, each a square of the title
// bar's height.
void TestAccessibility::aboutBoxTitleFits() {
    MessageBox::Recorder boxes;
    DialogWorld world{100, {}};
    Ver about(world.ctx, nullptr);
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int bar = metrics.height() + 8;
    QVERIFY2(about.width() >= metrics.horizontalAdvance(about.windowTitle()) + 4 * bar + 16,
             qPrintable(QString::number(about.width())));
    // Its contents stay in the middle.
    auto* ok = about.findChild<QWidget*>(u"Command1"_qs);
    QVERIFY(qAbs(ok->geometry().center().x() - about.width() / 2) <= 3);
}

// Written out in place of QTEST_MAIN because PrepareJapaneseUi() has to run on the application
// before any window is made.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    PrepareJapaneseUi(app);
    TestAccessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_accessibility.moc"
