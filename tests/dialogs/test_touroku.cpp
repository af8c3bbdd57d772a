/*
 * Drives the registration dialog with simulated mouse, key and input-method events and checks what
 * reaches the phone book, the counters of the main window and the saved window places. A test
 * builds its Fixture first and the dialog from the fixture's context after it, so the dialog is
 * destroyed before the objects it works on. Tests that need real focus go through open, because
 * type and pressEnter act on whichever widget has the focus; the others construct the dialog
 * without showing it. Where a MessageBox::Recorder is present, its list of calls shows how many
 * messages the dialog raised and what they said.
 */
#include "dialogs/touroku.h"
#include "storage/AppFolder.h"
#include "tests/support/DialogFixture.h"
#include "widgets/MessageBox.h"
#include "widgets/Pointers.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Ten entries are ample for the ordinary tests. The tests of a full book pass 2 or 1, so that the
// limit is reached after one registration or at once.
struct Fixture : DialogWorld {
    explicit Fixture(int16_t capacity = 10) : DialogWorld(capacity, {}) {}
};

// Types into the focused widget as a user would: Japanese arrives committed by the input
// method, ASCII as key presses.
void type(const QString& text) {
    QWidget* focused = QApplication::focusWidget();
    // QVERIFY leaves only this helper when it fails. The failure is recorded, but the calling test
    // runs on with nothing typed.
    QVERIFY(focused);
    // One character outside ASCII turns the flag off for the rest of the loop, so mixed text goes
    // as a single commit. Empty text keeps it on and then sends no key at all.
    bool ascii = true;
    for (const QChar c : text) {
        ascii = ascii && c.unicode() < 0x80;
    }
    if (ascii) {
        QTest::keyClicks(focused, text);
    } else {
        // The commit delivers the whole string in one event, so a length limit has to cut it in
        // the middle: 70 characters sent to the name field leave 64.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(focused, &commit);
    }
}

// The focus is looked up anew at each call, so repeated calls follow the focus from field to field
// and finally to the button.
void pressEnter(Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::Key key = Qt::Key_Return) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// Tells a colour set on the field itself from one it merely inherits. Comparing colours could not
// do that, as the inherited one might have the same value.
bool textColourSet(const QLineEdit* field) {
    return field->palette().isBrushSet(QPalette::Active, QPalette::Text);
}

} // namespace

// The slots ending in _data supply the rows for the slot of the same name, which Qt Test then runs
// once per row.
class TestTouroku : public QObject {
    Q_OBJECT
private slots:
    void form_data();
    void form();
    void startState();
    void tabOrderAndAccessKeys();
    void pointers();
    void fieldLimits();
    void savedPlace();

    void threeRegistrationsInReadingOrder();
    void confirmationAndClearedFields();
    void keyboardOnlyRegistration();
    void invisibleCharacterKeepsNameRed();
    void enterRule_data();
    void enterRule();
    void fullBookRefuses();
    void bookFullFromTheStart();

    void closing_data();
    void closing();
    void help();

private:
    // Opens the dialog shown and active, as the main window does.
    std::unique_ptr<touroku> open(Fixture& f) { return OpenActive<touroku>(f.ctx); }
};

