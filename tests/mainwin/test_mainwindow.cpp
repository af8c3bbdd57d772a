/*
 * Runs the real main window through whole sessions, from its start on a folder of files to its
 * closing, and checks what it shows, asks and writes. Program lays the book and settings in a
 * temporary folder, builds the window on them and reaches its labels and actions by object name.
 * Message boxes go to a Recorder that keeps the calls and gives queued answers, so it has to live
 * before the window can ask, with its answers queued before the command runs. TwoPrograms and
 * reached build on Program, for rival saves and for command targets.
 */
#include "book/PhoneBook.h"
#include "converters/Conversions.h"
#include "cp932/Cp932.h"
#include "help/HelpViewer.h"
#include "mainwin/MainWindow.h"
#include "storage/FileLock.h"
#include "storage/Settings.h"
#include "tests/dialing/FakeDesktop.h"
#include "tests/support/DialogFixture.h"
#include "tests/support/FittedText.h"
#include "tests/support/HostilePaths.h"
#include "tests/support/NoDesktop.h"
#include "tests/support/RealBoxes.h"
#include "widgets/MessageBox.h"
#include "widgets/Pointers.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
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
#include <functional>

namespace {

// Twelve numbers and then the dial mode. The first two are the main window's top and left in
// twips, fifteen to a pixel: 1800 / 15 = 120 down, 3000 / 15 = 200 across. Tests cut this text by
// byte counts, so keep the widths: each of the first two lines is 8 bytes, mid(8) drops the top,
// mid(16) drops both, and chopped(9) takes off "USEDIAL\r\n".
QByteArray optionFile(const QByteArray& dial = "USEDIAL") {
    return " 1800 \r\n 3000 \r\n 2700 \r\n 4200 \r\n 2400 \r\n 4500 \r\n 2400 \r\n 3300 \r\n 2700 \r\n 4200 "
           "\r\n"
           " 2700 \r\n 5100 \r\n" +
           dial + "\r\n";
}

// A book file of count entries named 名0001… with readings in order.
QByteArray bookFile(int capacity, int count, const QByteArray& header = "PELNOVA210") {
    // The spaces round the numbers belong to the format and are compared byte for byte after a
    // save. The row with too large a count also finds its place by them, replacing " 0 ".
    QString text =
        QString::fromLatin1(header) + QStringLiteral("\r\n %1 \r\n %2 \r\n").arg(capacity).arg(count);
    for (int i = 1; i <= count; ++i) {
        // One arg() fills all three places, so entry 7 is 名0007, あ0007, 03-0000-0007. Four digits
        // with leading zeros keep the readings in order up to the 1000 entries used here.
        text += QStringLiteral("名%1\r\nあ%1\r\n03-0000-%1\r\n").arg(i, 4, 10, QChar(u'0'));
    }
    // In CP932 the digits, hyphens and line ends take one byte each, so a number line is 12 + 2 =
    // 14 bytes, which the cut-entry row relies on.
    return Cp932::Encode(text);
}

// QVERIFY returns from the function it stands in. A failed open is recorded as a failure and ends
// this helper, but the test that called it runs on.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file is flushed and closed when f goes out of scope, so the bytes are in place before
    // the caller starts a window on them.
    f.write(bytes);
}

// What cannot be opened gives "<missing>", which no test can take for an empty file. A folder
// standing in the book's place gives the same.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// One program folder with its files, and the objects main() would make.
struct Program {
    // Declared first because folder is made from its path, and destroyed last, so the folder is
    // removed only after the window on it is gone.
    QTemporaryDir dir;
    // With its closing slash, as path() joins names to it directly. It may be set to another
    // program's folder before open(), which is how two programs share one.
    QString folder = dir.path() + u'/';
    PhoneBook book;
    WindowPlaces places;
    HelpViewer help;
    NoDesktop desktop;
    // Declared last, so it is destroyed before the book, places, help and desktop it was built on.
    std::unique_ptr<MainWindow> window;

    QString path(const char* name) const { return folder + QLatin1String(name); }
    // The result is Form_Load's: false when the program refuses to start. The files are written
    // first, since the load reads them.
    bool start(const QByteArray& bookBytes, const QByteArray& options = optionFile()) {
        write(path("pelnova210.dat"), bookBytes);
        // A null QByteArray means no settings file at all. An empty but non-null one would still
        // write an empty file.
        if (!options.isNull()) {
            write(path("OPTION.dat"), options);
        }
        return open();
    }
    // Starts on the files already in the folder.
    bool open() {
        window = std::make_unique<MainWindow>(book, places, help, desktop, folder);
        return window->Form_Load();
    }
    // An entry registered and the book marked changed, as the register dialog leaves them.
    void change(const QString& name) {
        // The reading and number are the same for each entry added here, so the name is what tells
        // such entries apart in the saved file.
        book.InsertOrdered(name, u"あ"_qs, u"1"_qs);
        window->MarkDirty();
    }
    // Gives null when no child of that type has the name, and shown() and enabled() use the result
    // unchecked, so names passed to them must exist.
    template <class T> T* child(const char* name) const { return window->findChild<T*>(QLatin1String(name)); }
    // Asks for the label's own hidden flag. isVisible() would be false for all labels while the
    // window itself is not shown, as in many of these tests.
    bool shown(const char* image) const { return !child<QLabel>(image)->isHidden(); }
    bool enabled(const char* action) const { return child<QAction>(action)->isEnabled(); }
    QListWidget* list() const { return child<QListWidget>("List1"); }
};

// Two programs started on one folder; the first has since saved a change.
struct TwoPrograms {
    Program first;
    Program second;
    // The book as the first program left it, for checking that the second one's refused save did
    // not touch it.
    QByteArray firstSaved;

