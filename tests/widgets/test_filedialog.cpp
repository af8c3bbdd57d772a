/*
 * Opens the real open and save dialogs, reads the file types they offer and cancels them. A
 * polling timer does the reading, because the call that opens a dialog blocks until it is closed.
 * Each data row gives a filter string and the one description expected in the type list, while the
 * name filters must still equal what FileDialog::QtFilters makes of that string.
 */
#include "widgets/FileDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// What a real dialog offers as its file types; the dialog is then cancelled.
struct Offered {
    QStringList types;
    QStringList nameFilters;
};

// The timer is started before open() and ticks inside the dialog's own event loop. The lambda may
// capture locals by reference because they outlive that loop.
Offered Cancelled(const std::function<void()>& open) {
    Offered seen;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &look, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The dialog may not be up at the first tick, so the timer keeps running and looks again
        // 20 ms later.
        if (!dialog || !dialog->isVisible()) {
            return;
        }
        look.stop();
        if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            for (int i = 0; i < combo->count(); ++i) {
                seen.types << combo->itemText(i);
            }
        }
        seen.nameFilters = dialog->nameFilters();
        dialog->reject();
    });
    look.start(20);
    open();
    return seen;
}

} // namespace

class TestFileDialog : public QObject {
    Q_OBJECT
private slots:
    void descriptionAsWritten_data();
    void descriptionAsWritten();
};

void TestFileDialog::descriptionAsWritten_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("shown");
    QTest::newRow("open, pattern in the description")
        << false << u"ＰＥＬＮＯＶＡデーターファイル(pelnova.dat)|pelnova.dat|"_qs
        << u"ＰＥＬＮＯＶＡデーターファイル(pelnova.dat)"_qs;
    QTest::newRow("save, plain description")
        << true << u"ＰＥＬＮＯＶＡVer2.10データーファイル|pelnova210.dat|"_qs
        << u"ＰＥＬＮＯＶＡVer2.10データーファイル"_qs;
}

void TestFileDialog::descriptionAsWritten() {
    QFETCH(bool, save);
    QFETCH(QString, filter);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    const Offered offered = Cancelled([&] {
        const std::optional<QString> chosen = save
                                                  ? FileDialog::Save(nullptr, u"保存"_qs, filter, u"x.dat"_qs)
                                                  : FileDialog::Open(nullptr, u"開く"_qs, filter);
        // A rejected dialog must come back as no choice at all.
        QVERIFY(!chosen);
    });
    QCOMPARE(offered.types, QStringList{shown});
    // The pattern itself still picks the files.
    QCOMPARE(offered.nameFilters, FileDialog::QtFilters(filter));
}

QTEST_MAIN(TestFileDialog)
#include "test_filedialog.moc"