// Rows hold the object name, the geometry in pixels, the caption and the tooltip. The ampersand in
// a caption marks the access key that tabOrderAndAccessKeys presses later.
void TestTouroku::form_data() {
    FormColumns();

    const QString numberTip = u"半角数字と\"-\"(ハイフン)で入力(32文字まで)"_qs;
    // Twips / 15.
    QTest::newRow("Label1") << u"Label1"_qs << QRect(8, 8, 41, 17) << u"名前(&N)"_qs
                            << u"名前を入力(64文字まで)"_qs;
    // The text fields are expected to start without text and without a tooltip. A tooltip appears
    // on one later, when its content cannot be stored, as invisibleCharacterKeepsNameRed shows.
    QTest::newRow("Text1") << u"Text1"_qs << QRect(96, 8, 137, 18) << QString() << QString();
    QTest::newRow("Label2") << u"Label2"_qs << QRect(8, 40, 65, 17) << u"ふりがな(&F)"_qs
                            << u"全角ひらがなで入力(64文字まで)"_qs;
    QTest::newRow("Text2") << u"Text2"_qs << QRect(96, 40, 137, 18) << QString() << QString();
    QTest::newRow("Label3") << u"Label3"_qs << QRect(8, 72, 65, 17) << u"電話番号(&D)"_qs << numberTip;
    QTest::newRow("Text3") << u"Text3"_qs << QRect(96, 72, 137, 18) << QString() << QString();
    QTest::newRow("Command1") << u"Command1"_qs << QRect(248, 8, 65, 25) << u"登録(&T)"_qs
                              << u"テキストボックスの内容を登録"_qs;
    QTest::newRow("Command2") << u"Command2"_qs << QRect(248, 40, 65, 25) << u"閉じる(&C)"_qs
                              << u"登録画面を閉じます"_qs;
    QTest::newRow("Command3") << u"Command3"_qs << QRect(248, 72, 65, 25) << u"ヘルプ(&H)"_qs
                              << u"登録画面の説明"_qs;
}

// CheckForm compares the control of the current row. The title and the size of 318 by 105 are
// passed in because they are the same for every row.
void TestTouroku::form() {
    Fixture f;
    touroku dlg(f.ctx, nullptr);
    CheckForm(dlg, u"リストに登録"_qs, QSize(318, 105));
}

// An empty name and an empty reading are already marked red in a new dialog, while the number
// field carries no colour of its own. Registration is therefore disabled before anything is typed.
void TestTouroku::startState() {
    Fixture f;
    touroku dlg(f.ctx, nullptr);
    auto* text1 = child<QLineEdit>(&dlg, "Text1");
    auto* text2 = child<QLineEdit>(&dlg, "Text2");
    auto* text3 = child<QLineEdit>(&dlg, "Text3");
    for (auto* field : {text1, text2, text3}) {
        QVERIFY(field->text().isEmpty());
    }
    QCOMPARE(textColour(text1), red);
    QCOMPARE(textColour(text2), red);
    QVERIFY(!textColourSet(text3)); // the system colour: not yet checked
    QVERIFY(!child(&dlg, "Command1")->isEnabled());
    QVERIFY(child(&dlg, "Command2")->isEnabled());
    QVERIFY(child(&dlg, "Command3")->isEnabled());
}

void TestTouroku::tabOrderAndAccessKeys() {
    Fixture f;
    auto dlg = open(f);
    QVERIFY(dlg);

    // The labels belong to the expected chain although they are not where typing starts. They sit
    // just before their fields, in the order of the access keys N, F and D.
    const QStringList expected{u"Label1"_qs, u"Text1"_qs,    u"Label2"_qs,   u"Text2"_qs,   u"Label3"_qs,
                               u"Text3"_qs,  u"Command1"_qs, u"Command2"_qs, u"Command3"_qs};
    QCOMPARE(focusChain(child(dlg.get(), "Label1"), expected), expected);

    // The buddy is what makes a label's access key move the focus to the field beside it.
    QCOMPARE(child<QLabel>(dlg.get(), "Label1")->buddy(), child(dlg.get(), "Text1"));
    QCOMPARE(child<QLabel>(dlg.get(), "Label2")->buddy(), child(dlg.get(), "Text2"));
    QCOMPARE(child<QLabel>(dlg.get(), "Label3")->buddy(), child(dlg.get(), "Text3"));

    QCOMPARE(focusName(), u"Text1"_qs);
    // The keys are pressed in the order D, F, N, so each one has to move the focus to a different
    // field. Starting with N would prove nothing, since Text1 already has the focus.
    QTest::keyClick(dlg.get(), Qt::Key_D, Qt::AltModifier);
    QCOMPARE(focusName(), u"Text3"_qs);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
    QCOMPARE(focusName(), u"Text2"_qs);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
    QCOMPARE(focusName(), u"Text1"_qs);
}