    // Needs a Recorder already alive: the first program's save reports itself, so one call is
    // recorded when this returns and the tests count on from there.
    bool start() {
        if (!first.start(bookFile(100, 0))) {
            return false;
        }
        // The second program's own temporary folder stays unused.
        second.folder = first.folder;
        // The second has to read the book before the first saves. Opened afterwards, it would know
        // the new contents and have nothing to ask about.
        if (!second.open()) {
            return false;
        }
        first.change(QStringLiteral("一"));
        first.child<QAction>("mnuSave")->trigger();
        firstSaved = read(first.path("pelnova210.dat"));
        return true;
    }
};

} // namespace

// Qt Test runs the private slots in turn, and a slot with a _data partner once for each row. Each
// test makes its own Program, so no files or settings carry over from one to the next.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void startStates_data();
    void startStates();
    void startupFailures_data();
    void startupFailures();
    void startupRefusesWhatIsNoFile_data();
    void startupRefusesWhatIsNoFile();
    void syncWritingKeepsTheStartAway();
    void placeOffEveryScreenComesBack();
    void listClickAndDialMode();
    void longTextsShownCutAndKeptWhole();
    void longNumbersShownMarkedAndDialledWhole_data();
    void longNumbersShownMarkedAndDialledWhole();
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
    void commandsReachTheirTargets_data();
    void commandsReachTheirTargets();
    void saveOverAnotherProgramsSave_data();
    void saveOverAnotherProgramsSave();
    void closingOverAnotherProgramsSave();
    void saveOverWhatCannotBeRead_data();
    void saveOverWhatCannotBeRead();
    void saveOverAConversion();
    void sessionEndAsksAsClosingDoes_data();
    void sessionEndAsksAsClosingDoes();
    void sessionEndKeepsRunningWhenTheSaveFails();
};

// The two texts and three flags follow from capacity and count: room allows registering, entries
// allow deleting and changing. With 5 of 100 the tip says 100 - 5 = 95 are left.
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
    // Here the capacity command is withheld too, while the full book of 100 still offers it.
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
    // An ordinary start says nothing; the welcome belongs to a book whose first line is START.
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
    // The menu offers the mode that is not in force: the settings say USEDIAL, so only the switch
    // to the other one is enabled.
    QVERIFY(p.enabled("mnuNotdial"));
    QVERIFY(!p.enabled("mnuUsedial"));
    QCOMPARE(p.window->windowTitle(), u"ＰＥＬＮＯＶＡVer2.10"_qs);
    // From the settings' 3000 and 1800 twips: 3000 / 15 = 200 across and 1800 / 15 = 120 down.
    QCOMPARE(p.window->pos(), QPoint(200, 120));
}

void TestMainWindow::startupFailures_data() {
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("lastText"); // of a start that fails
    const QString welcome = u"ＰＥＬＮＯＶＡVer2.10へようこそ"_qs;
    const QString failure = u"読み込みエラー"_qs;
    const QString missing =
        u"データーファイル(pelnova210.dat)がフォルダーにありません\r\n"
        "前バージョンのファイルは付属のPELCONV210でVer2.10形式のファイルに変換できます"_qs;
    const QString tooLarge = u"データーファイル(pelnova210.dat)の件数が多すぎるため読み込めません\r\n"
                             "ＰＥＬＮＯＶＡVer2.10の電話帳に入る件数は32767件までです"_qs;
    // A start that succeeds has no failure text, so the last column is empty and the test does not
    // read it.
    QTest::newRow("START book") << bookFile(100, 0, "START") << optionFile() << true << QStringList{welcome}
                                << QString();
    // The welcome is shown before the settings are found missing, so this start gives two boxes.
    // The null QByteArray keeps start() from writing OPTION.dat.
    QTest::newRow("START book without settings")
        << bookFile(100, 0, "START") << QByteArray() << false << QStringList{welcome, failure} << missing;
    // The same letters in lower case are refused: the first line is matched with its case.
    QTest::newRow("wrong header")
        << bookFile(100, 0, "pelnova210") << optionFile() << false
        << QStringList{u"ファイル読み込みエラー"_qs}
        << u"読み込まれたファイル (pelnova210.dat) はＰＥＬＮＯＶＡVer.2.10で使えない形式のファイルです"_qs;
    // The 14 bytes cut off are the whole last line, "03-0000-0001\r\n", so the entry has a name
    // and a reading but no number.
    QTest::newRow("cut entry") << bookFile(100, 1).chopped(14) << optionFile() << false
                               << QStringList{failure} << missing;
    // A book past the 16-bit slots is said to be too large, not to be missing.
    QTest::newRow("capacity above 32767")
        << bookFile(32768, 0) << optionFile() << false << QStringList{failure} << tooLarge;
    // The capacity of 32767 is itself within the limit, so that only the count, turned from 0 into
    // 40000, can be the cause of the refusal.
    QTest::newRow("count above 32767") << bookFile(32767, 0).replace(" 0 ", " 40000 ") << optionFile()
                                       << false << QStringList{failure} << tooLarge;
    QTest::newRow("welcome book above 32767")
        << bookFile(70000, 0, "START") << optionFile() << false << QStringList{welcome, failure} << tooLarge;
    // Taking 9 bytes off removes the dial mode line and leaves the twelve numbers whole.
    QTest::newRow("short settings") << bookFile(100, 0) << optionFile().chopped(9) << false
                                    << QStringList{failure} << missing;
    // "abc" stands in for the first line, the window's top; mid(8) keeps the rest of the settings
    // from the second number on.
    QTest::newRow("main place not a number")
        << bookFile(100, 0) << QByteArray("abc\r\n") + optionFile().mid(8) << false << QStringList{failure}
        << missing;
}

