#include "book/PhoneBook.h"
#include "mainwin/MainWindow.h"
#include "platform/HelpViewer.h"
#include "platform/MessageBox.h"
#include "platform/Pointers.h"
#include "storage/Cp932.h"
#include "storage/Settings.h"
#include "tests/support/DialogFixture.h"
#include "tests/support/NoDesktop.h"
#include "tests/support/RealBoxes.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

namespace {

QByteArray optionFile(const QByteArray& dial = "USEDIAL") {
    return " 1800 \r\n 3000 \r\n 2700 \r\n 4200 \r\n 2400 \r\n 4500 \r\n 2400 \r\n 3300 \r\n 2700 \r\n 4200 "
           "\r\n"
           " 2700 \r\n 5100 \r\n" +
           dial + "\r\n";
}

// A book file of count entries named 名0001… with readings in order.
QByteArray bookFile(int capacity, int count, const QByteArray& header = "PELNOVA210") {
    QString text =
        QString::fromLatin1(header) + QStringLiteral("\r\n %1 \r\n %2 \r\n").arg(capacity).arg(count);
    for (int i = 1; i <= count; ++i) {
        text += QStringLiteral("名%1\r\nあ%1\r\n03-0000-%1\r\n").arg(i, 4, 10, QChar(u'0'));
    }
    return Cp932::Encode(text);
}

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// One program folder with its files, and the objects main() would make.
struct Program {
    QTemporaryDir dir;
    QString folder = dir.path() + u'/';
    PhoneBook book;
    WindowPlaces places;
    HelpViewer help;
    NoDesktop desktop;
    std::unique_ptr<MainWindow> window;

