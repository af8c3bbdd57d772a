/*
 * Tests the dialog that changes an existing entry, from its layout to the book it leaves behind. A
 * test builds a Fixture with its own book, opens the dialog on it, picks a row, edits the fields
 * and then looks at the commit button, the list, the book and the counters in main. Picking has to
 * come first, since the fields are disabled until then. List rows count from 0 and book entries
 * from 1, so row 2 is entry 3. The confirmation is answered by a MessageBox::Recorder, except in
 * the one test that drives a real box.
 */
#include "dialogs/henkou.h"
#include "storage/AppFolder.h"
#include "tests/support/DialogFixture.h"
#include "tests/support/RealBoxes.h"
#include "widgets/MessageBox.h"
#include "widgets/Pointers.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

struct Fixture : DialogWorld {
    // Takes a test's own entries; the capacity matters only where a test wants the book full.
    explicit Fixture(const std::vector<TestEntry>& entries, int16_t capacity = 10)
        : DialogWorld(capacity, entries) {}
    // The readings run あべ, かとう, さとう, やまだ, so the tests can predict where a changed reading moves
    // its entry. Yamada is in Latin letters for the tests of upper and lower case.
    Fixture()
        : Fixture({{u"阿部"_qs, u"あべ"_qs, u"03-1111"_qs},
                   {u"加藤"_qs, u"かとう"_qs, u"03-2222"_qs},
                   {u"佐藤"_qs, u"さとう"_qs, u"03-3333"_qs},
                   {u"Yamada"_qs, u"やまだ"_qs, u"03-4444"_qs}}) {}
};

QStringList listed(const QListWidget* list) {
    QStringList out;
    for (int row = 0; row < list->count(); ++row) {
        out << list->item(row)->text();
    }
    return out;
}

// Replaces a field's text as a user would: select all, then type (Japanese through the input
// method).
void retype(QLineEdit* field, const QString& text) {
    // Ctrl+A selects the old text and the commit string replaces the selection, so the new text
    // arrives in one step through the input method, as Japanese input does.
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
}

} // namespace

class TestHenkou : public QObject {
    Q_OBJECT
private slots:
    void form_data();
    void form();
    void startState();
    void tabOrderAndPointers();

    void pick_data();
    void pick();
    void focusWithoutSelectionLoadsNothing();
    void pickedEntryStaysSelected_data();
    void pickedEntryStaysSelected();
    void katakanaReadingIsRed();
    void longTextsShowTheirBeginning();
    void commitNeedsADifference_data();
    void commitNeedsADifference();
    void typingOldTextBackDisablesCommit();

    void changedReadingMovesAndStaysSelected();
    void answerNoChangesNothing();
    void questionWaitsForAnAnswer();
    void onlyEntryOfOneEntryBook();
    void keyboardCommit();

    void closing_data();
    void closing();
    void help();

private:
    std::unique_ptr<henkou> open(Fixture& f) { return OpenActive<henkou>(f.ctx); }
    static QListWidget* list(QWidget* dlg) { return child<QListWidget>(dlg, "List1"); }
    // Valid for 1 to 3, in the order name, reading, number; any other value gives the number
    // field.
    static QLineEdit* text(QWidget* dlg, int n) {
        return child<QLineEdit>(dlg, n == 1 ? "Text1" : n == 2 ? "Text2" : "Text3");
    }
    // Item rectangles are in the coordinates of the viewport, which is also the widget that
    // receives a list's mouse events, so the click goes there and not to the list itself.
    static void clickRow(QWidget* dlg, int row) {
        QListWidget* l = list(dlg);
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(row)).center());
    }
};