void TestMainWindow::startupFailures() {
    QFETCH(QByteArray, book);
    QFETCH(QByteArray, options);
    QFETCH(bool, starts);
    QFETCH(QStringList, titles);
    QFETCH(QString, lastText);
    MessageBox::Recorder rec;
    Program p;
    QCOMPARE(p.start(book, options), starts);
    QStringList seen;
    for (const auto& call : rec.calls) {
        seen << call.title;
    }
    // Comparing the titles as a list checks the number of boxes and their order at once: a welcome
    // comes before a failure.
    QCOMPARE(seen, titles);
    if (!starts) {
        const auto& last = rec.calls.back();
        QCOMPARE(last.icon, MessageBox::Icon::Critical);
        QCOMPARE(last.buttons, MessageBox::Buttons::Ok);
        QCOMPARE(last.text, lastText);
        // A failed start writes nothing.
        QCOMPARE(read(p.path("pelnova210.dat")), book);
        // Where there were no settings to begin with, none may have been created by the failed
        // start.
        QCOMPARE(read(p.path("OPTION.dat")), options.isNull() ? QByteArray("<missing>") : options);
    } else {
        // The plain welcome is the only box of a start that succeeds here; its row expects just
        // the one title.
        QCOMPARE(rec.calls[0].icon, MessageBox::Icon::None);
        QCOMPARE(rec.calls[0].text,
                 u"ＰＥＬＮＯＶＡVer2.10をダウンロードして頂き誠にありがとうございます"_qs);
    }
}

void TestMainWindow::startupRefusesWhatIsNoFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    // Both files are tried with each kind, since either one alone has to be enough to stop the
    // start.
    for (const char* file : {"pelnova210.dat", "OPTION.dat"}) {
        for (const QString& kind : HostilePaths::Kinds()) {
            QTest::addRow("%s: %s", file, qPrintable(kind)) << QString::fromLatin1(file) << kind;
        }
    }
}