void TestTouroku::pointers() {
    Fixture f;
    touroku dlg(f.ctx, nullptr);
    for (const char* name : {"Command1", "Command2", "Command3"}) {
        // The attribute shows that the control was given a cursor of its own. Without this check a
        // cursor inherited from the dialog would pass as well.
        QVERIFY2(child(&dlg, name)->testAttribute(Qt::WA_SetCursor), name);
        QVERIFY2(sameCursor(child(&dlg, name)->cursor(), PointerCursor(Pointer::Click)), name);
    }
    for (const char* name : {"Label1", "Label2", "Label3"}) {
        QVERIFY2(child(&dlg, name)->testAttribute(Qt::WA_SetCursor), name);
        QVERIFY2(sameCursor(child(&dlg, name)->cursor(), PointerCursor(Pointer::Hint)), name);
    }
    for (const char* name : {"Text1", "Text2", "Text3"}) {
        // Comparing the shape is enough here, because the text fields keep a standard cursor and
        // not one of the program's own pictures.
        QCOMPARE(child(&dlg, name)->cursor().shape(), Qt::IBeamCursor);
    }
}

// Typing beyond a field's limit is refused by the field itself.
void TestTouroku::fieldLimits() {
    Fixture f;
    auto dlg = open(f);
    QVERIFY(dlg);
    // The fields are filled in turn by Enter, so this test also depends on Enter moving from name
    // to reading to number, whatever the length of the text.
    type(QString(70, u'山'));
    QCOMPARE(child<QLineEdit>(dlg.get(), "Text1")->text(), QString(64, u'山'));
    pressEnter();
    type(QString(70, u'あ'));
    QCOMPARE(child<QLineEdit>(dlg.get(), "Text2")->text(), QString(64, u'あ'));
    pressEnter();
    // Digits are ASCII and arrive as 40 separate key presses. The field takes the first 32 and
    // ignores the remaining 8.
    type(QString(40, u'1'));
    QCOMPARE(child<QLineEdit>(dlg.get(), "Text3")->text(), QString(32, u'1'));
}

void TestTouroku::savedPlace() {
    Fixture f;
    // Places are stored in twips, 15 to the pixel: 1500 / 15 = 100 from the left and 3000 / 15 =
    // 200 from the top. They must be set before the dialog is opened to have an effect on where it
    // appears.
    f.places.Left(WindowSlot::Touroku).number = 1500.0f;
    f.places.Top(WindowSlot::Touroku).number = 3000.0f;
    auto dlg = open(f);
    QVERIFY(dlg);
    QCOMPARE(dlg->pos(), QPoint(100, 200));
}

void TestTouroku::threeRegistrationsInReadingOrder() {
    Fixture f;
    MessageBox::Recorder rec;
    auto dlg = open(f);
    QVERIFY(dlg);
    // Typed in the order さとう, あべ, かとう, which is not the order of the readings. A book that simply
    // appended would fail the comparisons at the end.
    const QStringList typed[] = {{u"佐藤"_qs, u"さとう"_qs, u"03-1111-1111"_qs},
                                 {u"阿部"_qs, u"あべ"_qs, u"045-222-2222"_qs},
                                 {u"加藤"_qs, u"かとう"_qs, u"06-3333"_qs}};
    for (const QStringList& e : typed) {
        // Clicking into each field keeps this test independent of where the focus goes after a
        // registration.
        QTest::mouseClick(child(dlg.get(), "Text1"), Qt::LeftButton);
        type(e[0]);
        QTest::mouseClick(child(dlg.get(), "Text2"), Qt::LeftButton);
        type(e[1]);
        QTest::mouseClick(child(dlg.get(), "Text3"), Qt::LeftButton);
        type(e[2]);
        QTest::mouseClick(child(dlg.get(), "Command1"), Qt::LeftButton);
    }
    QCOMPARE(rec.calls.size(), size_t(3));
    // Each registration marks the data as changed at once, but the main window's list is not
    // refilled until the dialog closes. The two counters are checked on both sides of the closing
    // click to show this.
    QCOMPARE(f.main.dirty, 3);
    QCOMPARE(f.main.refills, 0);
    QTest::mouseClick(child(dlg.get(), "Command2"), Qt::LeftButton);
    QVERIFY(!dlg->isVisible());
    QCOMPARE(f.main.refills, 1);

    QCOMPARE(f.book.Count(), int16_t(3));
    // Entries are numbered from 1, and entry joins name, reading and number with slashes. The
    // order follows the reading: あべ, かとう, さとう.
    QCOMPARE(entry(f.book, 1), u"阿部/あべ/045-222-2222"_qs);
    QCOMPARE(entry(f.book, 2), u"加藤/かとう/06-3333"_qs);
    QCOMPARE(entry(f.book, 3), u"佐藤/さとう/03-1111-1111"_qs);
}