// The values of a row follow the columns set up by FormColumns: the widget's name, its place, its
// caption and its tooltip.
void TestHenkou::form_data() {
    FormColumns();

    const QString numberTip = u"半角数字と\"-\"(ハイフン)で入力(32文字まで)"_qs;
    QTest::newRow("Label5") << u"Label5"_qs << QRect(8, 8, 73, 17) << u"登録リスト(&L)"_qs << QString();
    QTest::newRow("List1") << u"List1"_qs << QRect(8, 24, 137, 112) << QString() << QString();
    QTest::newRow("Label1") << u"Label1"_qs << QRect(152, 16, 49, 17) << u"名前(&N)"_qs
                            << u"名前を入力(64文字まで)"_qs;
    QTest::newRow("Text1") << u"Text1"_qs << QRect(152, 32, 153, 18) << QString() << QString();
    QTest::newRow("Label2") << u"Label2"_qs << QRect(152, 56, 73, 17) << u"ふりがな(&F)"_qs
                            << u"全角ひらがなで入力(64文字まで)"_qs;
    QTest::newRow("Text2") << u"Text2"_qs << QRect(152, 72, 153, 18) << QString() << QString();
    QTest::newRow("Label3") << u"Label3"_qs << QRect(152, 96, 81, 17) << u"電話番号(&D)"_qs << numberTip;
    QTest::newRow("Text3") << u"Text3"_qs << QRect(152, 112, 153, 18) << QString() << QString();
    QTest::newRow("Command1") << u"Command1"_qs << QRect(320, 24, 65, 25) << u"登録(&T)"_qs
                              << u"テキストボックスの内容に変更"_qs;
    QTest::newRow("Command2") << u"Command2"_qs << QRect(320, 64, 65, 25) << u"閉じる(&C)"_qs
                              << u"登録内容変更画面を閉じる"_qs;
    QTest::newRow("Command3") << u"Command3"_qs << QRect(320, 104, 65, 25) << u"ヘルプ(&H)"_qs
                              << u"登録内容変更画面の説明"_qs;
}

void TestHenkou::form() {
    Fixture f;
    // Built directly and not shown, because the layout can be compared without an active window.
    henkou dlg(f.ctx, nullptr);
    CheckForm(dlg, u"登録内容の変更"_qs, QSize(392, 147));
}

void TestHenkou::startState() {
    Fixture f;
    auto dlg = open(f);
    QVERIFY(dlg);
    QCOMPARE(listed(list(dlg.get())), (QStringList{u"阿部"_qs, u"加藤"_qs, u"佐藤"_qs, u"Yamada"_qs}));
    QVERIFY(list(dlg.get())->selectedItems().isEmpty());

    // While no entry is picked, the fields take the menu's background so that they look out of
    // use. The colour is read from the palette at run time because it depends on the desktop.
    const QColor menu = QApplication::palette("QMenu").color(QPalette::Window);
    for (int n = 1; n <= 3; ++n) {
        QLineEdit* field = text(dlg.get(), n);
        QVERIFY(!field->isEnabled());
        QVERIFY(field->text().isEmpty());
        QCOMPARE(field->palette().color(QPalette::Active, QPalette::Base), menu);
        // No text colour has been set yet, neither black nor red: an empty field that nobody can
        // edit has not been judged.
        QVERIFY(!field->palette().isBrushSet(QPalette::Active, QPalette::Text));
        // The name and the reading hold 64 characters, the number 32, the same limits as the
        // tooltips in form_data() state.
        QCOMPARE(field->maxLength(), n == 3 ? 32 : 64);
    }
    for (const char* name : {"Label1", "Label2", "Label3"}) {
        QVERIFY2(!child(dlg.get(), name)->isEnabled(), name);
    }
    // Only the three field labels are disabled with their fields; the list's label has to stay
    // usable, as the list is where work starts.
    QVERIFY(child(dlg.get(), "Label5")->isEnabled());
    QVERIFY(!child(dlg.get(), "Command1")->isEnabled());
}