// The start-up failure message, at once, and nothing written.
void TestMainWindow::startupRefusesWhatIsNoFile() {
    QFETCH(QString, file);
    QFETCH(QString, kind);
    MessageBox::Recorder rec;
    Program p;
    // The other file is a good one, so the failure can come only from the path under test.
    const QString other = file == u"OPTION.dat"_qs ? u"pelnova210.dat"_qs : u"OPTION.dat"_qs;
    write(p.folder + other, other == u"OPTION.dat"_qs ? optionFile() : bookFile(100, 1));
    QVERIFY(HostilePaths::Place(kind, p.folder + file));
    // QDir::System brings in what is neither file nor folder, such as links that lead nowhere,
    // which a plain listing would leave out. Equal lists before and after mean nothing was added
    // or removed.
    const QStringList before =
        QDir(p.folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    p.window = std::make_unique<MainWindow>(p.book, p.places, p.help, p.desktop, p.folder);
    QVERIFY(!p.window->Form_Load());
    // One box and no more: the refusal is not followed by a second message.
    QCOMPARE(rec.calls.size(), size_t(1));
    QCOMPARE(rec.calls.back().title, u"読み込みエラー"_qs);
    QCOMPARE(rec.calls.back().icon, MessageBox::Icon::Critical);
    QCOMPARE(QDir(p.folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), before);
}

// While a sync holds the book, the program says so before it reads the book, and writes no new one.
void TestMainWindow::syncWritingKeepsTheStartAway() {
    // Once with a book to read and once without: the second pass shows that the start does not
    // create a book while the lock is held.
    for (const bool bookThere : {true, false}) {
        MessageBox::Recorder rec;
        Program p;
        write(p.path("OPTION.dat"), optionFile());
        if (bookThere) {
            write(p.path("pelnova210.dat"), bookFile(100, 5));
        }
        // Held in sync to the end of the pass, so the lock is still taken when the program opens.
        const auto sync = FileLock::TakeBook(p.path("pelnova210.dat"), FileLock::Mode::Exclusive);
        QVERIFY(sync);
        QVERIFY(!p.open());
        QCOMPARE(rec.calls.size(), size_t(1));
        QCOMPARE(rec.calls.back().title, u"同期中"_qs);
        // The book on disk has five entries in the first pass, so a count of 0 shows that the
        // program stopped before reading it.
        QCOMPARE(p.book.Count(), 0);
        QCOMPARE(QFile::exists(p.path("pelnova210.dat")), bookThere);
    }
}

// A place saved on a monitor that has since been unplugged.
void TestMainWindow::placeOffEveryScreenComesBack() {
    MessageBox::Recorder rec;
    Program p;
    // The window's top would be -90000 / 15 = -6000 pixels and its left 150000 / 15 = 10000.
    // mid(16) takes the usual pair off the settings, so these two replace it.
    QVERIFY(p.start(bookFile(10, 0), QByteArray(" -90000 \r\n 150000 \r\n") + optionFile().mid(16)));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(screen.contains(p.window->pos()),
             qPrintable(QStringLiteral("%1,%2").arg(p.window->x()).arg(p.window->y())));
    // The top left corner alone could be on the screen with the rest of the window off it, so the
    // opposite corner is checked as well.
    QVERIFY(screen.contains(p.window->geometry().bottomRight()));
}

void TestMainWindow::listClickAndDialMode() {
    MessageBox::Recorder rec;
    Program p;
    QVERIFY(p.start(bookFile(10, 3)));
    // The settings start the program in dial mode, so it is switched off first to see a selection
    // made without it.
    p.child<QAction>("mnuNotdial")->trigger();
    QVERIFY(!p.enabled("mnuNotdial"));
    QVERIFY(p.enabled("mnuUsedial"));

    // Rows count from 0 and the names from 1, so row 1 is 名0002.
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
    // Dial mode by itself is not enough to offer the dial command; with the number display cleared
    // there is nothing to dial.
    p.child<QAction>("mnuUsedial")->trigger();
    QVERIFY(!p.shown("Image14"));
}

// A book edited by hand to hold texts far longer than the fields: the displays show their start,
// and a save writes them back whole.
void TestMainWindow::longTextsShownCutAndKeptWhole() {
    MessageBox::Recorder rec;
    Program p;
    // Both texts are past the 255 characters that are shown: the name by far, the number by 45.
    const QString name = QString(100000, u'名');
    const QString number = QString(300, u'1');
    const QByteArray bytes = "PELNOVA210\r\n 100 \r\n 2 \r\n" +
                             Cp932::Encode(name + u"\r\nな\r\n"_qs + number + u"\r\n短い\r\nみ\r\n2\r\n"_qs);
    QVERIFY(p.start(bytes));
    // The first 255 characters and an ellipsis, 256 in all. The second name is short and shows as
    // it is.
    QCOMPARE(p.list()->item(0)->text(), QString(255, u'名') + QChar(0x2026));
    QCOMPARE(p.list()->item(1)->text(), u"短い"_qs);
    p.list()->setCurrentRow(0);
    const QString shownNumber = QString(255, u'1') + QChar(0x2026);
    bool cut = false;
    // The label may show still less than the 256 characters, as far as its width allows, so the
    // helper judges the fit and reports through cut whether it was shortened.
    const QString problem = FittedProblem(p.child<QLabel>("Label11"), shownNumber, &cut);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(cut);
    // The tooltip is held to the same 255 characters, for the name and for the number on its
    // second line.
    QCOMPARE(p.child<QLabel>("Label11")->toolTip(),
             u"名前： "_qs + QString(255, u'名') + QChar(0x2026) + u'\n' + shownNumber);
    // The book keeps the whole name; only the display is cut. Its entries count from 1 where the
    // list's rows count from 0.
    QCOMPARE(p.book.Names(1), name);
    // Nothing was changed, but the save command is only on offer for a book marked changed.
    // Writing it back must give the bytes that were read.
    p.window->MarkDirty();
    p.child<QAction>("mnuSave")->trigger();
    QCOMPARE(read(p.path("pelnova210.dat")), bytes);
}

// A number too long for the display even in narrowed letters shows its beginning and "…", and
// the tooltip's second line has it whole; the dial takes it from the book, never from the display.
void TestMainWindow::longNumbersShownMarkedAndDialledWhole_data() {
    // Shared rows with the columns number and cut, the second telling whether the display is too
    // narrow for the number.
    AddLongNumberRows();
}

void TestMainWindow::longNumbersShownMarkedAndDialledWhole() {
    QFETCH(QString, number);
    QFETCH(bool, cut);
    // Made before the Program, so that it outlives the window that dials through it.
    FakeDesktop dialer;
    dialer.dialerRunning = true;
    MessageBox::Recorder rec;
    // Queued for the dial question, which has to be answered Yes before anything is sent to the
    // dialer.
    rec.Answer(MessageBox::Answer::Yes);
    Program p;
    const QString name = u"山田太郎"_qs;
    write(p.path("pelnova210.dat"),
          "PELNOVA210\r\n 100 \r\n 2 \r\n" + Cp932::Encode(name + u"\r\nやまだ\r\n"_qs + number +
                                                           u"\r\n和田\r\nわだ\r\n03-1234-5678\r\n"_qs));
    write(p.path("OPTION.dat"), optionFile());
    // Built here and not by start(), which would give the window the Program's own NoDesktop in
    // place of the recording one.
    p.window = std::make_unique<MainWindow>(p.book, p.places, p.help, dialer, p.folder);
    QVERIFY(p.window->Form_Load());
    p.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
    auto* display = p.child<QLabel>("Label11");
    // Kept before a number is shown, to compare with at the end, when the letters narrowed for a
    // long number must be back to normal.
    const QFont normal = display->font();

    p.list()->setCurrentRow(0);
    bool wasCut = false;
    const QString problem = FittedProblem(display, number, &wasCut);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(wasCut, cut);
    // The second line with the whole number is there only when the display had to cut it.
    QCOMPARE(display->toolTip(), u"名前： "_qs + name + (cut ? u'\n' + number : QString()));
    // A screen reader is given the whole number even where the display ends in an ellipsis.
    QCOMPARE(display->accessibleName(), number);

    p.child<QAction>("mnuSelectdial")->trigger();
    QCOMPARE(rec.calls.size(), size_t(1));
    QCOMPARE(rec.calls[0].text,
             u"名前： "_qs + name + u"\r\n電話番号："_qs + number + u" にダイヤルしますよろしいですか"_qs);
    // The dialer gets its keys in this order: the number after Alt+N, then Alt+D, and the name
    // after Alt+Shift+N. The extra brackets keep the list's commas from splitting the macro's
    // arguments.
    QCOMPARE(dialer.actions, (QStringList{u"activate ﾀﾞｲﾔﾗｰ"_qs, u"chord Alt+N"_qs, u"text "_qs + number,
                                          u"chord Alt+D"_qs, u"chord Alt+Shift+N"_qs, u"text "_qs + name}));

    // The next, short number shows whole in the letters of the form again.
    p.list()->setCurrentRow(1);
    QCOMPARE(display->text(), u"03-1234-5678"_qs);
    QCOMPARE(display->toolTip(), u"名前： 和田"_qs);
    QCOMPARE(display->font(), normal);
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
    // Mouse events go to the viewport, which is where an item view receives them and whose
    // coordinates visualItemRect uses.
    const auto click = [l](int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(l->viewport(), Qt::LeftButton, modifiers, l->visualItemRect(l->item(row)).center());
    };

    l->setFocus(Qt::TabFocusReason);
    // Getting the focus must leave no row current; with the first one already current, Down would
    // go on to the second.
    QCOMPARE(l->currentRow(), -1);
    QTest::keyClick(l, Qt::Key_Down);
    QCOMPARE(l->currentRow(), 0);
    QCOMPARE(number->text(), u"03-0000-0001"_qs);

    click(1);
    QCOMPARE(number->text(), u"03-0000-0002"_qs);
    p.window->ClearNumberDisplay();
    QVERIFY(!p.shown("Image14"));
    // The row is current already, so no change of row happens here, and the click itself has to
    // bring the number and the dial command back.
    click(1);
    QCOMPARE(number->text(), u"03-0000-0002"_qs);
    QCOMPARE(number->toolTip(), u"名前： 名0002"_qs);
    QVERIFY(p.shown("Image14"));
    QVERIFY(p.enabled("mnuSelectdial"));

    // Three ways that could leave a list without a selection: a click on the empty space 10 pixels
    // below the last row, a Ctrl+click on the selected name, and Ctrl+Space.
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
    // An empty title says that no dialog may open. The test compares it in these rows too, so one
    // that opened would fail them.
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
    // The save image is shown only for a changed book and the dial image only with an entry
    // selected; the image under test has to be visible to be clicked.
    p.window->MarkDirty();
    p.list()->setCurrentRow(0);
    auto* picture = p.window->findChild<QLabel*>(image);
    QVERIFY(!picture->isHidden());
    QSignalSpy triggered(p.window->findChild<QAction*>(action), &QAction::triggered);

    QString opened;
    // A shape that is neither expected nor used here, so that the later check cannot pass unless
    // the dialog was really seen.
    Qt::CursorShape pointerMeanwhile = Qt::BitmapCursor;
    QTimer closer;
    // A dialog run by exec() does not return to the test until it closes. The timer goes on firing
    // inside the dialog's own event loop, notes the title and the pointer there, and then rejects
    // it so that the click can return.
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
    // A press inside and a release 20 pixels to the right, which must not count as a click.
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(30, 10));
    QCOMPARE(triggered.count(), 0);
    QVERIFY(p.window->isVisible());

    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(opened, dialog);
    if (!dialog.isEmpty()) {
        // The arrow was seen while the dialog was open; once it has closed, the image has its
        // click pointer again.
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
    // A label without a pointer of its own takes over its parent's, here the frame's Hint. The
    // attribute shows that the arrow was set on the label itself.
    QVERIFY(number->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(number->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(sameCursor(p.child<QWidget>("Frame1")->cursor(), PointerCursor(Pointer::Hint)));
}

void TestMainWindow::f1ShowsMainHelp() {
    MessageBox::Recorder rec;
    Program p;
    // The two pages have different texts, so the last check can tell the main window's topic from
    // the contents. The file is in place before the start.
    write(p.path("PELNOVA210HELP.hlp"),
          u"<html><body><section id=\"contents\">目次のページ</section>"
          "<section id=\"topic-10\">メイン画面のページ</section></body></html>"_qs.toUtf8());
    QVERIFY(p.start(bookFile(100, 2)));
    p.window->show();
    // The key press needs an active window, not just one that is on the screen.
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
    // The mode read at the start is written back by the closing. The book is unchanged, so no
    // question comes between.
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
    // The last call, since the start on a START book has already recorded the welcome.
    QCOMPARE(rec.calls.back().title, u"保存の確認"_qs);
    QCOMPARE(rec.calls.back().text, u"内容を更新しました"_qs);
    QCOMPARE(rec.calls.back().icon, MessageBox::Icon::Information);
    // The save also replaces the first line: the book began as START and is PELNOVA210 from now
    // on, with its count raised to 1.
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
    // What cannot be read is asked about first; No asks for the save anyway.
    rec.Answer(MessageBox::Answer::No);
    QTest::mouseClick(p.child<QLabel>("Image5"), Qt::LeftButton);
    // The question about the unreadable book and then the error; no confirmation that the book was
    // saved.
    QCOMPARE(rec.calls.size(), size_t(2));
    QCOMPARE(rec.calls.front().title, u"保存の確認"_qs);
    // The changes stay marked and the save command on offer, so the user can try again.
    QVERIFY(p.window->IsDirty());
    QVERIFY(p.shown("Image5"));
    QCOMPARE(rec.calls.back().title, u"保存エラー"_qs);
    QCOMPARE(rec.calls.back().icon, MessageBox::Icon::Critical);
    // The folder is still there: the failed save did not clear it away to make room.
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
    // Yes gives the question and then the save's confirmation; No gives the question alone.
    QCOMPARE(rec.calls.size(), size_t(yes ? 2 : 1));
    // Equal to the old bytes exactly when the answer was No.
    QCOMPARE(read(p.path("pelnova210.dat")) == before, !yes);
    // The settings are written either way, with the main window's place in twips.
    const QByteArray options = read(p.path("OPTION.dat"));
    // The window was moved to 300, 150, and the top comes first: 150 * 15 = 2250 and 300 * 15 =
    // 4500. The third and fourth numbers, which are not this window's, are as they were.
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
    // Answers the closing question. The question about the folder in the book's place follows with
    // no answer queued for it, and the book still does not get saved.
    rec.Answer(MessageBox::Answer::Yes);
    QVERIFY(!p.window->close());
    QVERIFY(p.window->isVisible());
    QVERIFY(p.window->IsDirty());
    // A closing that is called off leaves the settings alone too, although the window goes on.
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
    // There is no Recorder in this test, so real boxes open. The helper has one button for each in
    // order: Yes for the closing question, Ok for the confirmation.
    RealBoxes boxes{QMessageBox::Yes, QMessageBox::Ok};
    QVERIFY(p.window->close());
    QCOMPARE(boxes.seen.size(), size_t(2));
    QCOMPARE(boxes.seen[0].text, u"ＰＥＬＮＯＶＡの内容が変更されています保存してから終了しますか"_qs);
    // The question can be left only by its buttons: it has no close button, and neither Esc nor a
    // close request ended it.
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

namespace {

// Runs a command and names what it reached: the dialog it opened (by class, which is also the
// form's object name; closed again at once), "saved" when the book file was written, "dial" when
// the dial question was asked, "help topic" or "help contents" for the page the viewer shows, and
// "exit" when the window closed. Several are joined by "+".
QString reached(Program& p, MessageBox::Recorder& rec, const std::function<void()>& command) {
    QStringList seen;
    QTimer poll;
    poll.setInterval(10);
    // The timer also fires inside a dialog's event loop, where command() is still waiting.
    // Rejecting the dialog lets command() return, and as it is then hidden, the next tick does not
    // count it again.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (dialog && dialog->isVisible()) {
                const QString cls = QString::fromLatin1(dialog->metaObject()->className());
                // A form whose object name differs from its class gives "class/name", which
                // matches no target, so the mismatch shows in the result.
                seen << (dialog->objectName() == cls ? cls : cls + u'/' + dialog->objectName());
                dialog->reject();
            }
        }
    });
    poll.start();
    command();
    // Time for about three ticks more, for a dialog that opens only after the command has
    // returned.
    QTest::qWait(30);
    poll.stop();
    // Tells a save only if the book on disk began with another first line, so the caller has to
    // start on a START book.
    if (read(p.path("pelnova210.dat")).startsWith("PELNOVA210")) {
        seen << u"saved"_qs;
    }
    // Looks through all the calls recorded so far, so those from before the command must have been
    // cleared.
    for (const auto& call : rec.calls) {
        if (call.title == u"ダイヤルの確認"_qs) {
            seen << u"dial"_qs;
        }
    }
    if (p.help.Window() && p.help.Window()->isVisible()) {
        const auto* text = p.help.Window()->findChild<QTextBrowser*>();
        const QString page = text ? text->toPlainText() : QString();
        // The words come from the help file the test wrote. "help ?" stands for a viewer that
        // shows neither page, and matches no target.
        seen << (page.contains(u"目次"_qs)     ? u"help contents"_qs
                 : page.contains(u"説明10"_qs) ? u"help topic"_qs
                                               : u"help ?"_qs);
    }
    if (!p.window->isVisible()) {
        seen << u"exit"_qs;
    }
    return seen.join(u'+');
}

} // namespace

