/*
 * Drives the converter window with scripted file dialogs and recorded message boxes, and checks
 * what it shows, where its controls sit and what it leaves on disk. The same Form1 serves two
 * converters, told apart by the ConverterTexts it is built from, so several tests run once for
 * each. A conversion test queues paths in the dialog recorder, clicks the browse button and then
 * the convert button, and compares the recorded calls, the files in a temporary folder and whether
 * the window is still visible. Answers must be queued before the clicks that use them, because the
 * results are read right after the click.
 */
#include "converters/Form1.h"
#include "storage/BookFile.h"
#include "tests/support/HostilePaths.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

// Lets a pointer to the texts be a test data column, which needs a type known to Qt's meta-type
// system. The macro specialises a Qt template, so it has to stand at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(const ConverterTexts*)

namespace {

// A file that cannot be opened reads as empty, so an output that was never written shows up as a
// failed comparison with the expected bytes.
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll();
}

// Replaces whatever the file held. The bytes are flushed when f is destroyed, so a caller may
// convert the file as soon as this returns. A failed open is recorded as a test failure, but
// QVERIFY returns only from this helper, not from the test that called it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Hidden entries are included so that a leftover with a dot name would be noticed as well, and
// sorting by name lets a test compare with a literal list.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A shown converter window with its controls found by name.
struct Window {
    // Waiting for exposure makes sure the window system has really put the window up before a test
    // sends clicks or keys to it.
    explicit Window(const ConverterTexts& texts) : form(texts) {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    // Looks up by object name and type together; the result is null if either does not fit.
    QLabel* label(const char* name) { return form.findChild<QLabel*>(name); }
    QPushButton* button(const char* name) { return form.findChild<QPushButton*>(name); }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Browse to in, then convert to out.
    void convert(FileDialog::Recorder& dialogs, const QString& in, const QString& out) {
        // Answers are used up in the order queued: the first goes to the browse dialog, the second
        // to the save dialog.
        dialogs.Answer(in);
        dialogs.Answer(out);
        click("Command1");
        click("Command2");
    }

    Form1 form;
};

// One entry of three lines (name, reading, number) after two leading lines. This is input for the
// first converter.
const QByteArray v120Book = " 100 \r\n 1 \r\nname\r\nreading\r\n03\r\n";
// The same book behind a START line: what the first converter makes of v120Book, and an input that
// the second one writes out unchanged.
const QByteArray v200Book = "START\r\n 100 \r\n 1 \r\nname\r\nreading\r\n03\r\n";

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it fills the table whose rows the slot of the same name fetches.
class TestConverterWindow : public QObject {
    Q_OBJECT
private slots:
    void startState_data();
    void startState();
    void geometry_data();
    void geometry();
    void browseShowsPathAndEnablesConvert_data();
    void browseShowsPathAndEnablesConvert();
    void cancelledBrowseChangesNothing();
    void cancelledSaveOpensNoFile();
    void successConfirmsAndCloses_data();
    void successConfirmsAndCloses();
    void failureKeepsWindowOpen();
    void inputThatIsNoFileEndsSilently_data();
    void inputThatIsNoFileEndsSilently();
    void placement();
    void keyboard();
};

// Only the two instruction texts differ between the converters at the start; the other values
// startState checks are common to both.
void TestConverterWindow::startState_data() {
    QTest::addColumn<const ConverterTexts*>("texts");
    QTest::addColumn<QString>("label1");
    QTest::addColumn<QString>("label4");
    QTest::newRow("PELCONV200")
        << &pelconv200Texts
        << u"1. ＰＥＬＮＯＶＡVer1.00かVer1.20のデーターファイル（pelnova.dat）を選択して下さい"_qs
        << u"2. ＰＥＬＮＯＶＡVer2.00が入ってるフォルダに pelnova200.dat というファイル名で変換して下さい"_qs;
    QTest::newRow("PELCONV210")
        << &pelconv210Texts
        << u"1. ＰＥＬＮＯＶＡVer2.00のデーターファイル（pelnova200.dat）を選択して下さい"_qs
        << u"2. ＰＥＬＮＯＶＡVer2.10が入ってるフォルダに pelnova210.dat というファイル名で変換して下さい"_qs;
}

void TestConverterWindow::startState() {
    QFETCH(const ConverterTexts*, texts);
    QFETCH(QString, label1);
    QFETCH(QString, label4);
    Window w(*texts);
    QCOMPARE(w.form.windowTitle(), u"データーファイル変換"_qs);
    // Equal minimum and maximum sizes keep the user from resizing the window, which suits controls
    // placed at fixed positions.
    QCOMPARE(w.form.size(), QSize(315, 184));
    QCOMPARE(w.form.minimumSize(), w.form.maximumSize());
    const Qt::WindowFlags flags = w.form.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);