void TestHenkou::tabOrderAndPointers() {
    Fixture f;
    auto dlg = open(f);
    QVERIFY(dlg);
    // Each label stands directly before its control. The walk starts at Label5 and has to meet the
    // names in just this order.
    const QStringList expected{u"Label5"_qs,   u"List1"_qs,    u"Label1"_qs,  u"Text1"_qs,
                               u"Label2"_qs,   u"Text2"_qs,    u"Label3"_qs,  u"Text3"_qs,
                               u"Command1"_qs, u"Command2"_qs, u"Command3"_qs};
    QCOMPARE(focusChain(child(dlg.get(), "Label5"), expected), expected);
    // The buddy is what a label's Alt key moves the focus to, so a wrong one would send Alt+N to
    // another field.
    QCOMPARE(child<QLabel>(dlg.get(), "Label5")->buddy(), child(dlg.get(), "List1"));
    QCOMPARE(child<QLabel>(dlg.get(), "Label1")->buddy(), child(dlg.get(), "Text1"));
    QCOMPARE(child<QLabel>(dlg.get(), "Label2")->buddy(), child(dlg.get(), "Text2"));
    QCOMPARE(child<QLabel>(dlg.get(), "Label3")->buddy(), child(dlg.get(), "Text3"));

    QVERIFY2(sameCursor(list(dlg.get())->cursor(), PointerCursor(Pointer::Select)), "List1");
    for (const char* name : {"Command1", "Command2", "Command3"}) {
        // cursor() falls back to the parent's cursor when a widget has none of its own, so the
        // attribute is checked first to show that the pointer was set on this widget.
        QVERIFY2(child(dlg.get(), name)->testAttribute(Qt::WA_SetCursor), name);
        QVERIFY2(sameCursor(child(dlg.get(), name)->cursor(), PointerCursor(Pointer::Click)), name);
    }
    for (const char* name : {"Label1", "Label2", "Label3"}) {
        QVERIFY2(child(dlg.get(), name)->testAttribute(Qt::WA_SetCursor), name);
        QVERIFY2(sameCursor(child(dlg.get(), name)->cursor(), PointerCursor(Pointer::Hint)), name);
    }
    QVERIFY(!child(dlg.get(), "Label5")->testAttribute(Qt::WA_SetCursor)); // no tooltip

    // Alt+L reaches the list, and with an entry picked Alt+N/F/D reach the fields.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
    QCOMPARE(focusName(), u"List1"_qs);
    clickRow(dlg.get(), 0);
    // The keys run D, F, N, against the tab order, so simply moving on to the next field could not
    // pass for a working Alt key.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
    QCOMPARE(focusName(), u"Text3"_qs);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
    QCOMPARE(focusName(), u"Text2"_qs);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
    QCOMPARE(focusName(), u"Text1"_qs);
}

// The row is the one expected to be picked. For the Down cases it also sets the number of key
// presses: row 0 takes one, row 1 takes two.
void TestHenkou::pick_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row");
    QTest::newRow("mouse") << u"mouse"_qs << 2;
    QTest::newRow("mouse on the last") << u"mouse"_qs << 3;
    QTest::newRow("first Down picks the first") << u"down"_qs << 0;
    QTest::newRow("arrow keys") << u"down"_qs << 1;
    QTest::newRow("end key") << u"end"_qs << 3;
    QTest::newRow("home key") << u"home"_qs << 0;
}

// However the selection arrives, the fields load that entry, valid and not yet committable.
void TestHenkou::pick() {
    QFETCH(QString, how);
    QFETCH(int, row);
    Fixture f;
    auto dlg = open(f);
    QVERIFY(dlg);
    QListWidget* l = list(dlg.get());
    if (how == u"mouse") {
        clickRow(dlg.get(), row);
    } else {
        l->setFocus(Qt::TabFocusReason);
        if (how == u"down") {
            // Before the first pick there is no current row: the first Down reaches row 0.
            for (int i = 0; i <= row; ++i) {
                QTest::keyClick(l, Qt::Key_Down);
            }
        } else {
            QTest::keyClick(l, how == u"end" ? Qt::Key_End : Qt::Key_Home);
        }
    }
    // Qt keeps the current row and the selection apart, so one can be right while the other is
    // not; both are checked.
    QCOMPARE(l->currentRow(), row);
    QVERIFY(l->item(row)->isSelected());

    // The book counts from 1, hence the + 1: row 2 is compared with entry 3, 佐藤.
    QCOMPARE(text(dlg.get(), 1)->text(), f.book.Names(row + 1));
    QCOMPARE(text(dlg.get(), 2)->text(), f.book.Readings(row + 1));
    QCOMPARE(text(dlg.get(), 3)->text(), f.book.Numbers(row + 1));
    for (int n = 1; n <= 3; ++n) {
        QLineEdit* field = text(dlg.get(), n);
        QVERIFY(field->isEnabled());
        QCOMPARE(textColour(field), black);
        // White replaces the menu colour the field had while disabled, so the change of state can
        // be seen.
        QCOMPARE(field->palette().color(QPalette::Active, QPalette::Base), QColor(255, 255, 255));
    }
    for (const char* name : {"Label1", "Label2", "Label3"}) {
        QVERIFY2(child(dlg.get(), name)->isEnabled(), name);
    }
    QVERIFY(!child(dlg.get(), "Command1")->isEnabled());
}

