// The delete dialog, driven through its real controls on the offscreen platform.
#include "dialogs/Del.h"
#include "storage/AppFolder.h"
#include "tests/support/DialogFixture.h"
#include "tests/support/FittedText.h"
#include "tests/support/RealBoxes.h"
#include "widgets/MessageBox.h"
#include "widgets/Pointers.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionViewItem>
#include <QTest>
#include <cmath>
#include <memory>

namespace {

// Name, reading and number of each entry. List row q shows five[q], which sits in slot q + 1 of
// the book, since rows count from 0 and slots from 1.
const std::vector<TestEntry> five = {{u"青木"_qs, u"あおき"_qs, u"03-1111-0001"_qs},
                                     {u"井上"_qs, u"いのうえ"_qs, u"03-1111-0002"_qs},
                                     {u"上田"_qs, u"うえだ"_qs, u"03-1111-0003"_qs},
                                     {u"江藤"_qs, u"えとう"_qs, u"03-1111-0004"_qs},
                                     {u"大野"_qs, u"おおの"_qs, u"03-1111-0005"_qs}};

// A book of five entries in a book of 100 slots, and the dialog opened over a stand-in main window.
struct Fixture : OwnedDialog<Del> {
    // The dialog is opened separately by open(), so a test can change the book or the saved places
    // first, as load and opensAtItsSavedPlace do.
    Fixture() : OwnedDialog(100, five) {}
    QListWidget* list() const { return dlg->findChild<QListWidget*>("List1"); }
    QLabel* label(const char* name) const { return dlg->findChild<QLabel*>(name); }
    // Taken from the table, not from the book, so the expected number does not depend on what the
    // dialog has done to the entries.
    QString number(int row) const { return five[size_t(row)].number; }

    // Reads the check states from the items themselves, lowest row first. It is thus independent
    // of the count in Label3 and can be used to check it.
    QList<int> ticked() const {
        QList<int> rows;
        for (int q = 0; q < list()->count(); ++q) {
            if (list()->item(q)->checkState() == Qt::Checked) {
                rows << q;
            }
        }
        return rows;
    }
    // Uses arrow keys, so the current row changes as it would for a user. From no current row (-1)
    // the first Down goes to row 0. The row must exist: past the end, Down would change nothing
    // and the loop would not finish.
    void moveTo(int row) {
        list()->setFocus(Qt::TabFocusReason);
        while (list()->currentRow() < row) {
            QTest::keyClick(list(), Qt::Key_Down);
        }
        while (list()->currentRow() > row) {
            QTest::keyClick(list(), Qt::Key_Up);
        }
    }
    // The item's check box, where the style draws it.
    QRect checkBoxRect(int row) const {
        // The style is asked for the place because it differs from style to style. The option says
        // that the item has a check box and text, as the style lays out the row by both. The
        // result is in viewport coordinates, like visualItemRect.
        QStyleOptionViewItem opt;
        opt.initFrom(list());
        opt.rect = list()->visualItemRect(list()->item(row));
        opt.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        opt.text = list()->item(row)->text();
        return list()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, list());
    }
    QPoint checkBox(int row) const { return checkBoxRect(row).center(); }
    // The click goes to the viewport, not to the list: that is the widget which receives the mouse
    // in an item view, and the one the coordinates refer to.
    void clickCheckBox(int row) { QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, checkBox(row)); }
    // "mouse" and "space" are named ways; any other word presses Return. Both keys act on the
    // current item, so the row is moved to first, while a click on the box needs no such step.
    void toggle(const QString& how, int row) {
        if (how == u"mouse"_qs) {
            clickCheckBox(row);
            return;
        }
        moveTo(row);
        QTest::keyClick(list(), how == u"space"_qs ? Qt::Key_Space : Qt::Key_Return);
    }
};

