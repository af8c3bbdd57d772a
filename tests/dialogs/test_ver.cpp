/*
 * Drives the Ver box from outside, finding its children by object name and reading what they show.
 * Each test function builds its own box on ctx_ and mainWindow_; what a closing box leaves behind
 * is read back from places_, the remembered position, and main_, the counted calls. init() puts
 * both back to their starting state before each test or data row, so results don't carry over.
 * Timer behaviour is mostly stepped by hand through fire(), which needs no waiting;
 * counterInRealTime() lets the event loop run the real timers instead.
 */
#include "dialogs/Ver.h"
#include "tests/support/DialogFixture.h"
#include "widgets/Pictures.h"
#include "widgets/Pointers.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

namespace {

// Caption after each of the sixteen ticks, in steps of 0.14 with two decimals kept.
const QStringList captions = {"0.00", "0.14", "0.28", "0.42", "0.56", "0.70", "0.84", "0.98",
                              "1.12", "1.26", "1.40", "1.54", "1.68", "1.82", "1.96", "2.10"};
// Timer1's Tag after the same ticks: the value the next tick will show, without trailing zeros.
// Tick 5 shows 0.56 and stores 0.7, which tick 6 shows as 0.70. The last one, 2.24, is stored but
// not shown.
const QStringList tags = {"0.14", "0.28", "0.42", "0.56", "0.7",  "0.84", "0.98", "1.12",
                          "1.26", "1.4",  "1.54", "1.68", "1.82", "1.96", "2.1",  "2.24"};
const QString blinkTip = QStringLiteral("ＶＥＮＴＩＱはいつもあなたのそばにいます");

// The drawn box: the box itself, or in a box widened for its title, the contents in its middle.
QWidget* drawnContents(QWidget& box) {
    auto* contents = box.findChild<QWidget*>(QStringLiteral("contents"), Qt::FindDirectChildrenOnly);
    return contents ? contents : &box;
}

// QImage equality also compares the pixel format, so both sides are brought to one format and only
// size and pixels decide. A null pixmap gives a null image, and two null images are equal.
QImage imageOf(const QPixmap& p) {
    return p.toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestVer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void window();
    void controls_data();
    void controls();
    void texts();
    void counter();
    void counterInRealTime();
    void blinking();
    void closing_data();
    void closing();
    void placedFromItsSlot();
    void reopeningStartsAgain();
    void openedLikeTheMainWindowDoes();

private:
    // Ends the whole run when no child has this name and type. QVERIFY can't be used here, since
    // it returns without a value; callers may therefore use the result without a null check.
    template <typename T> T* child(QWidget& w, const char* name) {
        T* found = w.findChild<T*>(name);
        if (!found) {
            qFatal("no %s", name);
        }
        return found;
    }
    QTimer* timer(Ver& v, const char* name) { return child<QTimer>(v, name); }
    // One tick of the timer, as if its interval had passed.
    void fire(Ver& v, const char* name) { QVERIFY(QMetaObject::invokeMethod(timer(v, name), "timeout")); }

    PhoneBook book_;
    WindowPlaces places_;
    CountingMain main_;
    HelpViewer help_;
    // Must stay below the four objects it is built from, as members are initialised in the order
    // they are declared.
    DialogContext ctx_{book_, places_, main_, help_};
    // Passed to each Ver. The boxes are locals of the test functions, so they are gone before
    // cleanup() destroys this window.
    std::unique_ptr<QWidget> mainWindow_;
};

void TestVer::init() {
    // Assigned in place, so that ctx_ goes on working with the same objects. The fresh
    // CountingMain also drops the onClear set by closing(), which refers to a local variable of
    // that test.
    places_ = WindowPlaces();
    main_ = CountingMain();
    mainWindow_ = std::make_unique<QWidget>();
    mainWindow_->setGeometry(100, 80, 323, 233);
}

void TestVer::cleanup() {
    mainWindow_.reset();
}

void TestVer::window() {
    Ver v(ctx_, mainWindow_.get());
    QCOMPARE(v.windowTitle(), "PELNOVAのバージョン情報");
    // As wide as the title bar needs for the whole title beside its icon and three buttons, the
    // drawn contents in the middle.
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    const int bar = std::max(v.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &v),
                             QFontMetrics(titleFont).height());
    QVERIFY(v.width() >= 181);
    // The icon and the three buttons are each counted as a square as wide as the bar is high: with
    // a bar of 24 pixels, 96 go to them and the title must fit in the rest.
    QVERIFY(v.width() - 4 * bar >= QFontMetrics(titleFont).horizontalAdvance(v.windowTitle()));
    QCOMPARE(v.height(), 116);
    // Equal minimum and maximum sizes keep the user from resizing the box.
    QCOMPARE(v.minimumSize(), v.size());
    QCOMPARE(v.maximumSize(), v.size());
    QWidget* contents = drawnContents(v);
    QCOMPARE(contents->size(), QSize(181, 116));
    // One pixel of play for an odd remainder: a box 300 wide leaves 119 beside the 181, split as
    // 59 and 60.
    QVERIFY(std::abs(contents->geometry().center().x() - v.rect().center().x()) <= 1);
    const Qt::WindowFlags flags = v.windowFlags();
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::MSWindowsFixedSizeDialogHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(imageOf(v.windowIcon().pixmap(QSize(32, 32), 1.0)),
             imageOf(Picture("blink1", QSize(32, 32), 1.0)));
}