// The list takes the focus with nothing current and nothing selected: nothing is loaded.
void TestHenkou::focusWithoutSelectionLoadsNothing() {
    Fixture f;
    auto dlg = open(f);
    QVERIFY(dlg);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
    QCOMPARE(focusName(), u"List1"_qs);
    // No item is current yet, so Space has nothing to select.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // -1 is Qt's row number for no current item. Taking the focus must not move it to row 0, as
    // that would load an entry nobody picked.
    QCOMPARE(list(dlg.get())->currentRow(), -1);
    QVERIFY(list(dlg.get())->selectedItems().isEmpty());
    for (int n = 1; n <= 3; ++n) {
        QVERIFY(!text(dlg.get(), n)->isEnabled());
        QVERIFY(text(dlg.get(), n)->text().isEmpty());
    }
    QVERIFY(!child(dlg.get(), "Command1")->isEnabled());
}

void TestHenkou::pickedEntryStaysSelected_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("click beside the names") << u"empty"_qs;
    QTest::newRow("Ctrl+click on the picked name") << u"ctrl-click"_qs;
    QTest::newRow("Ctrl+Space") << u"ctrl-space"_qs;
}

// Once an entry is picked one stays picked: the fields never stay editable with nothing to
// commit them to.
void TestHenkou::pickedEntryStaysSelected() {
    QFETCH(QString, how);
    Fixture f;
    auto dlg = open(f);
    QVERIFY(dlg);
    QListWidget* l = list(dlg.get());
    clickRow(dlg.get(), 1);
    // Differs from the stored 03-2222, so the test notices if the click or key below loads the
    // entry again and throws the edit away.
    text(dlg.get(), 3)->setText(u"03-9999"_qs);
    if (how == u"empty") {
        const QRect last = l->visualItemRect(l->item(l->count() - 1));
        // The click needs free space under the last name. If the list were too short for that, the
        // point would miss the empty area and the test would prove nothing.
        QVERIFY(l->viewport()->rect().bottom() > last.bottom() + 4);
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 4));
    } else if (how == u"ctrl-click") {
        // In Qt's item views Ctrl+click and Ctrl+Space switch the selection of an item off and on,
        // so these are the ways a user could end up with nothing selected.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          l->visualItemRect(l->item(1)).center());
    } else {
        QTest::keyClick(l, Qt::Key_Space, Qt::ControlModifier);
    }
    QCOMPARE(l->currentRow(), 1);
    QVERIFY(l->item(1)->isSelected());
    QCOMPARE(text(dlg.get(), 3)->text(), u"03-9999"_qs);
    // Still enabled: the edited number differs from the stored one, and the picked entry is still
    // there to receive it.
    QVERIFY(child(dlg.get(), "Command1")->isEnabled());
}

// Fields too narrow for their texts show the beginning, as the user reads them, and hold them whole.
void TestHenkou::longTextsShowTheirBeginning() {
    // All three texts fill their field to the limit: the name is cut to 64 characters, the reading
    // is あ 64 times, and 40 digits are cut to 32.
    const QString name =
        u"寿限無寿限無五劫の擦り切れ海砂利水魚の水行末雲来末風来末食う寝る処に住む処"_qs.repeated(2).left(64);
    const QString reading = QString(64, u'あ');
    const QString number = u"0123456789"_qs.repeated(4).left(32);
    Fixture f({{name, reading, number}, {u"加藤"_qs, u"かとう"_qs, u"03-2222"_qs}});
    auto dlg = open(f);
    QVERIFY(dlg);
    // The second round loads the long entry again after the short one, so the position left by an
    // earlier load is tested too.
    for (int round = 0; round < 2; ++round) {
        clickRow(dlg.get(), 0);
        const QString texts[] = {name, reading, number};
        for (int n = 1; n <= 3; ++n) {
            QLineEdit* field = text(dlg.get(), n);
            QCOMPARE(field->text(), texts[n - 1]);
            // QLineEdit puts the cursor at the end when its text is set, which would scroll a long
            // text to its end; position 0 is what brings the beginning into view.
            QCOMPARE(field->cursorPosition(), 0);
            // A line edit works out its scrolling while painting, so it has to be painted before
            // the cursor rectangle means anything.
            field->repaint();
            // Checks the scrolling through the cursor: with the cursor at position 0 and the text
            // unscrolled, it stands near the left edge. In a field 153 pixels wide it must be left
            // of 38.
            QVERIFY2(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() < field->width() / 4,
                     qPrintable(field->objectName()));
        }
        clickRow(dlg.get(), 1);
    }
}