// The contrast ratio of two colours, as readability guidelines measure it (1 to 21).
double Contrast(const QColor& a, const QColor& b) {
    // Black and white give (1 + 0.05) / (0 + 0.05) = 21, two equal colours give 1. The order of
    // the arguments does not matter, as the lighter one is put on top.
    const auto luminance = [](const QColor& c) {
        // Turns a channel value from 0 to 1 into linear light. Very dark values lie on the
        // straight part of the curve, the others on the power part.
        const auto linear = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        // The weights add up to 1, so white has luminance 1. Green counts most because the eye is
        // most sensitive to it.
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How well the frame of an unticked box stands out from the list: the weakest of its four
// sides, each side counted by its pixel (on the box's two outer rings) farthest from the base.
double TickBoxContrast(const Fixture& f, int row) {
    QListWidget* list = f.list();
    // Both the picture and the box's rectangle start at the corner of the viewport, so the
    // positions can be used as pixel positions directly.
    const QImage image = list->viewport()->grab().toImage();
    const QColor base = list->palette().color(QPalette::Base);
    const QRect box = f.checkBoxRect(row);
    // Top, bottom, left and right, starting from 1, the ratio of a colour with itself and the
    // lowest there is.
    double sides[4] = {1, 1, 1, 1};
    // Looks at the outermost ring of pixels and the one inside it, because a style may draw the
    // frame one pixel in from the edge of its rectangle.
    for (int ring = 0; ring < 2; ++ring) {
        const QRect r = box.adjusted(ring, ring, -ring, -ring);
        for (int i = 0; i < r.width(); ++i) {
            sides[0] = std::max(sides[0], Contrast(image.pixelColor(r.left() + i, r.top()), base));
            sides[1] = std::max(sides[1], Contrast(image.pixelColor(r.left() + i, r.bottom()), base));
        }
        for (int i = 0; i < r.height(); ++i) {
            sides[2] = std::max(sides[2], Contrast(image.pixelColor(r.left(), r.top() + i), base));
            sides[3] = std::max(sides[3], Contrast(image.pixelColor(r.right(), r.top() + i), base));
        }
    }
    // The minimum of four maxima: sides of 5, 5, 4 and 1.2 give 1.2, so three clear sides do not
    // hide a faint one.
    return *std::min_element(std::begin(sides), std::end(sides));
}

} // namespace

class TestDel : public QObject {
    Q_OBJECT
private slots:
    void formTexts_data();
    void formTexts();
    void pointers();
    void load();
    void enterWithoutCurrentItem();
    void tickCount_data();
    void tickCount();
    void countMatchesTheTicks();
    void numberFollowsCurrentItem();
    void longNumberShownMarked_data();
    void longNumberShownMarked();
    void tickBoxesVisibleOnADarkPalette();
    void enterTogglesCurrentTick();
    void deleteTicked_data();
    void deleteTicked();
    void answeringNoKeepsEverything();
    void questionWaitsForAnAnswer();
    void closing_data();
    void closing();
    void opensAtItsSavedPlace();
    void accessKeyAndTabOrder();
    void help();
};

void TestDel::formTexts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip");
    QTest::newRow("Label4") << "Label4" << u"登録リスト(&L)"_qs << QString();
    // The text ends in a full-width space, written as an escape because it could not be seen in
    // the source.
    QTest::newRow("Label1") << "Label1" << u"電話番号：\u3000"_qs << u"リストから選択された電話番号を表示"_qs;
    // Label2 shows the number of the current item. As none is current on opening, it has neither
    // text nor tooltip.
    QTest::newRow("Label2") << "Label2" << QString() << QString();
    QTest::newRow("Label3") << "Label3" << u"選択項目無し"_qs << u"チェックされた数を表示"_qs;
    QTest::newRow("Command1") << "Command1" << u"削除(&D)"_qs << u"選択した項目を削除"_qs;
    QTest::newRow("Command2") << "Command2" << u"閉じる(&C)"_qs << u"削除画面を閉じます"_qs;
    QTest::newRow("Command3") << "Command3" << u"ヘルプ(&H)"_qs << u"削除画面の説明"_qs;
}