    QCOMPARE(w.label("Label1")->text(), label1);
    QCOMPARE(w.label("Label2")->text(), u"フルパス"_qs);
    QCOMPARE(w.label("Label3")->text(), QString());
    QCOMPARE(w.label("Label4")->text(), label4);
    for (const char* name : {"Label1", "Label2", "Label3", "Label4"}) {
        QVERIFY2(w.label(name)->wordWrap(), name);
        QCOMPARE(w.label(name)->textFormat(), Qt::PlainText); // a folder may be named like markup
        // The mask leaves the horizontal flags out of the comparison, so only alignment to the top
        // is required.
        QCOMPARE(w.label(name)->alignment() & Qt::AlignVertical_Mask, Qt::AlignTop);
    }
    QCOMPARE(w.button("Command1")->text(), u"参照(&B)..."_qs);
    QCOMPARE(w.button("Command2")->text(), u"変換(&H)..."_qs);
    // Convert has nothing to work on until a file is chosen, so it starts disabled while the path
    // label is empty.
    QVERIFY(w.button("Command1")->isEnabled());
    QVERIFY(!w.button("Command2")->isEnabled());
}

// Positions are given in twips, 15 to the pixel, and every value here is a multiple of 15, so the
// division in geometry() loses nothing.
void TestConverterWindow::geometry_data() {
    QTest::addColumn<const ConverterTexts*>("texts");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("twips");
    // The first element names std::pair so that the type of the list can be deduced; the second is
    // then converted to it.
    for (const auto& [program, texts] :
         {std::pair{"PELCONV200", &pelconv200Texts}, {"PELCONV210", &pelconv210Texts}}) {
        // The path label is the one control that differs: 495 twips give 33 pixels for the first
        // converter, 735 give 49 for the second.
        const int label3Height = texts == &pelconv200Texts ? 495 : 735;
        const std::pair<const char*, QRect> controls[] = {
            {"Label1", {120, 120, 4335, 375}},          {"Label2", {120, 720, 735, 255}},
            {"Label3", {960, 720, 2415, label3Height}}, {"Command1", {3600, 720, 855, 375}},
            {"Label4", {120, 1560, 4335, 495}},         {"Command2", {3600, 2280, 855, 375}},
        };
        for (const auto& [control, rect] : controls) {
            // Program and control together make each row name unique, such as "PELCONV210 Label3";
            // two programs with six controls give twelve rows.
            QTest::addRow("%s %s", program, control) << texts << QString::fromLatin1(control) << rect;
        }
    }
}