// Each image, menu item and shortcut reaches its own dialog or action, and only that.
void TestMainWindow::commandsReachTheirTargets_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("target");
    struct Row {
        const char* how;
        const char* command;
        const char* target;
    };
    // A target is compared with the whole joined result, so a command that also reached something
    // else, say "saved+exit", fails its row. The same target comes up under click, menu and key
    // where a command has all three.
    const Row rows[] = {{"click", "Image1", "touroku"},     {"click", "Image3", "Del"},
                        {"click", "Image2", "henkou"},      {"click", "Image4", "maxhenkou"},
                        {"click", "Image5", "saved"},       {"click", "Image7", "exit"},
                        {"click", "Image8", "help topic"},  {"click", "Image14", "dial"},
                        {"menu", "mnuTouroku", "touroku"},  {"menu", "mnuDel", "Del"},
                        {"menu", "mnuHenkou", "henkou"},    {"menu", "mnuMax", "maxhenkou"},
                        {"menu", "mnuSave", "saved"},       {"menu", "mnuExit", "exit"},
                        {"menu", "mnuSelectdial", "dial"},  {"menu", "mnuVer", "Ver"},
                        {"menu", "mnuMhelp", "help topic"}, {"menu", "mnuHelp", "help contents"},
                        {"key", "Ctrl+Ins", "touroku"},     {"key", "Del", "Del"},
                        {"key", "Ctrl+H", "henkou"},        {"key", "Ctrl+M", "maxhenkou"},
                        {"key", "Ctrl+S", "saved"},         {"key", "Ctrl+Q", "exit"},
                        {"key", "Ctrl+D", "dial"}};
    for (const Row& row : rows) {
        QTest::addRow("%s %s", row.how, row.command)
            << QString::fromLatin1(row.how) << QString::fromLatin1(row.command)
            << QString::fromLatin1(row.target);
    }
}