void TestDel::formTexts() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, tip);
    Fixture f;
    QVERIFY(f.open());
    QCOMPARE(f.dlg->windowTitle(), u"リストから削除"_qs);
    // The size is given in twips, 15 to the pixel: 3465 x 3090 twips are 231 x 206 pixels.
    QCOMPARE(f.dlg->size(), QSize(3465, 3090) / 15);
    QWidget* w = f.dlg->findChild<QWidget*>(name);
    QVERIFY(w);
    // Labels and buttons have no common base class with a text(), so the widget is cast to the one
    // or the other. The table holds no other kind.
    if (auto* l = qobject_cast<QLabel*>(w)) {
        QCOMPARE(l->text(), text);
    } else {
        QCOMPARE(qobject_cast<QPushButton*>(w)->text(), text);
    }
    QCOMPARE(w->toolTip(), tip);
}

void TestDel::pointers() {
    Fixture f;
    QVERIFY(f.open());
    const std::pair<const char*, Pointer> expected[] = {
        {"List1", Pointer::Select},   {"Command1", Pointer::Click}, {"Command2", Pointer::Click},
        {"Command3", Pointer::Click}, {"Label1", Pointer::Hint},    {"Label3", Pointer::Hint}};
    for (const auto& [name, kind] : expected) {
        // The name is passed as the message, so a failure says which control has the wrong
        // pointer.
        QVERIFY2(sameCursor(f.dlg->findChild<QWidget*>(name)->cursor(), PointerCursor(kind)), name);
    }
    // A widget without a cursor of its own reports the one of its parent, so cursor() could not
    // show that none was set. The attribute does. Label2 gains one only while its number is cut
    // short.
    QVERIFY(!f.label("Label2")->testAttribute(Qt::WA_SetCursor));
    QVERIFY(!f.label("Label4")->testAttribute(Qt::WA_SetCursor));
}

// Only the names of slots 1..Count are listed, whatever the slots above hold.
void TestDel::load() {
    Fixture f;
    // Slot 6 is above the count of 5. Writing it does not raise the count, so the name must not
    // turn up in the list.
    f.book.SetEntry(6, u"削除済み"_qs, u"さくじょずみ"_qs, u"000"_qs);
    QVERIFY(f.open());
    QCOMPARE(f.list()->count(), 5);
    for (int q = 0; q < 5; ++q) {
        QCOMPARE(f.list()->item(q)->text(), five[size_t(q)].name);
        QVERIFY(f.list()->item(q)->flags() & Qt::ItemIsUserCheckable);
    }
    QVERIFY(f.ticked().isEmpty());
    // With nothing ticked there is nothing to delete, so the delete button starts disabled.
    QVERIFY(!f.button("Command1")->isEnabled());
    QCOMPARE(f.label("Label2")->text(), QString());
    QCOMPARE(f.label("Label3")->text(), u"選択項目無し"_qs);
    // The list holds the focus, yet no name counts as chosen.
    QCOMPARE(QApplication::focusWidget(), f.list());
    // A row of -1 means no current item. This is what keeps Label2 empty and gives Enter nothing
    // to tick.
    QCOMPARE(f.list()->currentRow(), -1);
}

// Before any name has been clicked or moved to, Enter has nothing to tick, even after the list
// has been left and entered again.
void TestDel::enterWithoutCurrentItem() {
    Fixture f;
    QVERIFY(f.open());
    // Qt's item views make the first item current when they gain the focus without one. Leaving
    // and coming back checks that this does not give Enter a name the user did not choose.
    QTest::keyClick(f.list(), Qt::Key_Tab);
    QTest::keyClick(f.list(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), f.list());
    // Return and the keypad's Enter are different key codes in Qt, so both are pressed.
    QTest::keyClick(f.list(), Qt::Key_Return);
    QTest::keyClick(f.list(), Qt::Key_Enter);
    QVERIFY(f.ticked().isEmpty());
    QCOMPARE(f.list()->currentRow(), -1);
    QCOMPARE(f.label("Label3")->text(), u"選択項目無し"_qs);
    QVERIFY(f.dlg->isVisible());
    // The main window's list is refilled when the dialog closes, so 0 confirms that Enter did not
    // close it.
    QCOMPARE(f.main.refills, 0);
}

