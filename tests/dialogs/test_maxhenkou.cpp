// The capacity dialog, driven through its real scroll bar and buttons on the offscreen platform.
#include "dialogs/maxhenkou.h"
#include "storage/AppFolder.h"
#include "tests/support/DialogFixture.h"
#include "widgets/MessageBox.h"
#include "widgets/Pointers.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

// Holds everything one test needs: the constructor fills the book, open() from the base then shows
// the dialog on it, and the accessors below read the live widgets. They find children by object
// name and use the result at once, so a name must match an existing child of the right class.
struct Fixture : OwnedDialog<maxhenkou> {
    // count entries in a book of capacity slots; a hand-edited count above the capacity keeps
    // only the entries that have a slot.
    Fixture(int count, int capacity) {
        // SetWhole takes the capacity first, the reverse of this constructor's order. Both numbers
        // are narrowed to 16 bits, so a row must stay within that range; 2000 and -5 do.
        book.SetWhole(int16_t(capacity), int16_t(count));
        // Slots count from 1. With count 50 and capacity 40 the book is told 50 but only slots 1
        // to 40 are filled; a zero or negative capacity fills none.
        for (int slot = 1; slot <= std::min(count, capacity); ++slot) {
            // The slot number is padded to four digits, so slot 7 becomes 名前0007. change()
            // rebuilds the same string to prove the entries survived, so both must keep the same
            // format.
            book.SetEntry(slot, QStringLiteral("名前%1").arg(slot, 4, 10, QChar(u'0')),
                          QStringLiteral("なまえ%1").arg(slot, 4, 10, QChar(u'0')), QString::number(slot));
        }
    }
    QScrollBar* bar() const { return dlg->findChild<QScrollBar*>("HScroll1"); }
    QString label(const char* name) const { return dlg->findChild<QLabel*>(name)->text(); }
    bool changeOffered() const { return button("Command1")->isEnabled(); }

    // Asks the style where it draws the thumb, in the bar's own coordinates, so dragging() can
    // press on it whatever style is in use. The option is filled by hand because initStyleOption
    // is protected in QScrollBar.
    QRect thumb() const {
        QStyleOptionSlider opt;
        opt.initFrom(bar());
        opt.subControls = QStyle::SC_All;
        opt.orientation = Qt::Horizontal;
        opt.state |= QStyle::State_Horizontal;
        opt.minimum = bar()->minimum();
        opt.maximum = bar()->maximum();
        // The position and the value are set separately because they differ while the thumb is
        // held.
        opt.sliderPosition = bar()->sliderPosition();
        opt.sliderValue = bar()->value();
        opt.singleStep = bar()->singleStep();
        opt.pageStep = bar()->pageStep();
        return bar()->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar());
    }
};

// Delivers one left-button event synchronously, so its effect can be checked on the next line.
// held is the set of buttons down after the event: LeftButton for a press or a move, NoButton for
// the release.
void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Presses the named keys in order, separated by spaces. An empty string presses nothing, which the
// hand-edited rows of change_data() rely on.
void pressKeys(QWidget* w, const QString& keys) {
    const std::pair<const char*, Qt::Key> names[] = {
        {"Left", Qt::Key_Left},   {"Up", Qt::Key_Up},         {"Down", Qt::Key_Down},
        {"Right", Qt::Key_Right}, {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown},
        {"Home", Qt::Key_Home},   {"End", Qt::Key_End}};
    for (const QString& key : keys.split(u' ', Qt::SkipEmptyParts)) {
        const auto named = std::find_if(std::begin(names), std::end(names),
                                        [&](const auto& n) { return key == QLatin1String(n.first); });
        // Stops before the end iterator is dereferenced. A failure here is recorded but returns
        // only from this helper, so the calling test still runs on.
        QVERIFY2(named != std::end(names), qPrintable(key));
        QTest::keyClick(w, named->second);
    }
}

} // namespace

