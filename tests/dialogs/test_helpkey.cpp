/*
 * Sends F1 to each dialog and compares the help page that opens with the page of the expected
 * topic number. Each table row pairs a factory function with a topic, so one test body serves all
 * five dialogs.
 */
#include "dialogs/Del.h"
#include "dialogs/Ver.h"
#include "dialogs/henkou.h"
#include "dialogs/maxhenkou.h"
#include "dialogs/touroku.h"
#include "storage/AppFolder.h"
#include "tests/support/DialogFixture.h"

#include <QTest>

// F1 in a dialog opens the help of that dialog, as its help button does.
class TestHelpKey : public QObject {
    Q_OBJECT
private slots:
    void f1OpensTheDialogsHelp_data();
    void f1OpensTheDialogsHelp();
};

namespace {
// Gives every dialog class the same function signature, so that a plain function pointer can stand
// in the table.
template <class Dialog> std::unique_ptr<QDialog> make(const DialogContext& ctx) {
    return std::make_unique<Dialog>(ctx, nullptr);
}
} // namespace

void TestHelpKey::f1OpensTheDialogsHelp_data() {
    using Make = std::unique_ptr<QDialog> (*)(const DialogContext&);
    QTest::addColumn<Make>("open");
    QTest::addColumn<int>("topic"); // 0: the dialog has no help
    QTest::newRow("touroku") << Make(&make<touroku>) << 11;
    QTest::newRow("Del") << Make(&make<Del>) << 12;
    QTest::newRow("henkou") << Make(&make<henkou>) << 13;
    QTest::newRow("maxhenkou") << Make(&make<maxhenkou>) << 14;
    QTest::newRow("Ver") << Make(&make<Ver>) << 0;
}

void TestHelpKey::f1OpensTheDialogsHelp() {
    using Make = std::unique_ptr<QDialog> (*)(const DialogContext&);
    QFETCH(Make, open);
    QFETCH(int, topic);
    DialogWorld world(100, {{u"山田"_qs, u"やまだ"_qs, u"03-1234"_qs}});
    const std::unique_ptr<QDialog> dlg = open(world.ctx);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    // The key goes to the focused widget, as a real one would, so the test also shows that the
    // widget leaves F1 to its dialog.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dlg.get(), Qt::Key_F1);
    if (topic == 0) {
        QVERIFY(!world.help.Window());
        return;
    }
    // A second viewer opens the topic directly, so no page text has to be written down here.
    HelpViewer reference;
    reference.SetHelpFile(AppFolder() + u"PELNOVA210HELP.hlp"_qs);
    reference.ShowHelpTopic(nullptr, topic);
    // Two empty pages would compare equal, so the reference must first prove to have content.
    QVERIFY(!shownPage(reference).isEmpty());
    QCOMPARE(shownPage(world.help), shownPage(reference));
    QVERIFY(dlg->isVisible());
}

QTEST_MAIN(TestHelpKey)
#include "test_helpkey.moc"