void TestDel::tickCount_data() {
    // The values are the words that Fixture::toggle understands; "enter" takes its last branch.
    QTest::addColumn<QString>("how");
    QTest::newRow("mouse on the check box") << u"mouse"_qs;
    QTest::newRow("Space") << u"space"_qs;
    QTest::newRow("Enter") << u"enter"_qs;
}

void TestDel::tickCount() {
    QFETCH(QString, how);
    Fixture f;
    QVERIFY(f.open());
    // The count goes from none to 1, then to 3, back to 2 and to none again. The button has to
    // follow at both ends, on with the first tick and off with the last untick.
    f.toggle(how, 0);
    QCOMPARE(f.ticked(), QList<int>({0}));
    QCOMPARE(f.label("Label3")->text(), u"1つの項目を選択"_qs);
    QVERIFY(f.button("Command1")->isEnabled());
    f.toggle(how, 2);
    f.toggle(how, 4);
    QCOMPARE(f.ticked(), QList<int>({0, 2, 4}));
    QCOMPARE(f.label("Label3")->text(), u"3つの項目を選択"_qs);
    QVERIFY(f.button("Command1")->isEnabled());

    f.toggle(how, 2);
    QCOMPARE(f.label("Label3")->text(), u"2つの項目を選択"_qs);
    f.toggle(how, 0);
    f.toggle(how, 4);
    QVERIFY(f.ticked().isEmpty());
    QCOMPARE(f.label("Label3")->text(), u"選択項目無し"_qs);
    QVERIFY(!f.button("Command1")->isEnabled());
}

// However the ticks come and go, the count shown is the number of names ticked.
void TestDel::countMatchesTheTicks() {
    Fixture f;
    QVERIFY(f.open());
    // Compares the label and the state of the delete button with the ticks actually in the list.
    // None ticked has a wording of its own in place of a zero.
    const auto shows = [&] {
        const int n = int(f.ticked().size());
        return f.label("Label3")->text() ==
                   (n ? QString::number(n) + u"つの項目を選択"_qs : u"選択項目無し"_qs) &&
               f.button("Command1")->isEnabled() == (n > 0);
    };
    f.clickCheckBox(1);
    QVERIFY(shows());
    // Space unticks the name that was just clicked and Enter ticks it again, so the two ways
    // cancel out and row 1 stays ticked.
    f.toggle(u"space"_qs, 1);
    f.toggle(u"enter"_qs, 1);
    QVERIFY(shows());
    QCOMPARE(f.ticked(), QList<int>({1}));
    // A double click on a box, a tick it already has, an untick of an unticked name.
    QTest::mouseDClick(f.list()->viewport(), Qt::LeftButton, {}, f.checkBox(3));
    // Whether a double click leaves the box ticked is not laid down here, only that the label and
    // the button agree with the result.
    QVERIFY(shows());
    // Row 1 is ticked already and row 2 is not, so neither call changes a state. A count that went
    // up or down with each call, whether or not the state changed, would be wrong from here on.
    f.list()->item(1)->setCheckState(Qt::Checked);
    f.list()->item(2)->setCheckState(Qt::Unchecked);
    QVERIFY(shows());
    // Turns each row over once, so ticked rows become unticked and the others ticked, with the
    // count checked after each step.
    for (int q = 0; q < 5; ++q) {
        f.toggle(u"space"_qs, q);
        QVERIFY(shows());
    }
    // The loop has left the last row current; two presses bring it back to the state it had.
    QTest::keyClick(f.list(), Qt::Key_Space);
    QTest::keyClick(f.list(), Qt::Key_Space);
    QVERIFY(shows());
}