// Qt Test runs the private slots as tests and pairs each one with the slot of the same name ending
// in _data, which supplies its rows. Every test builds its own Fixture, so no book or window state
// passes from one to the next.
class TestMaxhenkou : public QObject {
    Q_OBJECT
private slots:
    void formTexts_data();
    void formTexts();
    void pointers();
    void load_data();
    void load();
    void boundsHold_data();
    void boundsHold();
    void movingTheThumb_data();
    void movingTheThumb();
    void dragging();
    void change_data();
    void change();
    void reducedToCountRefusesRegistration();
    void closing_data();
    void closing();
    void accessKeysAndTabOrder();
    void help();
};

// Label1 and Label6 have no row because their texts depend on the book; load() checks them.
void TestMaxhenkou::formTexts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip");
    QTest::newRow("Label2") << "Label2" << u">>"_qs << QString();
    QTest::newRow("Label3") << "Label3" << u"変更後："_qs << u"スクロールバーで変更できます"_qs;
    // Not a fixed text: 100 is the capacity of the book that formTexts() opens.
    QTest::newRow("Label4") << "Label4" << u"100"_qs << u"スクロールバーで変更できます"_qs;
    QTest::newRow("Label5") << "Label5" << u"1000"_qs << QString();
    QTest::newRow("Frame1") << "Frame1" << u"スクロールバー(&S)"_qs << QString();
    QTest::newRow("Command1") << "Command1" << u"変更(&M)"_qs << u"最大登録数の変更"_qs;
    QTest::newRow("Command2") << "Command2" << u"閉じる(&C)"_qs << u"最大登録数変更画面を閉じる"_qs;
    QTest::newRow("Command3") << "Command3" << u"ヘルプ(&H)"_qs << u"最大登録数変更画面の説明"_qs;
}

void TestMaxhenkou::formTexts() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, tip);
    Fixture f(5, 100);
    QVERIFY(f.open());
    QCOMPARE(f.dlg->windowTitle(), u"最大登録数の変更"_qs);
    // The size is given in twips at 15 to the pixel, so the window is 312 by 111 pixels.
    QCOMPARE(f.dlg->size(), QSize(4680, 1665) / 15);
    QCOMPARE(f.dlg->findChild<QLabel*>("Label1")->toolTip(), u"現在の最大登録数を表示"_qs);
    QWidget* w = f.dlg->findChild<QWidget*>(name);
    QVERIFY(w);
    // The text has a different getter in each class. The last branch takes the widget for a
    // QPushButton without checking, so a row may name only a label, a group box or a push button.
    if (auto* l = qobject_cast<QLabel*>(w)) {
        QCOMPARE(l->text(), text);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        QCOMPARE(g->title(), text);
    } else {
        QCOMPARE(qobject_cast<QPushButton*>(w)->text(), text);
    }
    QCOMPARE(w->toolTip(), tip);

    const QFont font = f.dlg->findChild<QLabel*>("Label4")->font();
    QVERIFY(font.families().contains(u"ＭＳ Ｐゴシック"_qs));
    QCOMPARE(font.pointSize(), 9);
    QVERIFY(font.bold());
    for (const char* inFrame : {"Label5", "Label6", "HScroll1"}) {
        QCOMPARE(f.dlg->findChild<QWidget*>(inFrame)->parentWidget()->objectName(), u"Frame1"_qs);
    }
}

void TestMaxhenkou::pointers() {
    Fixture f(5, 100);
    QVERIFY(f.open());
    const std::pair<const char*, Pointer> expected[] = {
        {"HScroll1", Pointer::LeftRight}, {"Command1", Pointer::Click}, {"Command2", Pointer::Click},
        {"Command3", Pointer::Click},     {"Label1", Pointer::Hint},    {"Label3", Pointer::Hint},
        {"Label4", Pointer::Hint}};
    for (const auto& [name, kind] : expected) {
        QVERIFY2(sameCursor(f.dlg->findChild<QWidget*>(name)->cursor(), PointerCursor(kind)), name);
    }
    // A widget without a cursor of its own reports its parent's, so cursor() could not show that
    // none was set; the attribute can.
    for (const char* plain : {"Label2", "Label5", "Label6", "Frame1"}) {
        QVERIFY2(!f.dlg->findChild<QWidget*>(plain)->testAttribute(Qt::WA_SetCursor), plain);
    }
}