void TestHenkou::katakanaReadingIsRed() {
    Fixture f({{u"田中"_qs, u"タナカ"_qs, u"03-5555"_qs}, {u"山田"_qs, u"やまだ"_qs, u"03-4444"_qs}});
    auto dlg = open(f);
    QVERIFY(dlg);
    clickRow(dlg.get(), 0);
    // A stored reading that breaks the rule is loaded as it is, not converted. Only its colour
    // tells the user, and the entry can still be picked and corrected.
    QCOMPARE(text(dlg.get(), 2)->text(), u"タナカ"_qs);
    QCOMPARE(textColour(text(dlg.get(), 1)), black);
    QCOMPARE(textColour(text(dlg.get(), 2)), red);
    QCOMPARE(textColour(text(dlg.get(), 3)), black);
    QVERIFY(!child(dlg.get(), "Command1")->isEnabled());

    retype(text(dlg.get(), 2), u"たなか"_qs);
    QCOMPARE(textColour(text(dlg.get(), 2)), black);
    QVERIFY(child(dlg.get(), "Command1")->isEnabled());

    // Picking a valid entry after the red one shows black again.
    clickRow(dlg.get(), 1);
    QCOMPARE(textColour(text(dlg.get(), 2)), black);
    QVERIFY(!child(dlg.get(), "Command1")->isEnabled());
}

// Every row starts from the same entry and replaces one field, so the button's state depends on
// that value alone. The comparison is exact: another case or a trailing space already counts as a
// difference.
void TestHenkou::commitNeedsADifference_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("enabled");
    // Entry 4 holds Yamada / やまだ / 03-4444.
    QTest::newRow("new name") << 1 << u"山田"_qs << true;
    QTest::newRow("name in other case") << 1 << u"yamada"_qs << true;
    QTest::newRow("name with a trailing space") << 1 << u"Yamada "_qs << true;
    QTest::newRow("new reading") << 2 << u"やまた"_qs << true;
    QTest::newRow("new number") << 3 << u"03-4445"_qs << true;
    QTest::newRow("same name") << 1 << u"Yamada"_qs << false;
    QTest::newRow("same number") << 3 << u"03-4444"_qs << false;
    // These three differ from the stored entry but break a rule, so they show that a difference
    // alone is not enough.
    QTest::newRow("invalid reading") << 2 << u"ヤマダ"_qs << false;
    QTest::newRow("empty name") << 1 << QString() << false;
    QTest::newRow("invalid number") << 3 << u"03 4444"_qs << false;
}

void TestHenkou::commitNeedsADifference() {
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(bool, enabled);
    Fixture f;
    auto dlg = open(f);
    QVERIFY(dlg);
    clickRow(dlg.get(), 3);
    // setText skips the keyboard, yet the dialog has to react: it must follow the text and not the
    // keys.
    text(dlg.get(), field)->setText(value);
    QCOMPARE(child(dlg.get(), "Command1")->isEnabled(), enabled);
}