void TestVer::controls_data() {
    QTest::addColumn<QString>("name");
    // Positions and sizes at 15 twips to the pixel. All values are multiples of 15, so the integer
    // division in controls() loses nothing: Label1 is expected at 56,8 with a size of 65 by 17.
    QTest::addColumn<QRect>("twips");
    QTest::newRow("Image1") << "Image1" << QRect(120, 0, 480, 480);
    QTest::newRow("Label1") << "Label1" << QRect(840, 120, 975, 255);
    QTest::newRow("Label2") << "Label2" << QRect(1800, 120, 495, 255);
    // Image2 is the picture that is seen; Image3 and Image4 lie hidden at the same corner and hold
    // the two pictures it alternates between.
    QTest::newRow("Image2") << "Image2" << QRect(120, 600, 495, 495);
    QTest::newRow("Image3") << "Image3" << QRect(120, 600, 480, 480);
    QTest::newRow("Image4") << "Image4" << QRect(120, 600, 480, 480);
    QTest::newRow("Label3") << "Label3" << QRect(720, 720, 615, 225);
    QTest::newRow("Label4") << "Label4" << QRect(240, 1080, 2295, 255);
    QTest::newRow("Command1") << "Command1" << QRect(840, 1320, 975, 375);
}

void TestVer::controls() {
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    Ver v(ctx_, mainWindow_.get());
    QWidget* w = v.findChild<QWidget*>(name);
    QVERIFY(w);
    // Geometry is relative to the parent, so the figures below only mean something once the parent
    // is known to be the drawn contents.
    QCOMPARE(w->parentWidget(), drawnContents(v));
    QCOMPARE(w->geometry(), QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
}

void TestVer::texts() {
    Ver v(ctx_, mainWindow_.get());
    auto* label1 = child<QLabel>(v, "Label1");
    auto* label2 = child<QLabel>(v, "Label2");
    QCOMPARE(label1->text(), "PELNOVAＶｅｒ");
    QCOMPARE(label2->text(), QString());
    for (QLabel* l : {label1, label2}) {
        // family() gives the name asked for, not the font found, so this holds on a machine
        // without that font too.
        QCOMPARE(l->font().family(), "ＭＳ Ｐゴシック");
        QCOMPARE(l->font().pointSizeF(), 9.75);
    }
    QVERIFY(!label1->font().bold());
    QVERIFY(label2->font().bold());

    auto* label3 = child<QLabel>(v, "Label3");
    QCOMPARE(label3->text(), "VENTIQ");
    QCOMPARE(label3->toolTip(), "\"ＶＥＮＴＩＱ\"は\"ヴェンティク\"と読みます");
    auto* label4 = child<QLabel>(v, "Label4");
    QVERIFY(label4->text().startsWith(QChar(0x3000)));
    QVERIFY(label4->text().contains("@example."));
    QVERIFY(!label4->toolTip().isEmpty());

    // Whatever gothic stands in for the form's font, no text is cut off.
    for (QLabel* l : {label1, label3, label4}) {
        QVERIFY2(QFontMetrics(l->font()).horizontalAdvance(l->text()) <= l->width(),
                 qPrintable(l->objectName()));
    }

    auto* ok = child<QPushButton>(v, "Command1");
    QCOMPARE(ok->text(), "OK(&O)");
    QCOMPARE(ok->toolTip(), "バージョン情報を閉じます");
    for (QWidget* w :
         {static_cast<QWidget*>(ok), static_cast<QWidget*>(label3), static_cast<QWidget*>(label4)}) {
        // Only a cursor made from a picture has this shape, and only then is there a pixmap to
        // compare below.
        QCOMPARE(w->cursor().shape(), Qt::BitmapCursor);
    }
    QCOMPARE(imageOf(ok->cursor().pixmap()), imageOf(PointerCursor(Pointer::Click).pixmap()));
    QCOMPARE(imageOf(label3->cursor().pixmap()), imageOf(PointerCursor(Pointer::Hint).pixmap()));

    QCOMPARE(imageOf(child<QLabel>(v, "Image1")->pixmap()), imageOf(Picture("pelnova", QSize(32, 32))));
    QVERIFY(child<QLabel>(v, "Image2")->pixmap().isNull());
    QVERIFY(child<QLabel>(v, "Image2")->toolTip().isEmpty());
    // isHidden() rather than !isVisible(): the box has not been shown, so none of its children is
    // visible yet, hidden or not.
    QVERIFY(child<QLabel>(v, "Image3")->isHidden());
    QVERIFY(child<QLabel>(v, "Image4")->isHidden());

    QTimer* t1 = timer(v, "Timer1");
    QTimer* t2 = timer(v, "Timer2");
    // The count is already running when the constructor returns, before the box is shown. An empty
    // Tag means that no tick has come yet.
    QVERIFY(t1->isActive());
    QCOMPARE(t1->interval(), 10);
    QCOMPARE(t1->property("Tag").toString(), QString());
    QVERIFY(!t2->isActive());
    QCOMPARE(t2->interval(), 500);
}

// Sixteen ticks: 0.00 up to 2.10 in the caption, the tag one step ahead without float noise;
// then the first timer stops, the second starts and the picture gets its tooltip.
void TestVer::counter() {
    Ver v(ctx_, mainWindow_.get());
    auto* label2 = child<QLabel>(v, "Label2");
    auto* image2 = child<QLabel>(v, "Image2");
    QTimer* t1 = timer(v, "Timer1");
    QTimer* t2 = timer(v, "Timer2");
    QStringList shown, held;
    for (int tick = 1; tick <= 16; ++tick) {
        // Checked before each tick, so that Timer1 stopping or the tooltip appearing earlier than
        // the sixteenth tick fails here.
        QVERIFY(t1->isActive());
        QVERIFY(image2->toolTip().isEmpty());
        fire(v, "Timer1");
        shown << label2->text();
        held << t1->property("Tag").toString();
    }
    QCOMPARE(shown, captions);
    QCOMPARE(held, tags);
    QVERIFY(!t1->isActive());
    QVERIFY(t2->isActive());
    QCOMPARE(image2->toolTip(), blinkTip);
    QCOMPARE(image2->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(imageOf(image2->cursor().pixmap()), imageOf(PointerCursor(Pointer::Hint).pixmap()));
    QCOMPARE(label2->text(), "2.10");
    QVERIFY(QFontMetrics(label2->font()).horizontalAdvance(label2->text()) <= label2->width());
}

// The same with the real timers: every caption in order, none past 2.10, then the blinking.
void TestVer::counterInRealTime() {
    Ver v(ctx_, mainWindow_.get());
    auto* label2 = child<QLabel>(v, "Label2");
    auto* image2 = child<QLabel>(v, "Image2");
    QTimer* t1 = timer(v, "Timer1");
    QStringList shown;
    // Slots run in the order they were connected. This one comes after the box's own, so it reads
    // the caption the tick has just set.
    connect(t1, &QTimer::timeout, this, [&] { shown << label2->text(); });
    v.show();
    // Sixteen ticks of 10 ms need about 160 ms; the limit only leaves room for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(!t1->isActive(), 10000);
    QCOMPARE(shown, captions);
    QTRY_VERIFY_WITH_TIMEOUT(!image2->pixmap().isNull(), 5000);
    // Has to follow the wait directly: the next tick of Timer2, 500 ms later, changes the picture
    // again.
    QCOMPARE(imageOf(image2->pixmap()), imageOf(child<QLabel>(v, "Image3")->pixmap()));
    QCOMPARE(label2->text(), "2.10");
}

void TestVer::blinking() {
    Ver v(ctx_, mainWindow_.get());
    for (int tick = 0; tick < 16; ++tick) {
        fire(v, "Timer1");
    }
    auto* image2 = child<QLabel>(v, "Image2");
    const QImage first = imageOf(child<QLabel>(v, "Image3")->pixmap());
    const QImage second = imageOf(child<QLabel>(v, "Image4")->pixmap());
    // Without these two checks the alternation below would prove nothing, since null or identical
    // pictures would match at every tick.
    QVERIFY(!first.isNull());
    QVERIFY(first != second);
    for (const QImage* expected : {&first, &second, &first, &second, &first}) {
        fire(v, "Timer2");
        QCOMPARE(imageOf(image2->pixmap()), *expected);
    }
}

void TestVer::closing_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("closes");
    // The first column picks the branch in closing(). A word without a branch of its own there
    // ends up in the Esc branch.
    QTest::newRow("OK clicked") << "click" << true;
    QTest::newRow("Enter on OK") << "enter" << true;
    QTest::newRow("Space on OK") << "space" << true;
    QTest::newRow("access key O") << "alt+o" << true;
    QTest::newRow("close box") << "closebox" << true;
    QTest::newRow("Esc") << "esc" << false;
}

// Closing remembers the place in slot 5 while the box is still shown, then clears the main
// window's number display, once. Esc is not a way out.
void TestVer::closing() {
    QFETCH(QString, way);
    QFETCH(bool, closes);
    mainWindow_->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow_.get()));
    Ver v(ctx_, mainWindow_.get());
    v.setWindowModality(Qt::WindowModal);
    v.show();
    QVERIFY(QTest::qWaitForWindowActive(&v));
    v.move(123, 45);
    // A window manager may carry out the move later. Closing before the box has arrived would
    // store another place than the one expected below.
    QTRY_COMPARE(v.pos(), QPoint(123, 45));
    auto* ok = child<QPushButton>(v, "Command1");
    QCOMPARE(v.focusWidget(), ok);

    bool rememberedFirst = false;
    // Runs inside the clearing call itself, so it sees whether the place had been stored by then;
    // looking after closing could not tell the order.
    main_.onClear = [&] { rememberedFirst = places_.Top(WindowSlot::Ver).number.has_value(); };
    if (way == "click") {
        QTest::mouseClick(ok, Qt::LeftButton);
    } else if (way == "enter") {
        QTest::keyClick(ok, Qt::Key_Return);
    } else if (way == "space") {
        QTest::keyClick(ok, Qt::Key_Space);
    } else if (way == "alt+o") {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
        QTRY_VERIFY(!v.isVisible()); // an access key presses the button a moment later
    } else if (way == "closebox") {
        v.close();
    } else {
        // Sent to the button and to the box itself, then given time, so that a delayed close would
        // be noticed too.
        QTest::keyClick(ok, Qt::Key_Escape);
        QTest::keyClick(&v, Qt::Key_Escape);
        QTest::qWait(200);
    }
    QCOMPARE(v.isVisible(), !closes);
    QCOMPARE(main_.clears, closes ? 1 : 0);
    QCOMPARE(main_.refills, 0);
    QCOMPARE(main_.dirty, 0);
    if (closes) {
        QVERIFY(rememberedFirst);
        // Places are stored in twips: 45 pixels down become 675, and 123 across become 1845.
        QCOMPARE(places_.Top(WindowSlot::Ver).number, std::optional<float>(45 * 15));
        QCOMPARE(places_.Left(WindowSlot::Ver).number, std::optional<float>(123 * 15));
        for (WindowSlot other : {WindowSlot::Main, WindowSlot::Touroku, WindowSlot::Del, WindowSlot::Henkou,
                                 WindowSlot::Maxhenkou}) {
            QVERIFY(!places_.Top(other).number && !places_.Left(other).number);
        }
    } else {
        QVERIFY(!places_.Top(WindowSlot::Ver).number);
        // After the ignored Esc an ordinary close still works and clears the display its one time.
        v.close();
        QCOMPARE(main_.clears, 1);
    }
}