void TestConverterWindow::geometry() {
    QFETCH(const ConverterTexts*, texts);
    QFETCH(QString, control);
    QFETCH(QRect, twips);
    // The form is never shown, so the positions must already be right once the constructor is
    // done.
    Form1 form(*texts);
    const auto* widget = form.findChild<QWidget*>(control);
    QVERIFY(widget);
    // For example, Command2 at 3600, 2280 with size 855 by 375 must sit at 240, 152 with size 57
    // by 25.
    QCOMPARE(widget->geometry(),
             QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
}

// The filter is compared as the raw "description|pattern|" string handed to the dialog, closing
// bar included.
void TestConverterWindow::browseShowsPathAndEnablesConvert_data() {
    QTest::addColumn<const ConverterTexts*>("texts");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::newRow("PELCONV200") << &pelconv200Texts
                                << u"Ver1.00かVer1.20のデーターファイル（pelnova.dat）の選択"_qs
                                << u"ＰＥＬＮＯＶＡデーターファイル(pelnova.dat)|pelnova.dat|"_qs;
    QTest::newRow("PELCONV210")
        << &pelconv210Texts << u"Ver2.00のデーターファイル（pelnova200.dat）の選択"_qs
        << u"ＰＥＬＮＯＶＡVer2.00データーファイル(pelnova200.dat)|pelnova200.dat|"_qs;
}

void TestConverterWindow::browseShowsPathAndEnablesConvert() {
    QFETCH(const ConverterTexts*, texts);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    FileDialog::Recorder dialogs;
    MessageBox::Recorder boxes;
    Window w(*texts);
    // A path with a space, Japanese text, a tag and an entity, all of which the label must hold
    // unaltered. The test never creates the file, yet browsing accepts it and enables Convert
    // without any message.
    const QString path = u"/ホーム/<i>古い ファイル &amp;/pelnova.dat"_qs;
    dialogs.Answer(path);
    w.click("Command1");
    QCOMPARE(dialogs.calls.size(), size_t(1));
    QCOMPARE(dialogs.calls[0].kind, FileDialog::Call::OpenFile);
    QCOMPARE(dialogs.calls[0].title, title);
    QCOMPARE(dialogs.calls[0].filter, filter);
    QCOMPARE(w.label("Label3")->text(), QDir::toNativeSeparators(path));
    QVERIFY(w.button("Command2")->isEnabled());
    QVERIFY(boxes.calls.empty());
}

// A cancelled browse keeps what was there, whether nothing was chosen yet or a file was: Convert
// then still reads the file chosen before.
void TestConverterWindow::cancelledBrowseChangesNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString in = dir.filePath("pelnova.dat");
    const QString out = dir.filePath("pelnova200.dat");
    writeFile(in, v120Book);
    FileDialog::Recorder dialogs;
    MessageBox::Recorder boxes;
    Window w(pelconv200Texts);

    // An empty optional plays the user's cancel.
    dialogs.Answer(std::nullopt);
    w.click("Command1");
    QCOMPARE(dialogs.calls.size(), size_t(1));
    QCOMPARE(w.label("Label3")->text(), QString());
    QVERIFY(!w.button("Command2")->isEnabled());

    // The first click takes the file and the second is cancelled, which with the cancel above
    // makes three dialogs in all.
    dialogs.Answer(in);
    dialogs.Answer(std::nullopt);
    w.click("Command1");
    w.click("Command1");
    QCOMPARE(dialogs.calls.size(), size_t(3));
    QCOMPARE(w.label("Label3")->text(), QDir::toNativeSeparators(in));
    QVERIFY(w.button("Command2")->isEnabled());

    // The label alone would not prove that the path was kept; converting does, because the output
    // has to be the chosen book with its START line added.
    dialogs.Answer(out);
    w.click("Command2");
    QCOMPARE(readFile(out), "START\r\n" + v120Book);
    QCOMPARE(boxes.calls.size(), size_t(1));
}

void TestConverterWindow::cancelledSaveOpensNoFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString in = dir.filePath("pelnova200.dat");
    writeFile(in, v200Book);
    FileDialog::Recorder dialogs;
    MessageBox::Recorder boxes;
    Window w(pelconv210Texts);
    dialogs.Answer(in);
    w.click("Command1");

    dialogs.Answer(std::nullopt);
    w.click("Command2");
    QCOMPARE(dialogs.calls.size(), size_t(2));
    QCOMPARE(dialogs.calls[1].kind, FileDialog::Call::SaveFile);
    // The listing shows that cancelling created nothing at all, not even a temporary file beside
    // the input.
    QCOMPARE(entriesOf(dir.path()), QStringList{"pelnova200.dat"});
    QCOMPARE(readFile(in), v200Book);
    QVERIFY(boxes.calls.empty());
    QVERIFY(w.form.isVisible());
    QVERIFY(w.button("Command2")->isEnabled());
}

// sample names a file in the test data folder. defaultName serves twice: as the name the save
// dialog must suggest and as the name the test answers with.
void TestConverterWindow::successConfirmsAndCloses_data() {
    QTest::addColumn<const ConverterTexts*>("texts");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("defaultName");
    QTest::addColumn<QString>("sample");
    QTest::newRow("PELCONV200") << &pelconv200Texts << u"ＰＥＬＮＯＶＡVer2.00データーファイルに変換"_qs
                                << u"ＰＥＬＮＯＶＡVer2.00ファイル|pelnova200.dat|"_qs << u"pelnova200.dat"_qs
                                << u"conv_pelnova.dat"_qs;
    QTest::newRow("PELCONV210") << &pelconv210Texts << u"ＰＥＬＮＯＶＡVer2.10データーファイルに変換"_qs
                                << u"ＰＥＬＮＯＶＡVer2.10データーファイル|pelnova210.dat|"_qs
                                << u"pelnova210.dat"_qs << u"conv_pelnova200.dat"_qs;
}