void TestHenkou::typingOldTextBackDisablesCommit() {
    Fixture f;
    auto dlg = open(f);
    QVERIFY(dlg);
    clickRow(dlg.get(), 3);
    QLineEdit* number = text(dlg.get(), 3);
    number->setFocus(Qt::MouseFocusReason);
    // End puts the cursor behind the last digit, so Backspace leaves 03-444 and typing 4 restores
    // 03-4444.
    QTest::keyClick(number, Qt::Key_End);
    QTest::keyClick(number, Qt::Key_Backspace);
    QVERIFY(child(dlg.get(), "Command1")->isEnabled());
    QTest::keyClicks(number, u"4"_qs);
    QCOMPARE(number->text(), u"03-4444"_qs);
    // The button follows a comparison with the stored entry. A flag set at the first edit would
    // still be on here.
    QVERIFY(!child(dlg.get(), "Command1")->isEnabled());

    QLineEdit* name = text(dlg.get(), 1);
    name->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(name, Qt::Key_End);
    QTest::keyClicks(name, u"x"_qs);
    QVERIFY(child(dlg.get(), "Command1")->isEnabled());
    QTest::keyClick(name, Qt::Key_Backspace);
    QVERIFY(!child(dlg.get(), "Command1")->isEnabled());

    // Clearing a field disables at once.
    QTest::keyClicks(name, u"x"_qs);
    // The x goes in first so that the button is enabled before the field is cleared; otherwise its
    // being disabled afterwards would show nothing.
    QVERIFY(child(dlg.get(), "Command1")->isEnabled());
    name->clear();
    QCOMPARE(textColour(name), red);
    QVERIFY(!child(dlg.get(), "Command1")->isEnabled());
}

void TestHenkou::changedReadingMovesAndStaysSelected() {
    Fixture f;
    MessageBox::Recorder rec;
    auto dlg = open(f);
    QVERIFY(dlg);
    clickRow(dlg.get(), 0);
    // わたなべ comes after やまだ, so the commit has to move the entry from first place to last.
    retype(text(dlg.get(), 2), u"わたなべ"_qs);
    QTest::mouseClick(child(dlg.get(), "Command1"), Qt::LeftButton);

    QCOMPARE(rec.calls.size(), size_t(1));
    QCOMPARE(rec.calls[0].title, u"変更の確認"_qs);
    // All three fields are listed with old and new text, unchanged ones too: the name reads 阿部 >>
    // 阿部. The lines are separated by CR LF.
    QCOMPARE(rec.calls[0].text,
             u"名前： 阿部 >> 阿部\r\nふりがな： あべ >> わたなべ\r\n電話番号： 03-1111 >> 03-1111\r\n"
             u"に変更してよろしいですか"_qs);
    QCOMPARE(rec.calls[0].icon, MessageBox::Icon::Question);
    QCOMPARE(rec.calls[0].buttons, MessageBox::Buttons::YesNo);

    QCOMPARE(entries(f.book), (QStringList{u"加藤/かとう/03-2222"_qs, u"佐藤/さとう/03-3333"_qs,
                                           u"Yamada/やまだ/03-4444"_qs, u"阿部/わたなべ/03-1111"_qs}));
    QCOMPARE(f.main.dirty, 1);
    QListWidget* l = list(dlg.get());
    QCOMPARE(listed(l), (QStringList{u"加藤"_qs, u"佐藤"_qs, u"Yamada"_qs, u"阿部"_qs}));
    // The selection follows the entry and not the row: it was picked in row 0 and is now in row 3.
    QCOMPARE(l->currentRow(), 3);
    QCOMPARE(l->selectedItems(), QList<QListWidgetItem*>{l->item(3)});
    QCOMPARE(text(dlg.get(), 1)->text(), u"阿部"_qs);
    QCOMPARE(text(dlg.get(), 2)->text(), u"わたなべ"_qs);
    QCOMPARE(text(dlg.get(), 3)->text(), u"03-1111"_qs);
    // The fields now equal the stored entry, so there is nothing left to commit.
    QVERIFY(!child(dlg.get(), "Command1")->isEnabled());

    // The next change works on the entry at its new place.
    retype(text(dlg.get(), 2), u"あ"_qs);
    // With あ the entry returns to the front. A dialog that still held the old position would
    // change 加藤, who is now entry 1, and 阿部 would not come out first.
    QTest::mouseClick(child(dlg.get(), "Command1"), Qt::LeftButton);
    QCOMPARE(rec.calls.size(), size_t(2));
    QCOMPARE(f.book.Names(1), u"阿部"_qs);
    QCOMPARE(l->currentRow(), 0);
    // Still four after two moves: none was lost on the way and none left a copy at its old place.
    QCOMPARE(f.book.Count(), int16_t(4));
}