void TestDel::numberFollowsCurrentItem() {
    Fixture f;
    QVERIFY(f.open());
    QWidget* list = f.list();
    // Nothing is current yet, so the first Down lands on row 0 and not on row 1.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(f.label("Label2")->text(), f.number(0));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(f.label("Label2")->text(), f.number(1));
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(f.label("Label2")->text(), f.number(4));
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(f.label("Label2")->text(), f.number(3));
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(f.label("Label2")->text(), f.number(0));

    // A mouse click on a name, and ticking another name, make that one current.
    QTest::mouseClick(f.list()->viewport(), Qt::LeftButton, {},
                      f.list()->visualItemRect(f.list()->item(2)).center());
    QCOMPARE(f.label("Label2")->text(), f.number(2));
    f.clickCheckBox(3);
    QCOMPARE(f.label("Label2")->text(), f.number(3));
    // Row 2 was clicked on its name, which made it current without ticking it. Only the click on
    // the check box of row 3 set a tick.
    QCOMPARE(f.ticked(), QList<int>({3}));
}

// A number too long for its label even in narrowed letters shows its beginning and "…", and
// the label's tooltip (with the hint pointer) has it whole while that item is current.
void TestDel::longNumberShownMarked_data() {
    // The shared helper adds the columns "number" and "cut" that the test fetches; cut says
    // whether the number is expected to end in "…".
    AddLongNumberRows();
}

void TestDel::longNumberShownMarked() {
    QFETCH(QString, number);
    QFETCH(bool, cut);
    // Needs a book of its own, because the number comes from the row. The second entry has a short
    // number, to see the label go back to normal.
    OwnedDialog<Del> f(
        100, {{u"青木"_qs, u"あおき"_qs, number}, {u"井上"_qs, u"いのうえ"_qs, u"03-1111-0002"_qs}});
    QVERIFY(f.open());
    auto* list = f.dlg->findChild<QListWidget*>("List1");
    auto* label = f.dlg->findChild<QLabel*>("Label2");
    // Kept from before a number is shown, since the label may narrow its font to make a long one
    // fit.
    const QFont normal = label->font();
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Down);
    bool wasCut = false;
    // Returns a description of what is wrong, empty if nothing is, and reports through wasCut
    // whether the text was shortened.
    const QString problem = FittedProblem(label, number, &wasCut);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(wasCut, cut);
    // The tooltip and the pointer that points to it appear only if part of the number is missing.
    // A number that fits, even in narrowed letters, gets neither.
    QCOMPARE(label->toolTip(), cut ? number : QString());
    QCOMPARE(label->testAttribute(Qt::WA_SetCursor), cut);
    // The accessible name holds the whole number in both cases, so a screen reader does not have
    // to read out a shortened one.
    QCOMPARE(label->accessibleName(), number);

    // Moving on to a short number has to undo all that the long one changed: text, tooltip,
    // pointer and font. Anything left over would then show on the wrong entry.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(label->text(), u"03-1111-0002"_qs);
    QCOMPARE(label->toolTip(), QString());
    QVERIFY(!label->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(label->font(), normal);
}

// Under Fusion a dark palette made the frame of an unticked box the colour of the list.
void TestDel::tickBoxesVisibleOnADarkPalette() {
    // The name is kept and not the style object, because setStyle deletes the style that was in
    // use.
    const QString style = QApplication::style()->name();
    const QPalette palette = QApplication::palette();
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_qs));
    QPalette dark;
    for (auto [role, colour] : {std::pair{QPalette::Window, QColor(53, 53, 53)},
                                {QPalette::WindowText, Qt::white},
                                {QPalette::Base, QColor(42, 42, 42)},
                                {QPalette::Text, Qt::white},
                                {QPalette::Button, QColor(53, 53, 53)},
                                {QPalette::ButtonText, Qt::white},
                                {QPalette::Highlight, QColor(42, 130, 218)}}) {
        dark.setColor(role, colour);
    }
    // Set before the dialog is built, so that its controls are made under the dark colours.
    QApplication::setPalette(dark);
    // Stays 0 if the dialog does not open, which then fails the check at the end.
    double contrast = 0;
    {
        // The inner block destroys the dialog before the old style and palette come back.
        Fixture f;
        // A plain if and not QVERIFY, which would return at once and leave the dark palette in
        // place for the tests that follow.
        if (f.open()) {
            contrast = TickBoxContrast(f, 0);
        }
    }
    QApplication::setStyle(style);
    QApplication::setPalette(palette);
    // Checked after the style and palette are restored, for the same reason. Readability
    // guidelines ask for at least 3 to 1 for the parts of a control; on failure the measured ratio
    // is printed.
    QVERIFY2(contrast >= 3, qPrintable(QString::number(contrast)));
}