    QString path(const char* name) const { return folder + QLatin1String(name); }
    bool start(const QByteArray& bookBytes, const QByteArray& options = optionFile()) {
        write(path("pelnova210.dat"), bookBytes);
        if (!options.isNull()) {
            write(path("OPTION.dat"), options);
        }
        window = std::make_unique<MainWindow>(book, places, help, desktop, folder);
        return window->Form_Load();
    }
    template <class T> T* child(const char* name) const { return window->findChild<T*>(QLatin1String(name)); }
    bool shown(const char* image) const { return !child<QLabel>(image)->isHidden(); }
    bool enabled(const char* action) const { return child<QAction>(action)->isEnabled(); }
    QListWidget* list() const { return child<QListWidget>("List1"); }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void startStates_data();
    void startStates();
    void startupFailures_data();
    void startupFailures();
    void placeOffEveryScreenComesBack();
    void listClickAndDialMode();
    void listClicks();
    void imageRunsItsMenuItem_data();
    void imageRunsItsMenuItem();
    void numberDisplayPointer();
    void f1ShowsMainHelp();
    void dialModeFromSettings();
    void saveCommand();
    void saveFailureKeepsChanges();
    void closingAsksToSave_data();
    void closingAsksToSave();
    void closingWhenSaveFailsStaysOpen();
    void closingQuestionWaitsForAnAnswer();
    void closingWithoutChangesAsksNothing();
};

void TestMainWindow::startStates_data() {
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("statusTip");
    QTest::addColumn<bool>("canRegister");
    QTest::addColumn<bool>("canEdit");
    QTest::addColumn<bool>("canResize");
    QTest::newRow("empty with room") << 100 << 0 << "登録数： 0/ 100"
                                     << "残り 100登録可能" << true << false << true;
    QTest::newRow("five of a hundred") << 100 << 5 << "登録数： 5/ 100"
                                       << "残り 95登録可能" << true << true << true;
    QTest::newRow("full book") << 100 << 100 << "登録数： 100/ 100"
                               << "登録不可" << false << true << true;
    QTest::newRow("a thousand entries") << 1000 << 1000 << "登録数： 1000/ 1000"
                                        << "登録不可" << false << true << false;
}

void TestMainWindow::startStates() {
    QFETCH(int, capacity);
    QFETCH(int, count);
    QFETCH(QString, status);
    QFETCH(QString, statusTip);
    QFETCH(bool, canRegister);
    QFETCH(bool, canEdit);
    QFETCH(bool, canResize);
    MessageBox::Recorder rec;
    Program p;
    QVERIFY(p.start(bookFile(capacity, count)));
    QVERIFY(rec.calls.empty());
    QCOMPARE(p.list()->count(), count);
    QCOMPARE(p.child<QLabel>("Label9")->text(), status);
    QCOMPARE(p.child<QLabel>("Label9")->toolTip(), statusTip);
    QCOMPARE(p.shown("Image1"), canRegister);
    QCOMPARE(p.enabled("mnuTouroku"), canRegister);
    QCOMPARE(p.shown("Image3"), canEdit);
    QCOMPARE(p.shown("Image2"), canEdit);
    QCOMPARE(p.enabled("mnuDel"), canEdit);
    QCOMPARE(p.enabled("mnuHenkou"), canEdit);
    QCOMPARE(p.shown("Image4"), canResize);
    QCOMPARE(p.enabled("mnuMax"), canResize);
    // Never offered at start: save and dial.
    QVERIFY(!p.shown("Image5"));
    QVERIFY(!p.enabled("mnuSave"));
    QVERIFY(!p.shown("Image14"));
    QVERIFY(!p.enabled("mnuSelectdial"));
    QVERIFY(p.enabled("mnuNotdial"));
    QVERIFY(!p.enabled("mnuUsedial"));
    QCOMPARE(p.window->windowTitle(), u"ＰＥＬＮＯＶＡVer2.10"_qs);
    QCOMPARE(p.window->pos(), QPoint(200, 120));
}

void TestMainWindow::startupFailures_data() {
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QStringList>("titles");
    const QString welcome = u"ＰＥＬＮＯＶＡVer2.10へようこそ"_qs;
    const QString failure = u"読み込みエラー"_qs;
    QTest::newRow("START book") << bookFile(100, 0, "START") << optionFile() << true << QStringList{welcome};
    QTest::newRow("START book without settings")
        << bookFile(100, 0, "START") << QByteArray() << false << QStringList{welcome, failure};
    QTest::newRow("wrong header") << bookFile(100, 0, "pelnova210") << optionFile() << false
                                  << QStringList{u"ファイル読み込みエラー"_qs};
    QTest::newRow("cut entry") << bookFile(100, 1).chopped(14) << optionFile() << false
                               << QStringList{failure};
    QTest::newRow("short settings") << bookFile(100, 0) << optionFile().chopped(9) << false
                                    << QStringList{failure};
    QTest::newRow("main place not a number")
        << bookFile(100, 0) << QByteArray("abc\r\n") + optionFile().mid(8) << false << QStringList{failure};
}

void TestMainWindow::startupFailures() {
    QFETCH(QByteArray, book);
    QFETCH(QByteArray, options);
    QFETCH(bool, starts);
    QFETCH(QStringList, titles);
    MessageBox::Recorder rec;
    Program p;
    QCOMPARE(p.start(book, options), starts);
    QStringList seen;
    for (const auto& call : rec.calls) {
        seen << call.title;
    }
    QCOMPARE(seen, titles);
    if (!starts) {
        const auto& last = rec.calls.back();
        QCOMPARE(last.icon, MessageBox::Icon::Critical);
        QCOMPARE(last.buttons, MessageBox::Buttons::Ok);
        if (last.title == u"読み込みエラー"_qs) {
            QCOMPARE(last.text,
                     u"データーファイル(pelnova210.dat)がフォルダーにありません\r\n"
                     "前バージョンのファイルは付属のPELCONV210でVer2.10形式のファイルに変換できます"_qs);
        } else {
            QCOMPARE(
                last.text,
                u"読み込まれたファイル (pelnova210.dat) はＰＥＬＮＯＶＡVer.2.10で使えない形式のファイルです"_qs);
        }
        // A failed start writes nothing.
        QCOMPARE(read(p.path("pelnova210.dat")), book);
        QCOMPARE(read(p.path("OPTION.dat")), options.isNull() ? QByteArray("<missing>") : options);
    } else {
        QCOMPARE(rec.calls[0].icon, MessageBox::Icon::None);
        QCOMPARE(rec.calls[0].text,
                 u"ＰＥＬＮＯＶＡVer2.10をダウンロードして頂き誠にありがとうございます"_qs);
    }
}

// A place saved on a monitor that has since been unplugged.
void TestMainWindow::placeOffEveryScreenComesBack() {
    MessageBox::Recorder rec;
    Program p;
    QVERIFY(p.start(bookFile(10, 0), QByteArray(" -90000 \r\n 150000 \r\n") + optionFile().mid(16)));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(screen.contains(p.window->pos()),
             qPrintable(QStringLiteral("%1,%2").arg(p.window->x()).arg(p.window->y())));
    QVERIFY(screen.contains(p.window->geometry().bottomRight()));
}

void TestMainWindow::listClickAndDialMode() {
    MessageBox::Recorder rec;
    Program p;
    QVERIFY(p.start(bookFile(10, 3)));
    p.child<QAction>("mnuNotdial")->trigger();
    QVERIFY(!p.enabled("mnuNotdial"));
    QVERIFY(p.enabled("mnuUsedial"));

    p.list()->setCurrentRow(1);
    auto* number = p.child<QLabel>("Label11");
    QCOMPARE(number->text(), u"03-0000-0002"_qs);
    QCOMPARE(number->toolTip(), u"名前： 名0002"_qs);
    QVERIFY(!p.shown("Image14"));
    QVERIFY(!p.enabled("mnuSelectdial"));

    // Switching the dial mode on offers the dial command at once.
    p.child<QAction>("mnuUsedial")->trigger();
    QVERIFY(p.shown("Image14"));
    QVERIFY(p.enabled("mnuSelectdial"));

    // The keyboard moves the selection like a click.
    p.list()->setFocus();
    QTest::keyClick(p.list(), Qt::Key_Down);
    QCOMPARE(number->text(), u"03-0000-0003"_qs);

    p.child<QAction>("mnuNotdial")->trigger();
    QVERIFY(!p.shown("Image14"));
    QVERIFY(!p.enabled("mnuSelectdial"));

    p.window->ClearNumberDisplay();
    QVERIFY(number->text().isEmpty());
    QVERIFY(number->toolTip().isEmpty());
    p.child<QAction>("mnuUsedial")->trigger();
    QVERIFY(!p.shown("Image14"));
}

// The first Down picks the first name; a click on the highlighted name shows its number again
// after the display was cleared; nothing takes the selection away once there is one.
void TestMainWindow::listClicks() {
    MessageBox::Recorder rec;
    Program p;
    QVERIFY(p.start(bookFile(10, 3)));
    p.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
    QListWidget* l = p.list();
    auto* number = p.child<QLabel>("Label11");
    const auto click = [l](int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(l->viewport(), Qt::LeftButton, modifiers, l->visualItemRect(l->item(row)).center());
    };

    l->setFocus(Qt::TabFocusReason);
    QCOMPARE(l->currentRow(), -1);
    QTest::keyClick(l, Qt::Key_Down);
    QCOMPARE(l->currentRow(), 0);
    QCOMPARE(number->text(), u"03-0000-0001"_qs);

    click(1);
    QCOMPARE(number->text(), u"03-0000-0002"_qs);
    p.window->ClearNumberDisplay();
    QVERIFY(!p.shown("Image14"));
    click(1);
    QCOMPARE(number->text(), u"03-0000-0002"_qs);
    QCOMPARE(number->toolTip(), u"名前： 名0002"_qs);
    QVERIFY(p.shown("Image14"));
    QVERIFY(p.enabled("mnuSelectdial"));

    const QRect last = l->visualItemRect(l->item(2));
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 10));
    click(1, Qt::ControlModifier);
    QTest::keyClick(l, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(l->item(1)->isSelected());
    QCOMPARE(number->text(), u"03-0000-0002"_qs);
    QVERIFY(p.shown("Image14"));

    // Refilled by a dialog's closing: again nothing is current until the user picks.
    p.window->RefillMainList();
    l->setFocus(Qt::TabFocusReason);
    QTest::keyClick(l, Qt::Key_Down);
    QCOMPARE(l->currentRow(), 0);
}