void TestTouroku::confirmationAndClearedFields() {
    Fixture f;
    MessageBox::Recorder rec;
    auto dlg = open(f);
    QVERIFY(dlg);
    // The fields are set by code, without key presses or focus changes, so enabling the button
    // must depend on the text itself changing.
    child<QLineEdit>(dlg.get(), "Text1")->setText(u"山田 太郎"_qs);
    child<QLineEdit>(dlg.get(), "Text2")->setText(u"やまだたろう"_qs);
    child<QLineEdit>(dlg.get(), "Text3")->setText(u"03-1234-5678"_qs);
    QVERIFY(child(dlg.get(), "Command1")->isEnabled());
    QTest::mouseClick(child(dlg.get(), "Command1"), Qt::LeftButton);

    QCOMPARE(rec.calls.size(), size_t(1));
    QCOMPARE(rec.calls[0].title, u"登録の確認"_qs);
    // The whole message is compared, including the full-width spaces after the colons, the CR LF
    // line breaks and the three plain spaces before the closing words.
    QCOMPARE(
        rec.calls[0].text,
        u"名前：　山田 太郎\r\nふりがな：　やまだたろう\r\n電話番号：　03-1234-5678   を登録しました"_qs);
    QCOMPARE(rec.calls[0].icon, MessageBox::Icon::Information);
    QCOMPARE(rec.calls[0].buttons, MessageBox::Buttons::Ok);
    QCOMPARE(entry(f.book, 1), u"山田 太郎/やまだたろう/03-1234-5678"_qs);
    QCOMPARE(f.main.dirty, 1);

    // After a registration Text3 is red as well, unlike in a new dialog. Clearing it counts as a
    // change, so it has now been checked and found empty.
    for (const char* name : {"Text1", "Text2", "Text3"}) {
        auto* field = child<QLineEdit>(dlg.get(), name);
        QVERIFY2(field->text().isEmpty(), name);
        QCOMPARE(textColour(field), red);
    }
    QVERIFY(!child(dlg.get(), "Command1")->isEnabled());
    // The dialog stays open with the focus back on the name, ready for the next entry.
    QVERIFY(dlg->isVisible());
    QCOMPARE(focusName(), u"Text1"_qs);
}

// Name, Enter, reading, Enter, number, Enter, Enter: registered without the mouse.
void TestTouroku::keyboardOnlyRegistration() {
    Fixture f;
    MessageBox::Recorder rec;
    auto dlg = open(f);
    QVERIFY(dlg);
    QCOMPARE(focusName(), u"Text1"_qs);
    type(u"山田"_qs);
    pressEnter();
    QCOMPARE(focusName(), u"Text2"_qs);
    type(u"やまだ"_qs);
    pressEnter();
    QCOMPARE(focusName(), u"Text3"_qs);
    type(u"03-1234-5678"_qs);
    pressEnter();
    QCOMPARE(focusName(), u"Command1"_qs);
    // The Enter in the number field has only moved the focus to the button. It takes a further
    // Enter, now on the button itself, to register.
    QCOMPARE(rec.calls.size(), size_t(0));
    pressEnter();
    QCOMPARE(rec.calls.size(), size_t(1));
    QCOMPARE(entry(f.book, 1), u"山田/やまだ/03-1234-5678"_qs);
    QCOMPARE(focusName(), u"Text1"_qs);

    // And the next one straight away.
    type(u"阿部"_qs);
    pressEnter();
    type(u"あべ"_qs);
    pressEnter();
    type(u"011"_qs);
    pressEnter();
    pressEnter();
    QCOMPARE(f.book.Count(), int16_t(2));
    // The second person becomes entry 1, because あべ sorts before やまだ, and the first one moves to
    // entry 2.
    QCOMPARE(entry(f.book, 1), u"阿部/あべ/011"_qs);
}

