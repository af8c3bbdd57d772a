/*
 * Checks how the entry fields of the register and change dialogs accept, correct and colour text,
 * and what reaches the book from them. The first tests call the validators on bare line edits. The
 * later ones open a whole dialog through openDialog, send it focus, paste, drop or input method
 * events, and read back colour, text, tooltip or a saved book. Tests that run once per dialog take
 * its name from a data table. Two tests replace the application palette, which all widgets share,
 * and put the saved one back at their end.
 */
#include "book/EntryRules.h"
#include "dialogs/EntryFields.h"
#include "dialogs/henkou.h"
#include "dialogs/touroku.h"
#include "storage/BookFile.h"
#include "tests/support/DialogFixture.h"
#include "tests/support/EntryCases.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// The single entry matters twice: it gives the change dialog a row 0 to pick, and it is the second
// entry expected after the register dialog has added one.
struct Context : DialogWorld {
    Context() : DialogWorld(10, {{u"山田"_qs, u"やまだ"_qs, u"03-1234-5678"_qs}}) {}
};

// Any name but touroku opens henkou, so a misspelt name in a table would run the change dialog.
// The result can be null, which is why callers check it with QVERIFY before they use it.
std::unique_ptr<QDialog> openDialog(const QString& which, const DialogContext& ctx) {
    std::unique_ptr<QDialog> dlg;
    if (which == u"touroku") {
        dlg = OpenActive<touroku>(ctx);
    } else {
        dlg = OpenActive<henkou>(ctx);
    }
    if (dlg && which == u"henkou") {
        // Its fields take input once an entry has been picked.
        dlg->findChild<QListWidget*>("List1")->setCurrentRow(0);
    }
    return dlg;
}

} // namespace

class TestEntryFields : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test
    // itself: it runs first and fills the table, and the test of the same name then runs once per
    // row.
    void validation_data();
    void validation();
    void validationFollowsEveryChange();
    void uncheckedFieldIsNotValid();
    void formLengthsFollowTheRules_data();
    void formLengthsFollowTheRules();
    void inputModes_data();
    void inputModes();
    void focusRestoresInputMode();
    void pastedLineBreak_data();
    void pastedLineBreak();
    void typedJisForms_data();
    void typedJisForms();
    void unheldCharInTooltip();
    void lightFieldsUnderDarkPalette_data();
    void lightFieldsUnderDarkPalette();
};

// The shared cases have to supply the columns field, text and valid, since validation() fetches
// them by these names and types.
void TestEntryFields::validation_data() {
    AddEntryCases();
}

void TestEntryFields::validation() {
    QFETCH(Field, field);
    QFETCH(QString, text);
    QFETCH(bool, valid);

    // No dialog is involved, so nothing reacts to setText; the colour comes from the validator
    // called below and from nothing else.
    QLineEdit edit;
    edit.setText(text);
    switch (field) {
    case Field::Name:
        ValidateName(edit);
        break;
    case Field::Reading:
        ValidateReading(edit);
        break;
    case Field::Number:
        ValidateNumber(edit);
        break;
    }
    // Both groups are compared because a field is drawn with the Inactive colours while its window
    // is not the active one, and the verdict has to stay visible there.
    QCOMPARE(edit.palette().color(QPalette::Active, QPalette::Text), valid ? black : red);
    QCOMPARE(edit.palette().color(QPalette::Inactive, QPalette::Text), valid ? black : red);
    QCOMPARE(IsBlack(edit), valid);
}

// A field goes from red to black and back as its text changes, and clearing it turns it red.
void TestEntryFields::validationFollowsEveryChange() {
    // One line edit serves all four steps, so a colour left over from the step before would show.
    // The valid text comes back after the invalid one to cover the way from red to black.
    QLineEdit edit;
    for (const auto& [text, valid] :
         {std::pair{u"やま"_qs, true}, {u"やまA"_qs, false}, {u"やま"_qs, true}, {QString(), false}}) {
        edit.setText(text);
        ValidateReading(edit);
        QCOMPARE(IsBlack(edit), valid);
    }
}

// Where the desktop's own text colour is black, a field that has never been checked must still
// not count as valid.
void TestEntryFields::uncheckedFieldIsNotValid() {
    // The palette belongs to the whole application, so it is kept here and restored at the end for
    // the tests that follow.
    const QPalette saved = QApplication::palette();
    QPalette blackText = saved;
    blackText.setColor(QPalette::Text, black);
    QApplication::setPalette(blackText);

    // Created after the palette was replaced, so all three start with black text that no validator
    // has set.
    QLineEdit name, reading, number;
    name.setText(u"山田"_qs);
    reading.setText(u"やまだ"_qs);
    number.setText(u"03"_qs);
    // Establishes the case: the number already looks black without a check. The colour alone
    // therefore can't tell IsBlack that a field is valid.
    QCOMPARE(number.palette().color(QPalette::Text), black);
    ValidateName(name);
    ValidateReading(reading);
    QVERIFY(IsBlack(name) && IsBlack(reading));
    QVERIFY(!IsBlack(number));
    QVERIFY(!AllBlack(name, reading, number));
    // The text is still 03; only the check has been added, and that alone turns AllBlack from
    // false to true.
    ValidateNumber(number);
    QVERIFY(AllBlack(name, reading, number));

    QApplication::setPalette(saved);
}