void TestMainWindow::commandsReachTheirTargets() {
    QFETCH(QString, how);
    QFETCH(QString, command);
    QFETCH(QString, target);
    MessageBox::Recorder rec;
    Program p;
    write(p.path("PELNOVA210HELP.hlp"),
          u"<html><body><section id=\"contents\"><h1>目次</h1></section>"
          u"<section id=\"topic-10\"><h1>説明10</h1></section></body></html>"_qs.toUtf8());
    // Every command on offer: room and entries, unsaved changes, a selected entry in dial mode. The
    // book is still the welcome book, so that a save shows in its first line.
    QVERIFY(p.start(bookFile(10, 3, "START")));
    p.window->MarkDirty();
    p.list()->setCurrentRow(0);
    p.window->show();
    QVERIFY(QTest::qWaitForWindowActive(p.window.get()));
    p.list()->setFocus();
    // Drops the welcome box of the START book, so that reached() sees only what the command
    // brought about.
    rec.calls.clear();
    // No to a question: closing does not save, and the dial stops at its question.
    rec.Answer(MessageBox::Answer::No);

    std::function<void()> run;
    if (how == u"click") {
        auto* image = p.child<QLabel>(command.toLatin1().constData());
        QVERIFY(image && image->isVisible());
        // The pointer is taken by value, because run is called after the block that found the
        // image has ended.
        run = [image] {
            QTest::mousePress(image, Qt::LeftButton, {}, image->rect().center());
            QTest::mouseRelease(image, Qt::LeftButton, {}, image->rect().center());
        };
    } else if (how == u"menu") {
        auto* action = p.child<QAction>(command.toLatin1().constData());
        QVERIFY(action && action->isEnabled());
        run = [action] { action->trigger(); };
    } else {
        const QKeyCombination key = QKeySequence(command)[0];
        // Sent to whatever has the focus, as a user's key press would be, so the window has to be
        // active and the list focused by now.
        run = [key] { QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers()); };
    }
    QCOMPARE(reached(p, rec, run), target);
}

// Yes keeps the file and does not save, the reverse of the closing question, where Yes saves. The
// tests' answers below have to be read with that in mind.
const QString changedOnDisk =
    u"データーファイル(pelnova210.dat)"
    u"は、このＰＥＬＮＯＶＡが読み込んだ後（または保存した後）にほかのプログラムによって"
    "書き換えられています\r\n"
    "はい：書き換えられたファイルをそのまま残し、保存しません（この画面の変更は保存されないまま残ります）\r\n"
    "いいえ：ファイルを上書きして、この画面の内容を保存します（ほかのプログラムによる変更は失われます）"_qs;