// A place saved as text in the settings is used; no place centres the box over the main window.
void TestVer::placedFromItsSlot() {
    // Top is y and Left is x, in twips with blanks around them: 1500 / 15 = 100 and 3000 / 15 =
    // 200. The position is there before the box is shown.
    places_.Top(WindowSlot::Ver).text = " 1500 ";
    places_.Left(WindowSlot::Ver).text = " 3000 ";
    {
        Ver v(ctx_, mainWindow_.get());
        QCOMPARE(v.pos(), QPoint(200, 100));
    }
    places_ = WindowPlaces();
    mainWindow_->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow_.get()));
    Ver v(ctx_, mainWindow_.get());
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    // Within the window frame, which is not known before the first show.
    const QPoint offCentre = v.frameGeometry().center() - mainWindow_->frameGeometry().center();
    QVERIFY2(std::abs(offCentre.x()) <= 4 && std::abs(offCentre.y()) <= 4,
             qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
}

// Closing in the middle of the count stops both timers; the next box counts from 0.00 again.
void TestVer::reopeningStartsAgain() {
    {
        Ver v(ctx_, mainWindow_.get());
        v.show();
        for (int tick = 0; tick < 5; ++tick) {
            fire(v, "Timer1");
        }
        // The first tick shows 0.00, so five ticks make four steps of 0.14.
        QCOMPARE(child<QLabel>(v, "Label2")->text(), "0.56");
        QTest::mouseClick(child<QPushButton>(v, "Command1"), Qt::LeftButton);
        QVERIFY(!timer(v, "Timer1")->isActive());
        QVERIFY(!timer(v, "Timer2")->isActive());
        const QString label = child<QLabel>(v, "Label2")->text();
        // Five intervals of Timer1: if it were still running, the caption would have moved on.
        QTest::qWait(50);
        QCOMPARE(child<QLabel>(v, "Label2")->text(), label);
    }
    Ver again(ctx_, mainWindow_.get());
    QCOMPARE(timer(again, "Timer1")->property("Tag").toString(), QString());
    QCOMPARE(child<QLabel>(again, "Label2")->text(), QString());
    fire(again, "Timer1");
    QCOMPARE(child<QLabel>(again, "Label2")->text(), "0.00");
    // One clear from the button. Destroying the closed box added none, and the second box has not
    // been closed.
    QCOMPARE(main_.clears, 1);
}

// As the main window opens it: created, run window-modal, closed by its button, destroyed.
void TestVer::openedLikeTheMainWindowDoes() {
    mainWindow_->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow_.get()));
    QWidget* focusAtOpening = nullptr;
    int result = -1;
    {
        Ver dlg(ctx_, mainWindow_.get());
        dlg.setWindowModality(Qt::WindowModal);
        // Set up beforehand because exec() does not return until the box closes. The focus is only
        // noted here and compared afterwards, as a failing QCOMPARE would leave just the lambda
        // and not the test.
        QTimer::singleShot(300, &dlg, [&] {
            focusAtOpening = dlg.focusWidget();
            QTest::mouseClick(dlg.findChild<QPushButton*>("Command1"), Qt::LeftButton);
        });
        result = dlg.exec();
        QCOMPARE(focusAtOpening, dlg.findChild<QPushButton*>("Command1"));
    }
    QCOMPARE(result, int(QDialog::Accepted));
    // Read after the box is destroyed, so a second clear from the destructor would show up here.
    QCOMPARE(main_.clears, 1);
    QVERIFY(places_.Top(WindowSlot::Ver).number.has_value());
}

QTEST_MAIN(TestVer)
#include "test_ver.moc"