// A zero-width space from the input method or a paste is a character the file cannot hold: the
// name stays red and nothing can be registered, where saving would have dropped it.
void TestTouroku::invisibleCharacterKeepsNameRed() {
    Fixture f;
    MessageBox::Recorder rec;
    auto dlg = open(f);
    QVERIFY(dlg);
    auto* name = child<QLineEdit>(dlg.get(), "Text1");
    // The text is not ASCII, so type commits it as an input method would. The character is kept in
    // the field and not silently removed, which lets the user be told about it.
    type(u"山\u200B田"_qs);
    QCOMPARE(name->text(), u"山\u200B田"_qs);
    QCOMPARE(textColour(name), red);
    // The character cannot be seen in the field, so the tooltip has to name its code point.
    QVERIFY(name->toolTip().contains(u"U+200B"_qs));
    pressEnter();
    type(u"やまだ"_qs);
    pressEnter();
    type(u"03"_qs);
    pressEnter();
    QVERIFY(!child(dlg.get(), "Command1")->isEnabled());
    // The access key is tried as a second way to the button. With the button disabled it must
    // neither store an entry nor raise a message.
    QTest::keyClick(dlg.get(), Qt::Key_T, Qt::AltModifier);
    QCOMPARE(f.book.Count(), int16_t(0));
    QVERIFY(rec.calls.empty());
}

// Rows cover the three fields with plain, modified and keypad Enter. Only in the number field does
// the target depend on whether the entry is complete: the button if it is, otherwise back to the
// name.
void TestTouroku::enterRule_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("complete"); // all three fields valid, so the commit button is enabled
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");

    // Qt Test requires a value to have exactly the type of its column, so the single flags are
    // wrapped in Qt::KeyboardModifiers. The key travels as an int and is cast back in enterRule.
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    QTest::newRow("name") << u"Text1"_qs << false << none << int(Qt::Key_Return) << u"Text2"_qs;
    QTest::newRow("name, shift") << u"Text1"_qs << false << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                 << int(Qt::Key_Return) << u"Text2"_qs;
    // The entry is complete here, yet the focus is still expected on the reading: a registration
    // that is possible does not make Enter skip fields.
    QTest::newRow("name, ctrl") << u"Text1"_qs << true << Qt::KeyboardModifiers(Qt::ControlModifier)
                                << int(Qt::Key_Return) << u"Text2"_qs;
    QTest::newRow("name, alt") << u"Text1"_qs << false << Qt::KeyboardModifiers(Qt::AltModifier)
                               << int(Qt::Key_Return) << u"Text2"_qs;
    QTest::newRow("name, keypad") << u"Text1"_qs << false << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << int(Qt::Key_Enter) << u"Text2"_qs;
    QTest::newRow("reading") << u"Text2"_qs << false << none << int(Qt::Key_Return) << u"Text3"_qs;
    QTest::newRow("reading, shift") << u"Text2"_qs << true << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                    << int(Qt::Key_Return) << u"Text3"_qs;
    QTest::newRow("number, incomplete") << u"Text3"_qs << false << none << int(Qt::Key_Return) << u"Text1"_qs;
    QTest::newRow("number, incomplete, ctrl")
        << u"Text3"_qs << false << Qt::KeyboardModifiers(Qt::ControlModifier) << int(Qt::Key_Return)
        << u"Text1"_qs;
    QTest::newRow("number, incomplete, keypad")
        << u"Text3"_qs << false << Qt::KeyboardModifiers(Qt::KeypadModifier) << int(Qt::Key_Enter)
        << u"Text1"_qs;
    QTest::newRow("number, complete") << u"Text3"_qs << true << none << int(Qt::Key_Return) << u"Command1"_qs;
    QTest::newRow("number, complete, shift")
        << u"Text3"_qs << true << Qt::KeyboardModifiers(Qt::ShiftModifier) << int(Qt::Key_Return)
        << u"Command1"_qs;
}