void TestHenkou::answerNoChangesNothing() {
    Fixture f;
    const QStringList before = entries(f.book);
    MessageBox::Recorder rec;
    rec.Answer(MessageBox::Answer::No);
    auto dlg = open(f);
    QVERIFY(dlg);
    clickRow(dlg.get(), 1);
    text(dlg.get(), 1)->setText(u"加藤花子"_qs);
    // This reading would move the entry from second place to last, so a change made before the
    // answer would show in the order as well as in the text.
    text(dlg.get(), 2)->setText(u"んかとう"_qs);
    QTest::mouseClick(child(dlg.get(), "Command1"), Qt::LeftButton);

    QCOMPARE(rec.calls.size(), size_t(1));
    QCOMPARE(entries(f.book), before);
    QCOMPARE(f.main.dirty, 0);
    QListWidget* l = list(dlg.get());
    QCOMPARE(listed(l), (QStringList{u"阿部"_qs, u"加藤"_qs, u"佐藤"_qs, u"Yamada"_qs}));
    QCOMPARE(l->currentRow(), 1);
    QVERIFY(l->item(1)->isSelected());
    // The edits survive the No, and the button stays enabled, so the user can correct them or
    // commit again without retyping.
    QCOMPARE(text(dlg.get(), 1)->text(), u"加藤花子"_qs);
    QCOMPARE(text(dlg.get(), 2)->text(), u"んかとう"_qs);
    QCOMPARE(text(dlg.get(), 3)->text(), u"03-2222"_qs);
    QVERIFY(child(dlg.get(), "Command1")->isEnabled());
}

// Esc and the close box of the real question neither answer it nor close the dialog; はい then
// stores the change.
void TestHenkou::questionWaitsForAnAnswer() {
    Fixture f;
    auto dlg = open(f);
    QVERIFY(dlg);
    clickRow(dlg.get(), 1);
    text(dlg.get(), 3)->setText(u"03-9999"_qs);
    // Has to exist before the click: the real box is modal, so mouseClick returns only after it
    // has been answered, here with Yes.
    RealBoxes boxes{QMessageBox::Yes};
    QTest::mouseClick(child(dlg.get(), "Command1"), Qt::LeftButton);
    QCOMPARE(boxes.seen.size(), size_t(1));
    QCOMPARE(boxes.seen[0].title, u"変更の確認"_qs);
    QVERIFY(!boxes.seen[0].closeButton);
    QVERIFY(boxes.seen[0].survivedEsc);
    QVERIFY(boxes.seen[0].survivedClose);
    // The reading did not change, so the entry is still number 2 and can be looked up there.
    QCOMPARE(f.book.Numbers(2), u"03-9999"_qs);
    QCOMPARE(f.main.dirty, 1);
    QVERIFY(dlg->isVisible());
}

void TestHenkou::onlyEntryOfOneEntryBook() {
    // The book is full with its one entry. A change that needed a free place for the new entry
    // before giving up the old one would fail here.
    Fixture f({{u"山田"_qs, u"やまだ"_qs, u"03-4444"_qs}}, 1);
    MessageBox::Recorder rec;
    auto dlg = open(f);
    QVERIFY(dlg);
    clickRow(dlg.get(), 0);
    retype(text(dlg.get(), 1), u"鈴木"_qs);
    retype(text(dlg.get(), 2), u"すずき"_qs);
    // The number goes in by plain key clicks over the selected text, so this test covers typing on
    // the keyboard beside retype's input method.
    text(dlg.get(), 3)->selectAll();
    QTest::keyClicks(text(dlg.get(), 3), u"090-1"_qs);
    QTest::mouseClick(child(dlg.get(), "Command1"), Qt::LeftButton);

    QCOMPARE(entries(f.book), QStringList{u"鈴木/すずき/090-1"_qs});
    QListWidget* l = list(dlg.get());
    QCOMPARE(listed(l), QStringList{u"鈴木"_qs});
    // The only entry has nowhere to move, yet it must still be current and selected after the list
    // has been updated.
    QCOMPARE(l->currentRow(), 0);
    QVERIFY(l->item(0)->isSelected());
    QVERIFY(!child(dlg.get(), "Command1")->isEnabled());
}

