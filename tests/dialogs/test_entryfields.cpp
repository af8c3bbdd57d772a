#include "dialogs/EntryFields.h"
#include "dialogs/henkou.h"
#include "dialogs/touroku.h"
#include "tests/support/DialogFixture.h"
#include "tests/support/EntryCases.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <memory>

namespace {

struct Context : DialogWorld {
    Context() : DialogWorld(10, {{u"山田"_qs, u"やまだ"_qs, u"03-1234-5678"_qs}}) {}
};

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
    void validation_data();
    void validation();
    void validationFollowsEveryChange();
    void uncheckedFieldIsNotValid();
    void inputModes_data();
    void inputModes();
    void focusRestoresInputMode();
};

void TestEntryFields::validation_data() {
    AddEntryCases();
}

void TestEntryFields::validation() {
    QFETCH(Field, field);
    QFETCH(QString, text);
    QFETCH(bool, valid);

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
    QCOMPARE(edit.palette().color(QPalette::Active, QPalette::Text), valid ? black : red);
    QCOMPARE(edit.palette().color(QPalette::Inactive, QPalette::Text), valid ? black : red);
    QCOMPARE(IsBlack(edit), valid);
}

// A field goes from red to black and back as its text changes, and clearing it turns it red.
void TestEntryFields::validationFollowsEveryChange() {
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
    const QPalette saved = QApplication::palette();
    QPalette blackText = saved;
    blackText.setColor(QPalette::Text, black);
    QApplication::setPalette(blackText);

    QLineEdit name, reading, number;
    name.setText(u"山田"_qs);
    reading.setText(u"やまだ"_qs);
    number.setText(u"03"_qs);
    QCOMPARE(number.palette().color(QPalette::Text), black);
    ValidateName(name);
    ValidateReading(reading);
    QVERIFY(IsBlack(name) && IsBlack(reading));
    QVERIFY(!IsBlack(number));
    QVERIFY(!AllBlack(name, reading, number));
    ValidateNumber(number);
    QVERIFY(AllBlack(name, reading, number));

    QApplication::setPalette(saved);
}

void TestEntryFields::inputModes_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("register") << u"touroku"_qs;
    QTest::newRow("change") << u"henkou"_qs;
}

// The input method serves the name and the reading, not the number, whichever field has the focus.
void TestEntryFields::inputModes() {
    QFETCH(QString, dialog);
    Context c;
    auto dlg = openDialog(dialog, c.ctx);
    QVERIFY(dlg && dlg->isActiveWindow());
    const auto latin = Qt::ImhDigitsOnly | Qt::ImhLatinOnly | Qt::ImhPreferLatin;
    for (const char* focused : {"Text1", "Text2", "Text3", "Text1"}) {
        auto* field = dlg->findChild<QLineEdit*>(focused);
        field->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), field);
        for (const char* name : {"Text1", "Text2"}) {
            auto* japanese = dlg->findChild<QLineEdit*>(name);
            QVERIFY2(japanese->testAttribute(Qt::WA_InputMethodEnabled), name);
            QCOMPARE(japanese->inputMethodHints(), Qt::ImhNone);
        }
        auto* number = dlg->findChild<QLineEdit*>("Text3");
        QVERIFY(!number->testAttribute(Qt::WA_InputMethodEnabled));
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
    number->setReadOnly(true);
    number->setReadOnly(false);
    number->setAttribute(Qt::WA_InputMethodEnabled, true);
    number->setFocus(Qt::MouseFocusReason);
    QVERIFY(!number->testAttribute(Qt::WA_InputMethodEnabled));

    auto* name = dlg->findChild<QLineEdit*>("Text1");
    name->setAttribute(Qt::WA_InputMethodEnabled, false);
    name->setFocus(Qt::MouseFocusReason);
    QVERIFY(name->testAttribute(Qt::WA_InputMethodEnabled));
}

QTEST_MAIN(TestEntryFields)
#include "test_entryfields.moc"