// Enter moves on and never presses a button.
void TestTouroku::enterRule() {
    QFETCH(QString, from);
    QFETCH(bool, complete);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, key);
    QFETCH(QString, to);

    Fixture f;
    MessageBox::Recorder rec;
    auto dlg = open(f);
    QVERIFY(dlg);
    // An incomplete entry still has a valid number, so only the commit button decides.
    child<QLineEdit>(dlg.get(), "Text1")->setText(complete ? u"山田"_qs : QString());
    child<QLineEdit>(dlg.get(), "Text2")->setText(u"やまだ"_qs);
    child<QLineEdit>(dlg.get(), "Text3")->setText(u"03"_qs);
    // Confirms the starting condition of the row. Otherwise a wrong check of the fields would show
    // up as a puzzling focus failure further down.
    QCOMPARE(child(dlg.get(), "Command1")->isEnabled(), complete);

    dlg->findChild<QWidget*>(from)->setFocus(Qt::MouseFocusReason);
    QCOMPARE(focusName(), from);
    pressEnter(modifiers, Qt::Key(key));
    QCOMPARE(focusName(), to);
    // Moving onto the enabled button must not press it too: no message, no entry, and the dialog
    // still open.
    QCOMPARE(rec.calls.size(), size_t(0));
    QCOMPARE(f.book.Count(), int16_t(0));
    QVERIFY(dlg->isVisible());
}

// Capacity 2 with one entry: one registration fits, the next is refused.
void TestTouroku::fullBookRefuses() {
    Fixture f(2);
    // The entry is put into the book directly, before the dialog exists, so it does not count as a
    // change. That is why dirty is 1 at the end and not 2.
    f.book.SetWhole(2, 1);
    f.book.SetEntry(1, u"山田"_qs, u"やまだ"_qs, u"03"_qs);
    MessageBox::Recorder rec;
    auto dlg = open(f);
    QVERIFY(dlg);
    auto* command1 = child(dlg.get(), "Command1");
    // Checked before anything is registered, so that the later change of the tooltip can be put
    // down to the book filling up.
    QCOMPARE(command1->toolTip(), u"テキストボックスの内容を登録"_qs);

    type(u"鈴木"_qs);
    pressEnter();
    type(u"すずき"_qs);
    pressEnter();
    type(u"04"_qs);
    pressEnter();
    pressEnter();
    QCOMPARE(rec.calls.size(), size_t(1));
    QCOMPARE(f.book.Count(), int16_t(2));
    // The tooltip changes as soon as the last place is taken, without waiting for another attempt.
    QCOMPARE(command1->toolTip(), u"登録不可"_qs);

    type(u"田中"_qs);
    pressEnter();
    type(u"たなか"_qs);
    pressEnter();
    type(u"05"_qs);
    // Black in all three fields means that the entry itself is valid, so the full book is the one
    // reason left for the disabled button.
    for (const char* name : {"Text1", "Text2", "Text3"}) {
        QCOMPARE(textColour(child<QLineEdit>(dlg.get(), name)), black);
    }
    QVERIFY(!command1->isEnabled());
    pressEnter();
    // With the button disabled, Enter in the number field returns to the name, just as it does for
    // an incomplete entry.
    QCOMPARE(focusName(), u"Text1"_qs);
    QTest::mouseClick(command1, Qt::LeftButton);
    QCOMPARE(rec.calls.size(), size_t(1));

    // Should the handler run all the same, it stores nothing and says why.
    QVERIFY(QMetaObject::invokeMethod(command1, "clicked"));
    QCOMPARE(rec.calls.size(), size_t(2));
    QCOMPARE(rec.calls[1].title, u"登録不可"_qs);
    QCOMPARE(rec.calls[1].icon, MessageBox::Icon::Information);
    QCOMPARE(f.book.Count(), int16_t(2));
    // The new entry stands first because すずき sorts before やまだ.
    QCOMPARE(entry(f.book, 1), u"鈴木/すずき/04"_qs);
    QCOMPARE(entry(f.book, 2), u"山田/やまだ/03"_qs);
    // One change from the successful registration. The refused one adds none and leaves the typed
    // text in the field.
    QCOMPARE(f.main.dirty, 1);
    QCOMPARE(child<QLineEdit>(dlg.get(), "Text1")->text(), u"田中"_qs);
}