void TestEntryFields::formLengthsFollowTheRules_data() {
    inputModes_data();
}

// The forms carry the fields' lengths as data; they must be the book's.
void TestEntryFields::formLengthsFollowTheRules() {
    QFETCH(QString, dialog);
    Context c;
    auto dlg = openDialog(dialog, c.ctx);
    QVERIFY(dlg);
    // A form that lost its setting would report QLineEdit's default of 32767 and fail here.
    QCOMPARE(dlg->findChild<QLineEdit*>("Text1")->maxLength(), longestName);
    QCOMPARE(dlg->findChild<QLineEdit*>("Text2")->maxLength(), longestReading);
    QCOMPARE(dlg->findChild<QLineEdit*>("Text3")->maxLength(), longestNumber);
}

// This table also serves formLengthsFollowTheRules and lightFieldsUnderDarkPalette, so a row added
// here runs in all three tests, and openDialog has to know its name.
void TestEntryFields::inputModes_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("register") << u"touroku"_qs;
    QTest::newRow("change") << u"henkou"_qs;
}

// The input method serves the name and the reading, not the number, whichever field has the focus.
// Qt lets an input method in where the focused field answers ImEnabled true to its query event.
void TestEntryFields::inputModes() {
    QFETCH(QString, dialog);
    Context c;
    auto dlg = openDialog(dialog, c.ctx);
    // Keyboard focus exists only in the active window; without this check the focus comparisons
    // below could fail for a reason that has nothing to do with the fields.
    QVERIFY(dlg && dlg->isActiveWindow());
    const auto latin = Qt::ImhDigitsOnly | Qt::ImhLatinOnly | Qt::ImhPreferLatin;
    // Asks the field by event, the way an input method does, instead of trusting the widget
    // attribute. An unanswered query holds an invalid variant, which toBool() turns into false.
    const auto takesInputMethod = [](QObject* field) {
        QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImHints);
        QCoreApplication::sendEvent(field, &query);
        return query.value(Qt::ImEnabled).toBool();
    };
    // Text1 comes twice, so the step from the number back to the name is covered as well as the
    // way to it.
    for (const char* focused : {"Text1", "Text2", "Text3", "Text1"}) {
        auto* field = dlg->findChild<QLineEdit*>(focused);
        field->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(takesInputMethod(QGuiApplication::focusObject()), field->objectName() != u"Text3");
        // All three fields are checked again at each step, because moving the focus to one must
        // not change the mode of the others.
        for (const char* name : {"Text1", "Text2"}) {
            auto* japanese = dlg->findChild<QLineEdit*>(name);
            QVERIFY2(japanese->testAttribute(Qt::WA_InputMethodEnabled), name);
            QVERIFY2(takesInputMethod(japanese), name);
            QCOMPARE(japanese->inputMethodHints(), Qt::ImhNone);
        }
        auto* number = dlg->findChild<QLineEdit*>("Text3");
        QVERIFY(!number->testAttribute(Qt::WA_InputMethodEnabled));
        QVERIFY(!takesInputMethod(number));
        QCOMPARE(number->inputMethodHints(), latin);
    }
}

// Qt turns a line edit's input method back on by itself (read-only and echo changes do); taking
// the focus sets the mode again.
void TestEntryFields::focusRestoresInputMode() {
    Context c;
    auto dlg = openDialog(u"touroku"_qs, c.ctx);
    QVERIFY(dlg && dlg->isActiveWindow());
    auto* number = dlg->findChild<QLineEdit*>("Text3");
    // The toggle can switch the input method on, and the attribute is then set outright, so the
    // field starts in the wrong mode whatever the toggle did. Only the focus event is left to
    // correct it.
    number->setReadOnly(true);
    number->setReadOnly(false);
    number->setAttribute(Qt::WA_InputMethodEnabled, true);
    number->setFocus(Qt::MouseFocusReason);
    QVERIFY(!number->testAttribute(Qt::WA_InputMethodEnabled));

    auto* name = dlg->findChild<QLineEdit*>("Text1");
    // The opposite case: the mode is switched off by hand on a field that needs it. The focus
    // really moves here, from Text3 to Text1, so a focus event is delivered.
    name->setAttribute(Qt::WA_InputMethodEnabled, false);
    name->setFocus(Qt::MouseFocusReason);
    QVERIFY(name->testAttribute(Qt::WA_InputMethodEnabled));
}