void TestMainWindow::saveOverAnotherProgramsSave_data() {
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("Yes keeps the other's file") << false;
    QTest::newRow("No overwrites it") << true;
}

// Two programs on one folder: the second to save is told, and by default keeps the first one's
// book; its own changes then stay unsaved.
void TestMainWindow::saveOverAnotherProgramsSave() {
    QFETCH(bool, overwrite);
    MessageBox::Recorder rec;
    TwoPrograms two;
    QVERIFY(two.start());
    Program& first = two.first;
    Program& second = two.second;
    const QByteArray firstSaved = two.firstSaved;
    // The first program's own save confirmation; the second program's boxes therefore begin at
    // index 1.
    QCOMPARE(rec.calls.size(), size_t(1));

    // The second program's book does not have the first one's 一, so saving it over the file would
    // lose that entry.
    second.change(u"二"_qs);
    // No is the answer that overwrites.
    rec.Answer(overwrite ? MessageBox::Answer::No : MessageBox::Answer::Yes);
    second.child<QAction>("mnuSave")->trigger();
    QCOMPARE(rec.calls[1].title, u"保存の確認"_qs);
    QCOMPARE(rec.calls[1].text, changedOnDisk);
    QCOMPARE(rec.calls[1].buttons, MessageBox::Buttons::YesNo);
    if (!overwrite) {
        QCOMPARE(rec.calls.size(), size_t(2));
        QCOMPARE(read(first.path("pelnova210.dat")), firstSaved);
        // Keeping the other's file is not a save: the second program's changes stay marked as
        // unsaved.
        QVERIFY(second.window->IsDirty());
        return;
    }
    QCOMPARE(rec.calls.size(), size_t(3));
    QCOMPARE(rec.calls[2].text, u"内容を更新しました"_qs);
    QVERIFY(!second.window->IsDirty());
    QVERIFY(read(first.path("pelnova210.dat")).contains(Cp932::Encode(u"二"_qs)));
    // Its own save is no one else's: the next one is not questioned.
    second.change(u"三"_qs);
    second.child<QAction>("mnuSave")->trigger();
    QCOMPARE(rec.calls.size(), size_t(4));
    QCOMPARE(rec.calls[3].text, u"内容を更新しました"_qs);
}

// The answers run as in changedOnDisk: Yes leaves what is there, No writes over it.
const QString unreadableOnDisk =
    u"データーファイル(pelnova210.dat)を読み込めませんでした（ほかのプログラムによって置き換えられたか、"
    "大きすぎるか、読み取りが許されていないファイルです）\r\n"
    "はい：ファイルをそのまま残し、保存しません（この画面の変更は保存されないまま残ります）\r\n"
    "いいえ：ファイルを上書きして、この画面の内容を保存します（今あるファイルの内容は失われます）"_qs;

void TestMainWindow::saveOverWhatCannotBeRead_data() {
    QTest::addColumn<QString>("inPlace");
    QTest::addColumn<bool>("overwrite");
    for (const char* inPlace : {"over the read limit", "a folder"}) {
        QTest::addRow("%s, Yes keeps it", inPlace) << QString::fromLatin1(inPlace) << false;
    }
#if defined(Q_OS_UNIX)
    // QFile::link makes a shortcut file on Windows, not a link.
    QTest::addRow("a link that leads nowhere, Yes keeps it") << u"a link that leads nowhere"_qs << false;
#endif
    // Of the things put in place, only the large file is tried with No here; for a folder that
    // ends in the save error, which saveFailureKeepsChanges covers.
    QTest::addRow("over the read limit, No overwrites it") << u"over the read limit"_qs << true;
    // The empty name puts nothing in the removed book's place. The flag has no effect in this row,
    // because no question is asked.
    QTest::addRow("nothing at all") << QString() << false;
}

// Another program put in the book's place what cannot be read: the save asks, as when the book
// was changed, and by default keeps it. Only when nothing has the name is the save not asked.
void TestMainWindow::saveOverWhatCannotBeRead() {
    QFETCH(QString, inPlace);
    QFETCH(bool, overwrite);
    MessageBox::Recorder rec;
    Program p;
    QVERIFY(p.start(bookFile(100, 0)));
    const QString book = p.path("pelnova210.dat");
    QVERIFY(QFile::remove(book));
    if (inPlace == u"over the read limit") {
        QFile big(book);
        QVERIFY(big.open(QIODevice::WriteOnly));
        // 17,000,000 bytes, made by setting the length and not by writing contents.
        QVERIFY(big.resize(17 * 1000 * 1000));
    } else if (inPlace == u"a folder") {
        QVERIFY(QDir(p.folder).mkdir("pelnova210.dat"));
    } else if (inPlace == u"a link that leads nowhere") {
        // The second name is the link and the first what it points to, which is never created. A
        // test for existence follows links and would call this path free, though the name is
        // taken.
        QVERIFY(QFile::link(p.path("elsewhere.dat"), book));
    }
    const QFileInfo before(book);
    p.change(u"二"_qs);
    rec.Answer(overwrite ? MessageBox::Answer::No : MessageBox::Answer::Yes);
    p.child<QAction>("mnuSave")->trigger();
    // With nothing there to lose, the save goes through with its confirmation alone and creates
    // the book again.
    if (inPlace.isEmpty()) {
        QCOMPARE(rec.calls.size(), size_t(1));
        QCOMPARE(rec.calls[0].text, u"内容を更新しました"_qs);
        QVERIFY(read(book).contains(Cp932::Encode(u"二"_qs)));
        return;
    }
    // Checked before calls[0] is read, so that a missing question fails the test and does not run
    // past the end of the list.
    QVERIFY(rec.calls.size() >= 1);
    QCOMPARE(rec.calls[0].title, u"保存の確認"_qs);
    QCOMPARE(rec.calls[0].text, unreadableOnDisk);
    QCOMPARE(rec.calls[0].buttons, MessageBox::Buttons::YesNo);
    if (!overwrite) {
        QCOMPARE(rec.calls.size(), size_t(1));
        QVERIFY(p.window->IsDirty());
        const QFileInfo after(book);
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.size(), before.size());
        // A save written through the link would have created the file it points to.
        QVERIFY(!QFileInfo::exists(p.path("elsewhere.dat")));
        return;
    }
    QCOMPARE(rec.calls.size(), size_t(2));
    QCOMPARE(rec.calls[1].text, u"内容を更新しました"_qs);
    QVERIFY(!p.window->IsDirty());
    QVERIFY(read(book).contains(Cp932::Encode(u"二"_qs)));
}