// Enter through the fields lands on the commit button, and Enter there commits.
void TestHenkou::keyboardCommit() {
    Fixture f;
    MessageBox::Recorder rec;
    auto dlg = open(f);
    QVERIFY(dlg);
    clickRow(dlg.get(), 2);
    // The changed name is what enables the commit button; a disabled button can't take the focus,
    // and the last step from Text3 would not reach it.
    retype(text(dlg.get(), 1), u"佐藤一郎"_qs);
    QCOMPARE(focusName(), u"Text1"_qs);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(focusName(), u"Text2"_qs);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(focusName(), u"Text3"_qs);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(focusName(), u"Command1"_qs);
    // Arriving at the button must not press it: the Enter that leaves Text3 asks no question, only
    // the next one does.
    QCOMPARE(rec.calls.size(), size_t(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(rec.calls.size(), size_t(1));
    QCOMPARE(f.book.Names(3), u"佐藤一郎"_qs);
}

// The three ways out are a click on Command2, Esc, and closing the window itself; the last is
// combined with a committed change so that dirty is tested for both values.
void TestHenkou::closing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("changed");
    QTest::newRow("close button") << u"Command2"_qs << false;
    QTest::newRow("Esc") << u"Esc"_qs << false;
    QTest::newRow("close box after a change") << u"close box"_qs << true;
}

void TestHenkou::closing() {
    QFETCH(QString, how);
    QFETCH(bool, changed);
    Fixture f;
    MessageBox::Recorder rec;
    auto dlg = open(f);
    QVERIFY(dlg);
    if (changed) {
        clickRow(dlg.get(), 0);
        // A single 0 is a valid number and differs from 03-1111, so the commit button is enabled
        // for the click.
        text(dlg.get(), 3)->setText(u"0"_qs);
        QTest::mouseClick(child(dlg.get(), "Command1"), Qt::LeftButton);
    }
    // Read while the dialog is still open, as the place it is expected to store when it closes.
    const QPoint at = dlg->pos();
    if (how == u"Command2") {
        QTest::mouseClick(child(dlg.get(), "Command2"), Qt::LeftButton);
    } else if (how == u"Esc") {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
        dlg->close();
    }
    QVERIFY(!dlg->isVisible());
    // One refill and one clear are expected whether or not anything was changed; only dirty tells
    // the two cases apart.
    QCOMPARE(f.main.refills, 1);
    QCOMPARE(f.main.clears, 1);
    QCOMPARE(f.main.dirty, changed ? 1 : 0);
    // The stored place is the position in pixels times 15, with y as Top and x as Left: a dialog
    // at (100, 40) stores Top 600 and Left 1500.
    QCOMPARE(f.places.Top(WindowSlot::Henkou).number, std::optional<float>(float(at.y() * 15)));
    QCOMPARE(f.places.Left(WindowSlot::Henkou).number, std::optional<float>(float(at.x() * 15)));
    // The register dialog has a slot of its own, which must stay empty when this dialog closes.
    QVERIFY(!f.places.Top(WindowSlot::Touroku).number);
}

void TestHenkou::help() {
    Fixture f;
    auto dlg = open(f);
    QVERIFY(dlg);
    QTest::mouseClick(child(dlg.get(), "Command3"), Qt::LeftButton);
    QCOMPARE(f.help.HelpFile(), AppFolder() + u"PELNOVA210HELP.hlp"_qs);

    HelpViewer reference;
    reference.SetHelpFile(f.help.HelpFile());
    // Topic 13 is also the one test_helpkey.cpp expects for F1 in this dialog, so the button and
    // the key have to agree.
    reference.ShowHelpTopic(nullptr, 13);
    // Without this check, a help file that could not be read would leave two empty pages that
    // compare equal.
    QVERIFY(!shownPage(reference).isEmpty());
    QCOMPARE(shownPage(f.help), shownPage(reference));
}

QTEST_MAIN(TestHenkou)
#include "test_henkou.moc"