void TestMainWindow::imageRunsItsMenuItem_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("dialog"); // title of the dialog it opens, if any
    QTest::newRow("register") << u"Image1"_qs << u"mnuTouroku"_qs << u"リストに登録"_qs;
    QTest::newRow("delete") << u"Image3"_qs << u"mnuDel"_qs << u"リストから削除"_qs;
    QTest::newRow("change") << u"Image2"_qs << u"mnuHenkou"_qs << u"登録内容の変更"_qs;
    QTest::newRow("capacity") << u"Image4"_qs << u"mnuMax"_qs << u"最大登録数の変更"_qs;
    QTest::newRow("save") << u"Image5"_qs << u"mnuSave"_qs << QString();
    QTest::newRow("exit") << u"Image7"_qs << u"mnuExit"_qs << QString();
    QTest::newRow("help") << u"Image8"_qs << u"mnuMhelp"_qs << QString();
    QTest::newRow("dial") << u"Image14"_qs << u"mnuSelectdial"_qs << QString();
}

// Pressed, dragged off and released, an image does nothing; clicked, it runs its menu item, and
// shows the normal pointer while the dialog it opened is up.
void TestMainWindow::imageRunsItsMenuItem() {
    QFETCH(QString, image);
    QFETCH(QString, action);
    QFETCH(QString, dialog);
    MessageBox::Recorder rec;
    rec.Answer(MessageBox::Answer::No); // the dial question
    Program p;
    QVERIFY(p.start(bookFile(100, 3)));
    p.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
    p.window->MarkDirty();
    p.list()->setCurrentRow(0);
    auto* picture = p.window->findChild<QLabel*>(image);
    QVERIFY(!picture->isHidden());
    QSignalSpy triggered(p.window->findChild<QAction*>(action), &QAction::triggered);

    QString opened;
    Qt::CursorShape pointerMeanwhile = Qt::BitmapCursor;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
                opened = d->windowTitle();
                pointerMeanwhile = picture->cursor().shape();
                d->reject();
            }
        }
    });
    closer.start(5);
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(30, 10));
    QCOMPARE(triggered.count(), 0);
    QVERIFY(p.window->isVisible());

    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(opened, dialog);
    if (!dialog.isEmpty()) {
        QCOMPARE(pointerMeanwhile, Qt::ArrowCursor);
        QVERIFY(sameCursor(picture->cursor(), PointerCursor(Pointer::Click)));
    }
}