// The minimum is the count, but at least 1. The starting value is the capacity brought into the
// range from that minimum to 1000, and the change is offered only when the two differ: capacity
// 2000 starts at 1000 and is offered, 100 starts at 100 and is not.
void TestMaxhenkou::load_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<bool>("offered");
    QTest::newRow("37 of 100") << 37 << 100 << 100 << 37 << false;
    QTest::newRow("empty") << 0 << 100 << 100 << 1 << false;
    QTest::newRow("full") << 50 << 50 << 50 << 50 << false;
    QTest::newRow("1000 slots") << 999 << 1000 << 1000 << 999 << false;
    QTest::newRow("one slot, empty") << 0 << 1 << 1 << 1 << false;
    // Hand-edited books: the thumb starts at the nearest value it can take.
    QTest::newRow("capacity 2000") << 10 << 2000 << 1000 << 10 << true;
    QTest::newRow("capacity 0") << 0 << 0 << 1 << 1 << true;
    QTest::newRow("capacity -5") << 0 << -5 << 1 << 1 << true;
    // The minimum follows the stated count of 50, not the 40 entries that have slots, so the value
    // rises from 40 to 50.
    QTest::newRow("count above capacity") << 50 << 40 << 50 << 50 << true;
}

void TestMaxhenkou::load() {
    QFETCH(int, count);
    QFETCH(int, capacity);
    QFETCH(int, value);
    QFETCH(int, minimum);
    QFETCH(bool, offered);
    Fixture f(count, capacity);
    QVERIFY(f.open());
    // The old capacity is shown as stored, even when the bar cannot reach it: 2000 and -5 appear
    // unchanged.
    QCOMPARE(f.label("Label1"), u"変更前： "_qs + QString::number(capacity));
    QCOMPARE(f.bar()->value(), value);
    QCOMPARE(f.bar()->minimum(), minimum);
    QCOMPARE(f.bar()->maximum(), 1000);
    QCOMPARE(f.bar()->singleStep(), 1);
    QCOMPARE(f.bar()->pageStep(), 10);
    QCOMPARE(f.bar()->orientation(), Qt::Horizontal);
    QCOMPARE(f.label("Label4"), QString::number(value));
    QCOMPARE(f.label("Label6"), QString::number(minimum));
    QCOMPARE(f.changeOffered(), offered);
    QCOMPARE(int(f.book.Capacity()), capacity); // opening alone changes nothing
}

void TestMaxhenkou::boundsHold_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("minimum");
    QTest::newRow("37 entries") << 37 << 37;
    QTest::newRow("no entries") << 0 << 1;
}

void TestMaxhenkou::boundsHold() {
    QFETCH(int, count);
    QFETCH(int, minimum);
    Fixture f(count, 45);
    QVERIFY(f.open());
    QTest::keyClick(f.bar(), Qt::Key_Home);
    QCOMPARE(f.bar()->value(), minimum);
    // Steps and pages pressed at the lower bound must leave the value there, not just the first
    // one.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(f.bar(), Qt::Key_Left);
        QTest::keyClick(f.bar(), Qt::Key_PageUp);
    }
    QCOMPARE(f.bar()->value(), minimum);
    QCOMPARE(f.label("Label4"), QString::number(minimum));
    // A value set from code is held to the range as well: 36 becomes 37 for the book with 37
    // entries.
    f.bar()->setValue(minimum - 1);
    QCOMPARE(f.bar()->value(), minimum);

    QTest::keyClick(f.bar(), Qt::Key_End);
    QTest::keyClick(f.bar(), Qt::Key_Right);
    QTest::keyClick(f.bar(), Qt::Key_PageDown);
    QCOMPARE(f.bar()->value(), 1000);
    QCOMPARE(f.label("Label4"), u"1000"_qs);
}

// Rows start at 100 with 37 entries. In a scroll bar Up goes with Left and Down with Right, so Up
// gives 99, whereas in a plain QSlider Up raises the value.
void TestMaxhenkou::movingTheThumb_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("value");
    QTest::newRow("Right") << u"Right"_qs << 101;
    QTest::newRow("Left") << u"Left"_qs << 99;
    QTest::newRow("Down") << u"Down"_qs << 101;
    QTest::newRow("Up") << u"Up"_qs << 99;
    QTest::newRow("PageUp") << u"PageUp"_qs << 90;
    QTest::newRow("PageDown") << u"PageDown"_qs << 110;
    QTest::newRow("End") << u"End"_qs << 1000;
    QTest::newRow("Home") << u"Home"_qs << 37;
    // Goes 101, 102, 101, so steps add up from the current value and not from the opening one.
    QTest::newRow("Right Right Left") << u"Right Right Left"_qs << 101;
}