void TestDel::enterTogglesCurrentTick() {
    Fixture f;
    QVERIFY(f.open());
    f.moveTo(1);
    QTest::keyClick(f.list(), Qt::Key_Return);
    QCOMPARE(f.ticked(), QList<int>({1}));
    QCOMPARE(f.label("Label3")->text(), u"1つの項目を選択"_qs);
    QTest::keyClick(f.list(), Qt::Key_Enter); // the keypad key
    QVERIFY(f.ticked().isEmpty());
    QCOMPARE(f.label("Label3")->text(), u"選択項目無し"_qs);
    // Ticking and unticking do not change which item is current, so its number stays on show.
    QCOMPARE(f.label("Label2")->text(), f.number(1));
    // Enter in the list never reaches a button.
    QVERIFY(f.dlg->isVisible());
    // No entry was deleted, so the book has not been marked as changed.
    QCOMPARE(f.main.dirty, 0);
}

void TestDel::deleteTicked_data() {
    // Both columns hold list rows counted from 0: those to tick, and those that should remain, in
    // their old order.
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QList<int>>("kept");
    QTest::newRow("every entry") << QList<int>{0, 1, 2, 3, 4} << QList<int>{};
    QTest::newRow("every second") << QList<int>{0, 2, 4} << QList<int>{1, 3};
    QTest::newRow("the first") << QList<int>{0} << QList<int>{1, 2, 3, 4};
    QTest::newRow("the last") << QList<int>{4} << QList<int>{0, 1, 2, 3};
    QTest::newRow("the middle three") << QList<int>{1, 2, 3} << QList<int>{0, 4};
}

void TestDel::deleteTicked() {
    QFETCH(QList<int>, rows);
    QFETCH(QList<int>, kept);
    Fixture f;
    QVERIFY(f.open());
    for (int q : rows) {
        f.clickCheckBox(q);
    }
    // The recorder takes the place of the question box and answers Yes unless told otherwise, so
    // it has to exist before the button is clicked.
    MessageBox::Recorder rec;
    QTest::mouseClick(f.button("Command1"), Qt::LeftButton);

    QCOMPARE(rec.calls.size(), size_t(1));
    QCOMPARE(rec.calls[0].title, u"削除の確認"_qs);
    QCOMPARE(rec.calls[0].text, QString::number(rows.size()) + u"つの選択項目を削除しますか"_qs);
    QCOMPARE(rec.calls[0].icon, MessageBox::Icon::Question);
    QCOMPARE(rec.calls[0].buttons, MessageBox::Buttons::YesNo);

    QCOMPARE(int(f.book.Count()), kept.size());
    // Deleting frees slots but does not make the book smaller.
    QCOMPARE(int(f.book.Capacity()), 100);
    // The remaining entries close up from slot 1 with their order kept. With rows 0, 2 and 4
    // deleted, kept is {1, 3}: slot 1 holds five[1] and slot 2 holds five[3]. Name, reading and
    // number must move together.
    for (int slot = 1; slot <= kept.size(); ++slot) {
        const TestEntry& e = five[size_t(kept[slot - 1])];
        QCOMPARE(f.book.Names(slot), e.name);
        QCOMPARE(f.book.Readings(slot), e.reading);
        QCOMPARE(f.book.Numbers(slot), e.number);
    }
    // One for the whole deletion, however many names were ticked. The dialog then closes by
    // itself, and refilling and clearing the main window also happen once, not a second time for
    // the closing.
    QCOMPARE(f.main.dirty, 1);
    QCOMPARE(f.main.refills, 1);
    QCOMPARE(f.main.clears, 1);
    QVERIFY(!f.dlg->isVisible());
}