// The closing question's Yes asks the same; keeping the other's book keeps the window open, with
// its changes, and writes nothing.
void TestMainWindow::closingOverAnotherProgramsSave() {
    MessageBox::Recorder rec;
    TwoPrograms two;
    QVERIFY(two.start());
    Program& first = two.first;
    Program& second = two.second;
    const QByteArray firstSaved = two.firstSaved;
    const QByteArray options = read(first.path("OPTION.dat"));

    second.window->show();
    second.change(u"二"_qs);
    // The first Yes is for the closing question and means save; the second is for the changed file
    // and means keep it, so nothing gets saved.
    rec.Answer(MessageBox::Answer::Yes);
    rec.Answer(MessageBox::Answer::Yes);
    QVERIFY(!second.window->close());
    QCOMPARE(rec.calls.size(), size_t(3));
    QCOMPARE(rec.calls[1].text, u"ＰＥＬＮＯＶＡの内容が変更されています保存してから終了しますか"_qs);
    QCOMPARE(rec.calls[2].text, changedOnDisk);
    QVERIFY(second.window->isVisible());
    QVERIFY(second.window->IsDirty());
    QCOMPARE(read(first.path("pelnova210.dat")), firstSaved);
    // The settings are not written either, as the window has not closed.
    QCOMPARE(read(first.path("OPTION.dat")), options);
}

// The converter writes a new book while the program is open: the program's save asks first.
void TestMainWindow::saveOverAConversion() {
    MessageBox::Recorder rec;
    Program p;
    QVERIFY(p.start(bookFile(100, 0)));
    write(p.path("pelnova200.dat"), "PELNOVA200\r\n 100 \r\n 1 \r\nname\r\nreading\r\n03\r\n");
    // Writes over the book the program has already read, as another program's save would.
    QVERIFY(ConvertFile(p.path("pelnova200.dat"), p.path("pelnova210.dat"), ConvertTo210));
    const QByteArray converted = read(p.path("pelnova210.dat"));
    p.change(u"一"_qs);
    // No answer is queued, so the Recorder gives its own, and with that the converter's book is
    // kept.
    p.child<QAction>("mnuSave")->trigger();
    QCOMPARE(rec.calls.size(), size_t(1));
    QCOMPARE(rec.calls[0].text, changedOnDisk);
    QCOMPARE(read(p.path("pelnova210.dat")), converted);
}

void TestMainWindow::sessionEndAsksAsClosingDoes_data() {
    QTest::addColumn<bool>("mayAsk");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Yes saves") << true << true << true;
    QTest::newRow("No saves nothing") << true << false << false;
    // The yes column has no effect here: without leave to ask, no box may appear and the book
    // stays unsaved.
    QTest::newRow("no leave to ask") << false << true << false;
}

// The session manager's request to save: the closing's question and the settings, the window
// staying open until the session ends it.
void TestMainWindow::sessionEndAsksAsClosingDoes() {
    QFETCH(bool, mayAsk);
    QFETCH(bool, yes);
    QFETCH(bool, saved);
    MessageBox::Recorder rec;
    Program p;
    const QByteArray before = bookFile(100, 0);
    QVERIFY(p.start(before));
    p.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
    p.window->move(300, 150);
    p.change(u"一"_qs);
    rec.Answer(yes ? MessageBox::Answer::Yes : MessageBox::Answer::No);
    // True in all three rows: neither the answer No nor the lack of leave to ask holds up the end
    // of the session.
    QVERIFY(p.window->CommitData(mayAsk));
    // The question and the confirmation for Yes, the question alone for No, and nothing without
    // leave to ask.
    QCOMPARE(rec.calls.size(), size_t(mayAsk ? (yes ? 2 : 1) : 0));
    if (mayAsk) {
        QCOMPARE(rec.calls[0].text, u"ＰＥＬＮＯＶＡの内容が変更されています保存してから終了しますか"_qs);
    }
    QCOMPARE(read(p.path("pelnova210.dat")) != before, saved);
    // After a No, or with no question asked, the changes are still marked, since the window may go
    // on if the session does not end.
    QCOMPARE(p.window->IsDirty(), !saved);
    // The settings are written in each row, with the moved window's 150 * 15 = 2250 and 300 * 15 =
    // 4500.
    QVERIFY(read(p.path("OPTION.dat")).startsWith(" 2250 \r\n 4500 \r\n"));
    QVERIFY(p.window->isVisible());
}

// Yes, but the book cannot be written: the session manager is asked to go on running.
void TestMainWindow::sessionEndKeepsRunningWhenTheSaveFails() {
    MessageBox::Recorder rec;
    Program p;
    QVERIFY(p.start(bookFile(100, 0)));
    QVERIFY(QFile::remove(p.path("pelnova210.dat")));
    QVERIFY(QDir(p.folder).mkdir("pelnova210.dat"));
    p.change(u"一"_qs);
    // Answered No, this call would give true, as in the rows above; false here comes from the save
    // that did not succeed.
    QVERIFY(!p.window->CommitData(true));
    QVERIFY(p.window->IsDirty());
}

// Gives the test program its main(), with a QApplication because the tests use widgets. The class
// is defined in a source file, so its moc output has to be included after it.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