// Each move shows the new value; back at the old capacity the change is no longer offered.
void TestMaxhenkou::movingTheThumb() {
    QFETCH(QString, keys);
    QFETCH(int, value);
    Fixture f(37, 100);
    QVERIFY(f.open());
    pressKeys(f.bar(), keys);
    QCOMPARE(f.bar()->value(), value);
    QCOMPARE(f.label("Label4"), QString::number(value));
    // Holds for each row because none of them ends at 100, the stored capacity.
    QVERIFY(f.changeOffered());

    f.bar()->setValue(100);
    QCOMPARE(f.label("Label4"), u"100"_qs);
    QVERIFY(!f.changeOffered());
    f.bar()->setValue(value);
    QVERIFY(f.changeOffered());
    // Label1 keeps the capacity in the book, however often the thumb moves.
    QCOMPARE(f.label("Label1"), u"変更前： 100"_qs);
}

// While the thumb is dragged the new value is shown; whether it differs is decided on release.
void TestMaxhenkou::dragging() {
    Fixture f(37, 100);
    QVERIFY(f.open());
    QWidget* bar = f.bar();
    const QPoint start = f.thumb().center();
    sendMouse(bar, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Confirms that the press landed on the thumb; a press on the groove would page instead and
    // make the moves below meaningless.
    QVERIFY(f.bar()->isSliderDown());
    sendMouse(bar, QEvent::MouseMove, start + QPoint(40, 0), Qt::LeftButton);
    const int during = f.bar()->sliderPosition();
    QVERIFY(during > 100);
    QCOMPARE(f.label("Label4"), QString::number(during));
    // The value is committed only on release, so during the drag the label has to follow
    // sliderPosition(), and the button, still judged by the value of 100, stays disabled.
    QCOMPARE(f.bar()->value(), 100);
    QVERIFY(!f.changeOffered());

    sendMouse(bar, QEvent::MouseMove, start, Qt::LeftButton);
    // Compared with the position rather than with 100: 963 steps share fewer than 312 pixels, so
    // one pixel spans several values and returning to the start need not give exactly 100.
    QCOMPARE(f.label("Label4"), QString::number(f.bar()->sliderPosition()));
    sendMouse(bar, QEvent::MouseMove, start + QPoint(20, 0), Qt::LeftButton);
    // Read before the release, which happens at the same point and must commit this very position.
    const int released = f.bar()->sliderPosition();
    sendMouse(bar, QEvent::MouseButtonRelease, start + QPoint(20, 0), Qt::NoButton);
    QCOMPARE(f.bar()->value(), released);
    QCOMPARE(f.label("Label4"), QString::number(released));
    QCOMPARE(f.changeOffered(), released != 100);
}

// value is both the expected new capacity and the number in the message. Home stops at the count,
// 37, or at 1 for an empty book.
void TestMaxhenkou::change_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("value");
    QTest::newRow("up by 10") << 37 << 100 << u"PageDown"_qs << 110;
    QTest::newRow("down to the count") << 37 << 100 << u"Home"_qs << 37;
    QTest::newRow("to 1000") << 37 << 100 << u"End"_qs << 1000;
    QTest::newRow("empty book to 1") << 0 << 100 << u"Home"_qs << 1;
    // No key is needed: the bar opens at 1000, which already differs from 2000, so the button is
    // enabled from the start.
    QTest::newRow("hand-edited 2000 to 1000") << 10 << 2000 << QString() << 1000;
    QTest::newRow("hand-edited 0 to 1") << 0 << 0 << QString() << 1;
}