void TestConverterWindow::successConfirmsAndCloses() {
    QFETCH(const ConverterTexts*, texts);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QFETCH(QString, defaultName);
    QFETCH(QString, sample);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString in = dir.filePath(sample);
    const QString out = dir.filePath(defaultName);
    // Converting a copy keeps the test data untouched and the output in a folder that is removed
    // afterwards.
    QVERIFY(QFile::copy(TEST_DATA + sample, in));
    // An output from earlier is already there, so the conversion has to replace its content.
    writeFile(out, "old");

    FileDialog::Recorder dialogs;
    MessageBox::Recorder boxes;
    Window w(*texts);
    dialogs.Answer(in);
    dialogs.Answer(out);
    // The program's own event loop: it must end once the window closes.
    QTimer::singleShot(0, &w.form, [&w] {
        // These clicks run inside exec() below, because a zero timer fires only once the loop
        // turns. Clicking before exec() would close the window before there was a loop to end.
        w.click("Command1");
        w.click("Command2");
    });
    // If the window stays open, the loop is ended after ten seconds with code 1, so the comparison
    // with 0 fails instead of the run hanging.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    connect(&giveUp, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    giveUp.start(10000);
    QCOMPARE(QApplication::exec(), 0);

    QCOMPARE(dialogs.calls.size(), size_t(2));
    QCOMPARE(dialogs.calls[1].kind, FileDialog::Call::SaveFile);
    QCOMPARE(dialogs.calls[1].title, title);
    QCOMPARE(dialogs.calls[1].filter, filter);
    QCOMPARE(dialogs.calls[1].defaultName, defaultName);
    QCOMPARE(boxes.calls.size(), size_t(1));
    QCOMPARE(boxes.calls[0].title, u"変換完了の確認"_qs);
    QCOMPARE(boxes.calls[0].text, u"変換が終わりました"_qs);
    QCOMPARE(boxes.calls[0].icon, MessageBox::Icon::Information);
    QCOMPARE(boxes.calls[0].buttons, MessageBox::Buttons::Ok);
    QVERIFY(!w.form.isVisible());

    const QByteArray written = readFile(out);
    QVERIFY(written.startsWith("START\r\n 100 \r\n"));
    // The first converter only puts a START line in front, so its output can be compared byte for
    // byte. The second one's output is loaded as a book and compared field by field.
    if (texts == &pelconv200Texts) {
        QCOMPARE(written, "START\r\n" + readFile(in));
    } else {
        PhoneBook book;
        QCOMPARE(ReadBook(written, book).outcome, LoadOutcome::Loaded);
        QCOMPARE(book.Count(), int16_t(2));
        // Entries count from 1. The first one has long fields: 12 × 5 + 4 = 64 characters of name,
        // 6 × 10 + 4 = 64 of reading and 3 × 10 + 2 = 32 of number, all of which must survive
        // whole.
        QCOMPARE(book.Names(1), u"山川谷海空"_qs.repeated(12) + u"山川谷海"_qs);
        QCOMPARE(book.Readings(1), u"やまかわたにうみそら"_qs.repeated(6) + u"やまかわ"_qs);
        QCOMPARE(book.Numbers(1), u"０１２３４５６７８９"_qs.repeated(3) + u"０１"_qs);
        QCOMPARE(book.Names(2), u"佐藤花子"_qs);
    }
}

// An input that ends inside an entry: nothing is said, nothing written, and the window stays
// ready for another try.
void TestConverterWindow::failureKeepsWindowOpen() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString broken = dir.filePath("broken.dat");
    const QString missing = dir.filePath("missing.dat");
    const QString good = dir.filePath("pelnova200.dat");
    const QString out = dir.filePath("pelnova210.dat");
    // The name and the reading are there, but the file stops before the number line that v200Book
    // ends with.
    writeFile(broken, "PELNOVA200\r\n 100 \r\n 1 \r\nname\r\nreading\r\n");
    writeFile(good, v200Book);
    FileDialog::Recorder dialogs;
    MessageBox::Recorder boxes;
    Window w(pelconv210Texts);

    // missing is never created, so the second round covers an input that cannot be opened. Both
    // rounds use the same window, and the folder must still hold just the two files written above.
    for (const QString& in : {broken, missing}) {
        w.convert(dialogs, in, out);
        QVERIFY(boxes.calls.empty());
        QVERIFY(w.form.isVisible());
        QVERIFY(!QFile::exists(out));
        QCOMPARE(entriesOf(dir.path()), QStringList({"broken.dat", "pelnova200.dat"}));
    }

    // One message box in total shows that the window recovered and that the two failed rounds
    // added none.
    w.convert(dialogs, good, out);
    QCOMPARE(boxes.calls.size(), size_t(1));
    QVERIFY(!w.form.isVisible());
    QCOMPARE(readFile(out), v200Book);
}

// The rows come from a shared helper, which has to supply the kind column fetched below.
void TestConverterWindow::inputThatIsNoFileEndsSilently_data() {
    HostilePaths::AddRows();
}