void TestDel::answeringNoKeepsEverything() {
    Fixture f;
    QVERIFY(f.open());
    f.clickCheckBox(1);
    f.clickCheckBox(3);
    MessageBox::Recorder rec;
    // Holds for one question. The second click further down gets the usual Yes without being told.
    rec.Answer(MessageBox::Answer::No);
    QTest::mouseClick(f.button("Command1"), Qt::LeftButton);

    QCOMPARE(rec.calls.size(), size_t(1));
    QCOMPARE(rec.calls[0].text, u"2つの選択項目を削除しますか"_qs);
    QCOMPARE(int(f.book.Count()), 5);
    QCOMPARE(f.book.Names(2), u"井上"_qs);
    // The ticks, their count and the button stay as they were, so the user can change the choice
    // or try again without starting over.
    QCOMPARE(f.ticked(), QList<int>({1, 3}));
    QCOMPARE(f.label("Label3")->text(), u"2つの項目を選択"_qs);
    QVERIFY(f.button("Command1")->isEnabled());
    QVERIFY(f.dlg->isVisible());
    // As the dialog is still open and nothing was deleted, the main window has not been called on
    // at all.
    QCOMPARE(f.main.dirty, 0);
    QCOMPARE(f.main.refills, 0);
    QCOMPARE(f.main.clears, 0);

    // Asked again, Yes goes ahead with the same ticks.
    QTest::mouseClick(f.button("Command1"), Qt::LeftButton);
    // Rows 1 and 3 go, which leaves the first, third and fifth entry; the third one, 上田, moves
    // from slot 3 to slot 2.
    QCOMPARE(int(f.book.Count()), 3);
    QCOMPARE(f.book.Names(2), u"上田"_qs);
    QVERIFY(!f.dlg->isVisible());
}

// Esc and the close box of the real question neither answer it nor close the dialog.
void TestDel::questionWaitsForAnAnswer() {
    Fixture f;
    QVERIFY(f.open());
    f.clickCheckBox(1);
    // Shows the real box and answers No after trying Esc and the close box on it. The recorder
    // would not show a box that could be tested in this way.
    RealBoxes boxes{QMessageBox::No};
    QTest::mouseClick(f.button("Command1"), Qt::LeftButton);
    QCOMPARE(boxes.seen.size(), size_t(1));
    QCOMPARE(boxes.seen[0].title, u"削除の確認"_qs);
    QVERIFY(!boxes.seen[0].closeButton);
    QVERIFY(boxes.seen[0].survivedEsc);
    QVERIFY(boxes.seen[0].survivedClose);
    QCOMPARE(int(f.book.Count()), 5);
    QCOMPARE(f.ticked(), QList<int>({1}));
    // An Esc that passed through the question to the dialog would have closed it, as Esc does in
    // the closing test.
    QVERIFY(f.dlg->isVisible());
}

void TestDel::closing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Command2") << u"Command2"_qs;
    QTest::newRow("Alt+C") << u"Alt+C"_qs;
    QTest::newRow("Esc") << u"Esc"_qs;
    QTest::newRow("close box") << u"close box"_qs;
}