void TestMaxhenkou::change() {
    QFETCH(int, count);
    QFETCH(int, capacity);
    QFETCH(QString, keys);
    QFETCH(int, value);
    Fixture f(count, capacity);
    QVERIFY(f.open());
    pressKeys(f.bar(), keys);
    // Taken before the click, because the change also closes the dialog and its position is
    // compared with the remembered one at the end.
    const QPoint at = f.dlg->pos();
    // Has to exist before the click so that the message lands in rec.calls.
    MessageBox::Recorder rec;
    QTest::mouseClick(f.button("Command1"), Qt::LeftButton);

    QCOMPARE(int(f.book.Capacity()), value);
    QCOMPARE(int(f.book.Count()), count);
    // Changing the capacity must keep the existing entries in their slots, also when it shrinks to
    // exactly the count.
    for (int slot = 1; slot <= std::min(count, value); ++slot) {
        QCOMPARE(f.book.Names(slot), QStringLiteral("名前%1").arg(slot, 4, 10, QChar(u'0')));
    }
    QCOMPARE(rec.calls.size(), size_t(1));
    QCOMPARE(rec.calls[0].title, u"最大登録数変更の確認"_qs);
    QCOMPARE(rec.calls[0].text, u"最大登録数を"_qs + QString::number(value) + u"に変更しました"_qs);
    QCOMPARE(rec.calls[0].icon, MessageBox::Icon::Information);
    QCOMPARE(rec.calls[0].buttons, MessageBox::Buttons::Ok);
    QCOMPARE(f.main.dirty, 1);
    QCOMPARE(f.main.clears, 1);
    QCOMPARE(f.main.refills, 0);
    QVERIFY(!f.dlg->isVisible());
    // Places are remembered in twips, so a top of 100 pixels is stored as 1500.
    QCOMPARE(f.places.Top(WindowSlot::Maxhenkou).Twips(), std::optional<double>(at.y() * 15));
}

void TestMaxhenkou::reducedToCountRefusesRegistration() {
    Fixture f(37, 100);
    QVERIFY(f.open());
    MessageBox::Recorder rec;
    // Home takes the capacity down to 37, the number of entries, which leaves the book full.
    QTest::keyClick(f.bar(), Qt::Key_Home);
    QTest::keyClick(f.bar(), Qt::Key_M, Qt::AltModifier);
    QTRY_COMPARE(rec.calls.size(), size_t(1)); // an access key presses its button a moment later
    QCOMPARE(rec.calls[0].text, u"最大登録数を37に変更しました"_qs);
    QCOMPARE(int(f.book.Capacity()), 37);
    // A full book refuses the entry by returning false, and the count below shows that nothing was
    // added.
    QVERIFY(!f.book.InsertOrdered(u"新規"_qs, u"しんき"_qs, u"1"_qs));
    QCOMPARE(int(f.book.Count()), 37);

    // Opened again, one more slot lets one more entry in.
    QVERIFY(f.open());
    // The bar now opens at 37 with 37 as the stored capacity, so there is no difference to apply
    // until the thumb moves.
    QVERIFY(!f.changeOffered());
    QTest::keyClick(f.bar(), Qt::Key_Right);
    QTest::mouseClick(f.button("Command1"), Qt::LeftButton);
    // The same recorder is still collecting, so the newest message is the last one.
    QCOMPARE(rec.calls.back().text, u"最大登録数を38に変更しました"_qs);
    QVERIFY(f.book.InsertOrdered(u"新規"_qs, u"しんき"_qs, u"1"_qs));
    // The entry before took slot 38, the only free one.
    QVERIFY(!f.book.InsertOrdered(u"新規2"_qs, u"しんき"_qs, u"2"_qs));
}

void TestMaxhenkou::closing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Command2") << u"Command2"_qs;
    QTest::newRow("Alt+C") << u"Alt+C"_qs;
    QTest::newRow("Esc") << u"Esc"_qs;
    QTest::newRow("close box") << u"close box"_qs;
}