// Two dialogs, three kinds of line break and two ways in make twelve rows, named like "henkou,
// dropped CR LF".
void TestEntryFields::pastedLineBreak_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("brk");
    QTest::addColumn<bool>("drop");
    for (const char* dialog : {"touroku", "henkou"}) {
        for (const auto& [brk, kind] : {std::pair{u"\r\n"_qs, "CR LF"}, {u"\n"_qs, "LF"}, {u"\r"_qs, "CR"}}) {
            QTest::addRow("%s, pasted %s", dialog, kind) << QString::fromLatin1(dialog) << brk << false;
            QTest::addRow("%s, dropped %s", dialog, kind) << QString::fromLatin1(dialog) << brk << true;
        }
    }
}

// A name copied from a spreadsheet cell ends in a line break; the field keeps only its first
// line, and the saved book reads back with every entry in its place.
void TestEntryFields::pastedLineBreak() {
    QFETCH(QString, dialog);
    QFETCH(QString, brk);
    QFETCH(bool, drop);
    // Takes the place of the message boxes, so that the commit below does not stop at one waiting
    // for a click.
    MessageBox::Recorder boxes;
    Context c;
    auto dlg = openDialog(dialog, c.ctx);
    QVERIFY(dlg && dlg->isActiveWindow());
    auto* name = dlg->findChild<QLineEdit*>("Text1");
    name->setFocus(Qt::TabFocusReason);
    // Text already in the field, with the cursor in front of it, shows that the paste is inserted
    // and does not replace what was there.
    name->setText(u"様"_qs);
    name->setCursorPosition(0);
    // Two lines, each with its break: for LF this is 佐藤\n090-1111-2222\n. Only 佐藤 may arrive, so
    // joining the lines would be as wrong as keeping the break.
    const QString pasted = u"佐藤"_qs + brk + u"090-1111-2222"_qs + brk;
    if (drop) {
        QMimeData mime;
        mime.setText(pasted);
        // No real drag takes place; the two events are sent in the order a drag would deliver
        // them, enter first and then drop.
        QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(name, &enter);
        QDropEvent event(QPointF(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(name, &event);
        QVERIFY(event.isAccepted());
    } else {
        QApplication::clipboard()->setText(pasted);
        QTest::keySequence(name, QKeySequence::Paste);
    }
    QVERIFY(!name->text().contains(u'\r') && !name->text().contains(u'\n'));
    // A paste goes in at the cursor, so just 佐藤様 is right. A drop may land on either side of 様, so
    // both orders pass, and the one that came out is kept for the comparison with the saved book.
    QVERIFY(name->text() == u"佐藤様"_qs || (drop && name->text() == u"様佐藤"_qs));
    const QString kept = name->text();
    QCOMPARE(textColour(name), black);

    auto* reading = dlg->findChild<QLineEdit*>("Text2");
    auto* number = dlg->findChild<QLineEdit*>("Text3");
    reading->setText(u"さとう"_qs);
    number->setText(u"03-0000-0000"_qs);
    auto* commit = dlg->findChild<QPushButton*>("Command1");
    // Setting the texts is enough for the dialog to check them; the button is enabled without any
    // key or focus event on the last two fields.
    QVERIFY(commit->isEnabled());
    QTest::mouseClick(commit, Qt::LeftButton);
    QCOMPARE(c.main.dirty, 1);

    QTemporaryDir dir;
    QVERIFY(SaveBook(c.book, dir.path() + u'/'));
    // Loading into a fresh book makes the comparison depend on the files alone, not on what the
    // dialog left in memory.
    PhoneBook again;
    QCOMPARE(LoadBook(again, dir.path() + u'/').outcome, LoadOutcome::Loaded);
    // The register dialog adds an entry, and さとう comes before やまだ, so the new one is first of two.
    // The change dialog rewrites the only entry, so one remains.
    QStringList expected{kept + u"/さとう/03-0000-0000"_qs};
    if (dialog == u"touroku") {
        expected.append(u"山田/やまだ/03-1234-5678"_qs);
    }
    QCOMPARE(entries(again), expected);
}

// Each pair looks nearly alike on screen, hence the escapes. The second name row mixes three
// characters: U+2212 becomes U+FF0D, the no-break space a plain space, and U+00A2 becomes U+FFE0.
void TestEntryFields::typedJisForms_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("name, wave dash") << u"Text1"_qs << u"山田\u301C"_qs << u"山田\uFF5E"_qs;
    QTest::newRow("name, minus and no-break space")
        << u"Text1"_qs << u"\u2212\u00A0\u00A2"_qs << u"\uFF0D \uFFE0"_qs;
    QTest::newRow("reading, em dash") << u"Text2"_qs << u"や\u2014"_qs << u"や\u2015"_qs;
    QTest::newRow("number, minus sign") << u"Text3"_qs << u"03\u2212"_qs << u"03\uFF0D"_qs;
}

// Input methods outside Windows commit the JIS forms; the fields keep those of code page 932.
void TestEntryFields::typedJisForms() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    Context c;
    auto dlg = openDialog(u"touroku"_qs, c.ctx);
    QVERIFY(dlg && dlg->isActiveWindow());
    auto* edit = dlg->findChild<QLineEdit*>(field);
    edit->setFocus(Qt::TabFocusReason);
    // One commit event per character, so each conversion happens on a field that already holds
    // converted text. All the characters used fit in one QChar, so none is split.
    for (const QChar ch : typed) {
        QInputMethodEvent commit;
        commit.setCommitString(QString(ch));
        QApplication::sendEvent(edit, &commit);
    }
    QCOMPARE(edit->text(), kept);
    // Replacing the text must leave the cursor behind the character just typed; otherwise the next
    // one would go in at the wrong place.
    QCOMPARE(edit->cursorPosition(), int(kept.size()));
    if (field == u"Text1") {
        QCOMPARE(textColour(edit), black);
    }
}