// Both converters end the conversion at once, silently, with no output; then a real file
// converts.
void TestConverterWindow::inputThatIsNoFileEndsSilently() {
    QFETCH(QString, kind);
    for (const ConverterTexts* texts : {&pelconv200Texts, &pelconv210Texts}) {
        // Each converter gets a fresh folder, so nothing placed or written for the first can
        // affect the second.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString in = dir.filePath("input.dat");
        const QString out = dir.filePath("output.dat");
        // Checked so that a kind that could not be set up fails here, rather than letting the test
        // pass on a merely missing input.
        QVERIFY(HostilePaths::Place(kind, in));
        FileDialog::Recorder dialogs;
        MessageBox::Recorder boxes;
        Window w(*texts);
        w.convert(dialogs, in, out);
        QVERIFY(boxes.calls.empty());
        QVERIFY(w.form.isVisible());
        QVERIFY(!QFile::exists(out));

        const QString good = dir.filePath("good.dat");
        // Each converter needs a book in its own input layout. The same window is used again, so
        // this also shows that a new choice replaces the bad one.
        writeFile(good, texts == &pelconv200Texts ? v120Book : v200Book);
        w.convert(dialogs, good, out);
        QCOMPARE(boxes.calls.size(), size_t(1));
        QVERIFY(QFile::exists(out));
    }
}

void TestConverterWindow::placement() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    Window centred(pelconv200Texts);
    // Qt sets this attribute when a window is positioned explicitly, so it tells a form that
    // places itself from one that leaves its place to the window system.
    QVERIFY(centred.form.testAttribute(Qt::WA_Moved));
    // Under a window manager (the end-to-end run) the frame, title bar included, is centred. The
    // frame as the window system has it: the widget's own copy may lag behind.
    const auto frame = [&] { return centred.form.windowHandle()->frameGeometry(); };
    // The variable announces a window manager. Its frame arrives some time after the window is
    // shown, so wait until the frame is taller than the form before measuring.
    if (!qEnvironmentVariableIsEmpty("PELNOVA_TEST_WM")) {
        QTRY_VERIFY(frame().height() > centred.form.height());
    }
    // A function rather than a value, so that each retry below measures anew. A total of one pixel
    // is allowed for rounding: an offset of 1, 0 passes, 1, 1 does not.
    const auto offset = [&] { return frame().center() - screen.center(); };
    QTRY_VERIFY2(offset().manhattanLength() <= 1,
                 qPrintable(QStringLiteral("off by %1, %2").arg(offset().x()).arg(offset().y())));

    // Left to the window system.
    Window placed(pelconv210Texts);
    QVERIFY(!placed.form.testAttribute(Qt::WA_Moved));
}

// Tab goes from browse to convert; Enter on a focused button presses it; the access keys press
// their buttons.
void TestConverterWindow::keyboard() {
    FileDialog::Recorder dialogs;
    MessageBox::Recorder boxes;
    Window w(pelconv210Texts);
    // Without an active window there is no focus widget, and the checks below would have nothing
    // to look at.
    w.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    QCOMPARE(QApplication::focusWidget(), w.button("Command1"));

    dialogs.Answer(u"/tmp/pelnova200.dat"_qs);
    QTest::keyClick(w.button("Command1"), Qt::Key_Return);
    QCOMPARE(dialogs.calls.size(), size_t(1));
    QVERIFY(w.button("Command2")->isEnabled());

    // Tab passes over disabled buttons, so it reaches Convert only because a file was chosen
    // first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.button("Command2"));
    // No answer is queued for this dialog or the two after it; the calls are still recorded, and
    // no message box may follow.
    QTest::keyClick(w.button("Command2"), Qt::Key_Enter);
    QCOMPARE(dialogs.calls.size(), size_t(2));
    QCOMPARE(dialogs.calls[1].kind, FileDialog::Call::SaveFile);

    // An access key presses its button the way a click looks: a moment later.
    QTest::keyClick(&w.form, Qt::Key_B, Qt::AltModifier);
    QTRY_COMPARE(dialogs.calls.size(), size_t(3));
    QCOMPARE(dialogs.calls[2].kind, FileDialog::Call::OpenFile);
    QTest::keyClick(&w.form, Qt::Key_H, Qt::AltModifier);
    QTRY_COMPARE(dialogs.calls.size(), size_t(4));
    QCOMPARE(dialogs.calls[3].kind, FileDialog::Call::SaveFile);
    QVERIFY(boxes.calls.empty());
}

// Widgets, focus and exec() need the QApplication that this main function creates.
QTEST_MAIN(TestConverterWindow)
#include "test_converterwindow.moc"