// The number display keeps the normal pointer inside its frame's Hint.
void TestMainWindow::numberDisplayPointer() {
    MessageBox::Recorder rec;
    Program p;
    QVERIFY(p.start(bookFile(100, 0)));
    auto* number = p.child<QLabel>("Label11");
    QVERIFY(number->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(number->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(sameCursor(p.child<QWidget>("Frame1")->cursor(), PointerCursor(Pointer::Hint)));
}

void TestMainWindow::f1ShowsMainHelp() {
    MessageBox::Recorder rec;
    Program p;
    write(p.path("PELNOVA210HELP.hlp"),
          u"<html><body><section id=\"contents\">目次のページ</section>"
          "<section id=\"topic-10\">メイン画面のページ</section></body></html>"_qs.toUtf8());
    QVERIFY(p.start(bookFile(100, 2)));
    p.window->show();
    QVERIFY(QTest::qWaitForWindowActive(p.window.get()));
    p.list()->setFocus();
    QTest::keyClick(p.list(), Qt::Key_F1);
    QVERIFY(p.help.Window());
    QVERIFY(p.help.Window()->isVisible());
    QCOMPARE(p.help.Window()->findChild<QTextBrowser*>("helpText")->toPlainText().trimmed(),
             u"メイン画面のページ"_qs);
}

void TestMainWindow::dialModeFromSettings() {
    MessageBox::Recorder rec;
    Program p;
    QVERIFY(p.start(bookFile(10, 1), optionFile("NOTDIAL")));
    QVERIFY(!p.window->DialModeOn());
    QVERIFY(p.enabled("mnuUsedial"));
    p.list()->setCurrentRow(0);
    QVERIFY(!p.shown("Image14"));
    p.window->close();
    QVERIFY(read(p.path("OPTION.dat")).endsWith("NOTDIAL\r\n"));
}

void TestMainWindow::saveCommand() {
    MessageBox::Recorder rec;
    Program p;
    QVERIFY(p.start(bookFile(100, 0, "START")));
    p.book.InsertOrdered(u"山田"_qs, u"やまだ"_qs, u"03-1234-5678"_qs);
    p.window->MarkDirty();
    QVERIFY(p.shown("Image5"));
    QVERIFY(p.window->IsDirty());
    p.child<QAction>("mnuSave")->trigger();
    QVERIFY(!p.shown("Image5"));
    QVERIFY(!p.enabled("mnuSave"));
    QCOMPARE(rec.calls.back().title, u"保存の確認"_qs);
    QCOMPARE(rec.calls.back().text, u"内容を更新しました"_qs);
    QCOMPARE(rec.calls.back().icon, MessageBox::Icon::Information);
    QCOMPARE(read(p.path("pelnova210.dat")), QByteArray("PELNOVA210\r\n 100 \r\n 1 \r\n") +
                                                 Cp932::Encode(u"山田\r\nやまだ\r\n03-1234-5678\r\n"_qs));
}

void TestMainWindow::saveFailureKeepsChanges() {
    MessageBox::Recorder rec;
    Program p;
    QVERIFY(p.start(bookFile(100, 0)));
    // A folder in the book's place: the file cannot be replaced, whoever runs the test.
    QVERIFY(QFile::remove(p.path("pelnova210.dat")));
    QVERIFY(QDir(p.folder).mkdir("pelnova210.dat"));
    p.window->MarkDirty();
    QTest::mouseClick(p.child<QLabel>("Image5"), Qt::LeftButton);
    QVERIFY(p.window->IsDirty());
    QVERIFY(p.shown("Image5"));
    QCOMPARE(rec.calls.back().title, u"保存エラー"_qs);
    QCOMPARE(rec.calls.back().icon, MessageBox::Icon::Critical);
    QVERIFY(QFileInfo(p.path("pelnova210.dat")).isDir());
}

void TestMainWindow::closingAsksToSave_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes saves") << true;
    QTest::newRow("No writes no book") << false;
}

void TestMainWindow::closingAsksToSave() {
    QFETCH(bool, yes);
    MessageBox::Recorder rec;
    Program p;
    const QByteArray before = bookFile(100, 0);
    QVERIFY(p.start(before));
    p.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
    p.window->move(300, 150);
    p.book.InsertOrdered(u"a"_qs, u"あ"_qs, u"1"_qs);
    p.window->MarkDirty();
    rec.Answer(yes ? MessageBox::Answer::Yes : MessageBox::Answer::No);
    QVERIFY(p.window->close());
    QCOMPARE(rec.calls.front().title, u"保存の確認"_qs);
    QCOMPARE(rec.calls.front().text, u"ＰＥＬＮＯＶＡの内容が変更されています保存してから終了しますか"_qs);
    QCOMPARE(rec.calls.front().icon, MessageBox::Icon::Question);
    QCOMPARE(rec.calls.front().buttons, MessageBox::Buttons::YesNo);
    QCOMPARE(rec.calls.size(), size_t(yes ? 2 : 1));
    QCOMPARE(read(p.path("pelnova210.dat")) == before, !yes);
    // The settings are written either way, with the main window's place in twips.
    const QByteArray options = read(p.path("OPTION.dat"));
    QVERIFY2(options.startsWith(" 2250 \r\n 4500 \r\n 2700 \r\n 4200 \r\n"), options.constData());
    QVERIFY(options.endsWith("USEDIAL\r\n"));
}

void TestMainWindow::closingWhenSaveFailsStaysOpen() {
    MessageBox::Recorder rec;
    Program p;
    QVERIFY(p.start(bookFile(100, 0)));
    QVERIFY(QFile::remove(p.path("pelnova210.dat")));
    QVERIFY(QDir(p.folder).mkdir("pelnova210.dat"));
    const QByteArray options = read(p.path("OPTION.dat"));
    p.window->show();
    p.window->MarkDirty();
    rec.Answer(MessageBox::Answer::Yes);
    QVERIFY(!p.window->close());
    QVERIFY(p.window->isVisible());
    QVERIFY(p.window->IsDirty());
    QCOMPARE(read(p.path("OPTION.dat")), options);
}

// Esc or the close box on the real closing question would end the program without saving.
void TestMainWindow::closingQuestionWaitsForAnAnswer() {
    Program p;
    QVERIFY(p.start(bookFile(100, 0)));
    p.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
    p.book.InsertOrdered(u"山田"_qs, u"やまだ"_qs, u"03-1234-5678"_qs);
    p.window->MarkDirty();
    RealBoxes boxes{QMessageBox::Yes, QMessageBox::Ok};
    QVERIFY(p.window->close());
    QCOMPARE(boxes.seen.size(), size_t(2));
    QCOMPARE(boxes.seen[0].text, u"ＰＥＬＮＯＶＡの内容が変更されています保存してから終了しますか"_qs);
    QVERIFY(!boxes.seen[0].closeButton);
    QVERIFY(boxes.seen[0].survivedEsc);
    QVERIFY(boxes.seen[0].survivedClose);
    QCOMPARE(boxes.seen[1].text, u"内容を更新しました"_qs);
    QCOMPARE(read(p.path("pelnova210.dat")), QByteArray("PELNOVA210\r\n 100 \r\n 1 \r\n") +
                                                 Cp932::Encode(u"山田\r\nやまだ\r\n03-1234-5678\r\n"_qs));
}

void TestMainWindow::closingWithoutChangesAsksNothing() {
    MessageBox::Recorder rec;
    Program p;
    const QByteArray options = optionFile();
    QVERIFY(p.start(bookFile(100, 2), options));
    QVERIFY(p.window->close());
    QVERIFY(rec.calls.empty());
    // Untouched dialog slots go back as they were read.
    QCOMPARE(read(p.path("OPTION.dat")).mid(16), options.mid(16));
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