void TestTouroku::bookFullFromTheStart() {
    Fixture f(1);
    f.book.SetWhole(1, 1);
    f.book.SetEntry(1, u"山田"_qs, u"やまだ"_qs, u"03"_qs);
    auto dlg = open(f);
    QVERIFY(dlg);
    // The three values are valid, so the button could only stay disabled because of the book,
    // which had no room before the dialog was built.
    child<QLineEdit>(dlg.get(), "Text1")->setText(u"田中"_qs);
    child<QLineEdit>(dlg.get(), "Text2")->setText(u"たなか"_qs);
    child<QLineEdit>(dlg.get(), "Text3")->setText(u"05"_qs);
    QVERIFY(!child(dlg.get(), "Command1")->isEnabled());
    QCOMPARE(child(dlg.get(), "Command1")->toolTip(), u"登録不可"_qs);
}

// The strings select the branch in closing. The row without a branch of its own is the close box,
// which falls to the final else.
void TestTouroku::closing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << u"Command2"_qs;
    QTest::newRow("access key") << u"Alt+C"_qs; // clicks after a short delay
    QTest::newRow("Esc") << u"Esc"_qs;
    QTest::newRow("close box") << u"close box"_qs;
}

// However it closes, and without any registration: refill, remember, clear, once each.
void TestTouroku::closing() {
    QFETCH(QString, how);
    Fixture f;
    auto dlg = open(f);
    QVERIFY(dlg);
    // Read while the dialog is still shown, as the values to compare with the saved place
    // afterwards.
    const QPoint at = dlg->pos();
    if (how == u"Command2") {
        QTest::mouseClick(child(dlg.get(), "Command2"), Qt::LeftButton);
    } else if (how == u"Alt+C") {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
    } else if (how == u"Esc") {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
        dlg->close();
    }
    // Waits for the dialog to disappear, because the access key takes effect after a delay. The
    // other ways pass at the first look.
    QTRY_VERIFY(!dlg->isVisible());
    QCOMPARE(f.main.refills, 1);
    QCOMPARE(f.main.clears, 1);
    QCOMPARE(f.main.dirty, 0);
    // Pixels are turned back into twips with the same factor of 15 that savedPlace uses in the
    // other direction.
    QCOMPARE(f.places.Top(WindowSlot::Touroku).number, std::optional<float>(float(at.y() * 15)));
    QCOMPARE(f.places.Left(WindowSlot::Touroku).number, std::optional<float>(float(at.x() * 15)));
    // Writing to a wrong slot would move another window the next time it opens, so the slots of
    // three other windows must still be empty.
    for (const WindowSlot other : {WindowSlot::Main, WindowSlot::Henkou, WindowSlot::Del}) {
        QVERIFY(!f.places.Top(other).number && !f.places.Left(other).number);
    }
    // Destroying a dialog that is already closed must not run the closing steps a second time, so
    // both counters have to stay at 1.
    dlg.reset();
    QCOMPARE(f.main.refills, 1);
    QCOMPARE(f.main.clears, 1);
}

void TestTouroku::help() {
    Fixture f;
    auto dlg = open(f);
    QVERIFY(dlg);
    // The help file is emptied first, so that the name found after the click must have been set by
    // the button.
    f.help.SetHelpFile(QString());
    QTest::mouseClick(child(dlg.get(), "Command3"), Qt::LeftButton);
    QCOMPARE(f.help.HelpFile(), AppFolder() + u"PELNOVA210HELP.hlp"_qs);
    QVERIFY(dlg->isVisible());

    // A second viewer, given the same file and topic 11, supplies the expected page. The check
    // that this page is not empty matters, because two blank viewers would compare equal.
    HelpViewer reference;
    reference.SetHelpFile(f.help.HelpFile());
    reference.ShowHelpTopic(nullptr, 11);
    QVERIFY(!shownPage(reference).isEmpty());
    QCOMPARE(shownPage(f.help), shownPage(reference));
}

// Supplies the main function with the QApplication that widgets need. The moc output is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestTouroku)
#include "test_touroku.moc"