// The tooltip tells which character keeps the name red, and goes back once it is gone.
void TestEntryFields::unheldCharInTooltip() {
    Context c;
    auto dlg = openDialog(u"touroku"_qs, c.ctx);
    QVERIFY(dlg && dlg->isActiveWindow());
    auto* name = dlg->findChild<QLineEdit*>("Text1");
    // Read before any input, as the text that has to come back once nothing is wrong with a
    // character.
    const QString normal = name->toolTip();
    QTest::keyClicks(name, u"caf"_qs);
    name->insert(u"\u00E9"_qs);
    QCOMPARE(textColour(name), red);
    QCOMPARE(name->toolTip(), u"「\u00E9」(U+00E9) はファイルに保存できない文字です"_qs);
    // This character takes two QChars in UTF-16. The tooltip has to name it as one, U+1F600, and
    // not by either half.
    name->setText(u"山\U0001F600"_qs);
    QCOMPARE(name->toolTip(), u"「\U0001F600」(U+1F600) はファイルに保存できない文字です"_qs);
    // Invisible, and dropped by the conversion: the code is what the user can go by.
    name->setText(u"山田"_qs);
    name->setCursorPosition(1);
    name->insert(u"\u200B"_qs);
    QCOMPARE(name->text(), u"山\u200B田"_qs);
    QCOMPARE(textColour(name), red);
    QCOMPARE(name->toolTip(), u"「\u200B」(U+200B) はファイルに保存できない文字です"_qs);
    name->setText(u"山田"_qs);
    QCOMPARE(textColour(name), black);
    QCOMPARE(name->toolTip(), normal);
    // An empty name is red too, but no character is to blame, so the usual tooltip stays.
    name->setText(QString());
    QCOMPARE(textColour(name), red);
    QCOMPARE(name->toolTip(), normal);
}

void TestEntryFields::lightFieldsUnderDarkPalette_data() {
    inputModes_data();
}

// Under a dark desktop the fields stay white, so that black and red can be read.
void TestEntryFields::lightFieldsUnderDarkPalette() {
    QFETCH(QString, dialog);
    const QPalette saved = QApplication::palette();
    QPalette dark(QColor(30, 30, 30), QColor(20, 20, 20));
    dark.setColor(QPalette::Base, QColor(10, 10, 10));
    dark.setColor(QPalette::Text, Qt::white);
    QApplication::setPalette(dark);
    {
        // The inner block destroys the dialog and its book before the saved palette is put back.
        Context c;
        auto dlg = openDialog(dialog, c.ctx);
        QVERIFY(dlg && dlg->isActiveWindow());
        for (const char* name : {"Text1", "Text2", "Text3"}) {
            auto* field = dlg->findChild<QLineEdit*>(name);
            field->setText(u"やまだ"_qs);
            for (const auto group : {QPalette::Active, QPalette::Inactive}) {
                QCOMPARE(field->palette().color(group, QPalette::Base), QColor(Qt::white));
            }
            // The palette says only what the field was told; the grabbed picture shows what is
            // painted. The sample lies near the left edge at half height, so a field 18 pixels
            // high is read at (3, 9).
            const QImage shot = field->grab().toImage();
            QCOMPARE(shot.pixelColor(3, shot.height() / 2), QColor(Qt::white));
        }
    }
    QApplication::setPalette(saved);
}

QTEST_MAIN(TestEntryFields)
#include "test_entryfields.moc"
