#include "desktop/Termination.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <csignal>

namespace {

// A window that notes each close request, as the main window's closing would see it.
class Window : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        event->accept();
    }
};

} // namespace

class TestTermination : public QObject {
    Q_OBJECT
private slots:
    void termClosesTheWindow();
    void openDialogIsClosedFirst();
    void messageBoxIsLeftToTheUser();
};

void TestTermination::termClosesTheWindow() {
    Window w;
    w.show();
    CloseOnTermination(w);
    QVERIFY(::raise(SIGTERM) == 0);
    QTRY_COMPARE(w.closes, 1);
    QVERIFY(!w.isVisible());
}

// The dialog goes as by its close box; then the window closes.
void TestTermination::openDialogIsClosedFirst() {
    Window w;
    w.show();
    CloseOnTermination(w);
    QDialog dialog(&w);
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QTRY_COMPARE(w.closes, 1);
}

// A question waiting for an answer may be the closing question itself: the window closes only
// after the user has answered.
void TestTermination::messageBoxIsLeftToTheUser() {
    Window w;
    w.show();
    CloseOnTermination(w);
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                    QMessageBox::Yes | QMessageBox::No, &w);
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QTimer::singleShot(500, &box, [&] {
        QCOMPARE(w.closes, 0);
        QVERIFY(box.isVisible());
        box.button(QMessageBox::Yes)->click();
    });
    QCOMPARE(box.exec(), int(QMessageBox::Yes));
    QTRY_COMPARE(w.closes, 1);
}

QTEST_MAIN(TestTermination)
#include "test_termination.moc"