void TestDel::closing() {
    QFETCH(QString, how);
    Fixture f;
    QVERIFY(f.open());
    // A tick is left on purpose: closing must drop it without a question and without deleting the
    // entry.
    f.clickCheckBox(0);
    // Moved away from where it opened, by a different amount in each direction, so that a place
    // saved from the opening, or with top and left exchanged, would not match.
    f.dlg->move(f.dlg->pos() + QPoint(7, 11));
    const QPoint at = f.dlg->pos();
    MessageBox::Recorder rec;
    if (how == u"Command2"_qs) {
        QTest::mouseClick(f.button("Command2"), Qt::LeftButton);
    } else if (how == u"Alt+C"_qs) {
        QTest::keyClick(f.list(), Qt::Key_C, Qt::AltModifier);
        QTRY_VERIFY(!f.dlg->isVisible()); // an access key presses its button a moment later
    } else if (how == u"Esc"_qs) {
        QTest::keyClick(f.list(), Qt::Key_Escape);
    } else {
        f.dlg->close();
    }
    QVERIFY(!f.dlg->isVisible());
    QVERIFY(rec.calls.empty());
    QCOMPARE(int(f.book.Count()), 5);
    // Closing refills and clears the main window just as deleting does, but does not mark the book
    // as changed.
    QCOMPARE(f.main.dirty, 0);
    QCOMPARE(f.main.refills, 1);
    QCOMPARE(f.main.clears, 1);
    // Places are saved in twips, so the pixel position is multiplied by 15: a top of 100 pixels is
    // saved as 1500.
    QCOMPARE(f.places.Top(WindowSlot::Del).Twips(), std::optional<double>(at.y() * 15));
    QCOMPARE(f.places.Left(WindowSlot::Del).Twips(), std::optional<double>(at.x() * 15));
    // The slots of the other windows must stay empty, since the dialog may write only its own.
    for (WindowSlot other :
         {WindowSlot::Main, WindowSlot::Touroku, WindowSlot::Henkou, WindowSlot::Maxhenkou}) {
        QVERIFY(!f.places.Top(other).Twips());
    }
    // Destroying a dialog that is already closed must not run the closing steps a second time.
    f.dlg.reset();
    QCOMPARE(f.main.refills, 1);
}

void TestDel::opensAtItsSavedPlace() {
    Fixture f;
    // Gives each slot a place of its own, so that reading another window's slot would put the
    // dialog somewhere else. The one for this dialog is overwritten below.
    for (int s = 0; s < WindowPlaces::slotCount; ++s) {
        f.places.top[size_t(s)].text = QString::number(300 + 150 * s);
        f.places.left[size_t(s)].text = QString::number(600 + 150 * s);
    }
    f.places.Top(WindowSlot::Del).text = u"1500"_qs;
    f.places.Left(WindowSlot::Del).text = u"3000"_qs;
    QVERIFY(f.open());
    // 3000 twips from the left and 1500 from the top are 200 and 100 pixels; QPoint takes the left
    // value first.
    QCOMPARE(f.dlg->pos(), QPoint(200, 100));
}

void TestDel::accessKeyAndTabOrder() {
    Fixture f;
    QVERIFY(f.open());
    // The list has the focus on opening, so it is moved away first; otherwise Alt+L would prove
    // nothing.
    f.button("Command3")->setFocus();
    QTest::keyClick(f.dlg.get(), Qt::Key_L, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), f.list());

    // The disabled delete button is passed over until a name is ticked.
    QTest::keyClick(f.list(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.button("Command2"));
    f.list()->setFocus();
    // Down makes the first name current and Space ticks it, which enables the delete button and
    // puts it back into the tab order.
    QTest::keyClick(f.list(), Qt::Key_Down);
    QTest::keyClick(f.list(), Qt::Key_Space);
    // The order after the list, ending with the list again, so the loop also checks that Tab goes
    // round.
    const char* chain[] = {"Command1", "Command2", "Command3", "List1"};
    for (const char* name : chain) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
    }
}

void TestDel::help() {
    Fixture f;
    QVERIFY(f.open());
    // Cleared first, so that the path found afterwards must have been set by the click on the help
    // button.
    f.help.SetHelpFile(QString());
    QTest::mouseClick(f.button("Command3"), Qt::LeftButton);
    QCOMPARE(f.help.HelpFile(), AppFolder() + u"PELNOVA210HELP.hlp"_qs);
    // The window is tested for null before it is asked whether it is visible.
    QVERIFY(f.help.Window() && f.help.Window()->isVisible());
    // Help opens beside the dialog, which stays open for the user to go on with.
    QVERIFY(f.dlg->isVisible());
}

// Supplies the main() that makes the QApplication and runs the slots. The moc file comes last,
// because it needs the full definition of TestDel.
QTEST_MAIN(TestDel)
#include "test_del.moc"