// Closing without a change keeps the capacity, even after the thumb has moved.
void TestMaxhenkou::closing() {
    QFETCH(QString, how);
    Fixture f(37, 100);
    QVERIFY(f.open());
    // Moves the thumb to 110, so a change is pending that closing must drop.
    QTest::keyClick(f.bar(), Qt::Key_PageDown);
    // Moves the window so that the place remembered on closing must be the new one, not the one it
    // opened at.
    f.dlg->move(f.dlg->pos() + QPoint(5, 9));
    const QPoint at = f.dlg->pos();
    MessageBox::Recorder rec;
    if (how == u"Command2"_qs) {
        QTest::mouseClick(f.button("Command2"), Qt::LeftButton);
    } else if (how == u"Alt+C"_qs) {
        QTest::keyClick(f.bar(), Qt::Key_C, Qt::AltModifier);
        // The access key presses its button a moment later, so this waits; the other ways of
        // closing take effect at once.
        QTRY_VERIFY(!f.dlg->isVisible());
    } else if (how == u"Esc"_qs) {
        QTest::keyClick(f.bar(), Qt::Key_Escape);
    } else {
        f.dlg->close();
    }
    QVERIFY(!f.dlg->isVisible());
    QVERIFY(rec.calls.empty());
    QCOMPARE(int(f.book.Capacity()), 100);
    QCOMPARE(f.main.dirty, 0);
    QCOMPARE(f.main.refills, 0);
    QCOMPARE(f.main.clears, 1);
    QCOMPARE(f.places.Top(WindowSlot::Maxhenkou).Twips(), std::optional<double>(at.y() * 15));
    QCOMPARE(f.places.Left(WindowSlot::Maxhenkou).Twips(), std::optional<double>(at.x() * 15));
    // Closing writes only this dialog's own place; the slot of the other window still holds no
    // number.
    QVERIFY(!f.places.Top(WindowSlot::Del).Twips());
    // Destroying the dialog after it has closed must not count as a second closing, so clears
    // stays at 1.
    f.dlg.reset();
    QCOMPARE(f.main.clears, 1);
}

void TestMaxhenkou::accessKeysAndTabOrder() {
    Fixture f(37, 100);
    // 1500 and 3000 twips are 100 and 200 pixels, hence the position (200, 100) below. The other
    // slot gets 4500 for both, so a place read from the wrong slot would show up as 300.
    f.places.Top(WindowSlot::Maxhenkou).text = u"1500"_qs;
    f.places.Left(WindowSlot::Maxhenkou).text = u"3000"_qs;
    f.places.Top(WindowSlot::Del).text = u"4500"_qs;
    f.places.Left(WindowSlot::Del).text = u"4500"_qs;
    QVERIFY(f.open());
    QCOMPARE(f.dlg->pos(), QPoint(200, 100));
    QCOMPARE(QApplication::focusWidget(), f.bar());

    // Enter on the scroll bar presses nothing.
    QTest::keyClick(f.bar(), Qt::Key_Right);
    // Return in a dialog normally presses the default button. The step to 101 has just enabled
    // Command1, so an accidental press would change the capacity from 100.
    QTest::keyClick(f.bar(), Qt::Key_Return);
    QVERIFY(f.dlg->isVisible());
    QCOMPARE(int(f.book.Capacity()), 100);

    // Command1 is in the chain only because the Right key above enabled it; Tab skips disabled
    // widgets. The last Tab wraps round to the bar.
    const char* chain[] = {"Command1", "Command2", "Command3", "HScroll1"};
    for (const char* name : chain) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
    }
    // The Tab loop ended on the bar, so the focus is moved away first; otherwise Alt+S, the access
    // key in the title of Frame1, would have nothing to prove.
    f.button("Command3")->setFocus();
    QTest::keyClick(f.button("Command3"), Qt::Key_S, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), f.bar());
}

void TestMaxhenkou::help() {
    Fixture f(37, 100);
    QVERIFY(f.open());
    // Reset after opening, so the path found below can only have been set by Alt+H.
    f.help.SetHelpFile(QString());
    QTest::keyClick(f.bar(), Qt::Key_H, Qt::AltModifier);
    QTRY_COMPARE(f.help.HelpFile(), AppFolder() + u"PELNOVA210HELP.hlp"_qs);
    QVERIFY(f.help.Window() && f.help.Window()->isVisible());
    // Help opens beside the dialog and does not close it.
    QVERIFY(f.dlg->isVisible());
}

// Supplies main() with a QApplication. The moc output is included after it because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestMaxhenkou)
#include "test_maxhenkou.moc"
