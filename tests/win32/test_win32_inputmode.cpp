// The Japanese input method follows the focus through the register dialog's fields on Windows:
// open (hiragana) in the name and reading fields, closed in the number field. Read back from the
// window's input context after each focus change, under Wine on a display of its own.
#include "dialogs/touroku.h"
#include "tests/support/DialogFixture.h"

#include <QLineEdit>
#include <QTest>

#include <windows.h>

#include <imm.h>

namespace {

// Whether the input method of the window is open; a window without an input context (Qt takes
// it away from fields that accept no input method) has it closed.
bool inputMethodOpen(QWidget* window) {
    const auto hwnd = reinterpret_cast<HWND>(window->winId());
    HIMC context = ImmGetContext(hwnd);
    if (!context) {
        return false;
    }
    const bool open = ImmGetOpenStatus(context);
    ImmReleaseContext(hwnd, context);
    return open;
}

} // namespace

class TestWin32InputMode : public QObject {
    Q_OBJECT
private slots:
    void followsTheFocus();
};

void TestWin32InputMode::followsTheFocus() {
    OwnedDialog<touroku> f(10, {});
    f.owner.show();
    QVERIFY(f.open());
    auto* name = child<QLineEdit>(f.dlg.get(), "Text1");
    auto* reading = child<QLineEdit>(f.dlg.get(), "Text2");
    auto* number = child<QLineEdit>(f.dlg.get(), "Text3");
    QVERIFY(name && reading && number);

    // Round the fields twice, so that each state is reached from the other one.
    const struct {
        QLineEdit* field;
        bool open;
    } steps[] = {{name, true},    {number, false}, {reading, true},
                 {number, false}, {name, true},    {reading, true}};
    for (const auto& step : steps) {
        step.field->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(step.field->hasFocus());
        QTRY_COMPARE(inputMethodOpen(f.dlg.get()), step.open);
    }
}

QTEST_MAIN(TestWin32InputMode)
#include "test_win32_inputmode.moc"
