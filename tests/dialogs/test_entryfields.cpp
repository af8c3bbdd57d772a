#include "dialogs/EntryFields.h"
#include "dialogs/henkou.h"
#include "dialogs/touroku.h"
#include "tests/support/DialogFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <memory>

namespace {

enum class Field { Name, Reading, Number };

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
    QTest::addColumn<Field>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    QTest::newRow("name") << Field::Name << u"山田太郎"_qs << true;
    QTest::newRow("name of one space") << Field::Name << u" "_qs << true;
    QTest::newRow("empty name") << Field::Name << QString() << false;
    // Saving would turn these into other characters.
    QTest::newRow("name with accent") << Field::Name << u"café"_qs << false;
    QTest::newRow("name with emoji") << Field::Name << u"山田\U0001F600"_qs << false;
    QTest::newRow("name with wave dash of cp932") << Field::Name << u"a\uFF5Eb"_qs << true;

    QTest::newRow("hiragana") << Field::Reading << u"やまだ"_qs << true;
    QTest::newRow("long vowel mark") << Field::Reading << u"らーめん"_qs << true;
    QTest::newRow("long vowel mark first") << Field::Reading << u"ーあ"_qs << true;
    QTest::newRow("small a, lower bound") << Field::Reading << u"\u3041"_qs << true;
    QTest::newRow("n, upper bound") << Field::Reading << u"\u3093"_qs << true;
    QTest::newRow("small and voiced forms") << Field::Reading << u"ぎゃっぴょ"_qs << true;
    QTest::newRow("below small a") << Field::Reading << u"\u3040"_qs << false;
    QTest::newRow("voiced u after n") << Field::Reading << u"\u3094"_qs << false;
    QTest::newRow("iteration mark") << Field::Reading << u"ささゝ"_qs << false;
    QTest::newRow("katakana") << Field::Reading << u"ヤマダ"_qs << false;
    QTest::newRow("katakana in the middle") << Field::Reading << u"やマだ"_qs << false;
    QTest::newRow("latin") << Field::Reading << u"yamada"_qs << false;
    QTest::newRow("trailing space") << Field::Reading << u"やまだ "_qs << false;
    QTest::newRow("ideographic space") << Field::Reading << u"やま\u3000だ"_qs << false;
    QTest::newRow("empty reading") << Field::Reading << QString() << false;

    QTest::newRow("number") << Field::Number << u"03-1234-5678"_qs << true;
    QTest::newRow("digits only") << Field::Number << u"0123456789"_qs << true;
    QTest::newRow("hyphen only") << Field::Number << u"-"_qs << true;
    QTest::newRow("spaces") << Field::Number << u"03 1234 5678"_qs << false;
    QTest::newRow("parentheses") << Field::Number << u"03(1234)5678"_qs << false;
    QTest::newRow("full-width digits") << Field::Number << u"０３−１２３４"_qs << false;
    QTest::newRow("full-width hyphen") << Field::Number << u"03ー1234"_qs << false;
    QTest::newRow("plus") << Field::Number << u"+81-3"_qs << false;
    QTest::newRow("empty number") << Field::Number << QString() << false;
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
