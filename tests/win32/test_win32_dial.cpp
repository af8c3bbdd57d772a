// The dial command through the real Win32 layer (SendInput, window activation, starting the
// dialer by its path) into the Win32 stand-in dialer, under Wine on a display of its own.
#include "desktop/Desktop.h"
#include "dialing/DialSelected.h"
#include "widgets/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <windows.h>
// Our own names, which <windows.h> takes for macros.
#undef CreateDesktop
#undef MessageBox

namespace {

// The hyphens are typed too: the number field must end up with exactly this text.
const QString number = QStringLiteral("03-1234-5678");
// Characters that a keystroke-description syntax would read as modifiers and groups.
const QString name = QStringLiteral("山田太郎%+^~(){}[]");

// Turns lines such as "keys=N D SN" into a map from "keys" to "N D SN". A file that is missing or
// can't be opened gives an empty map, so callers that poll simply try again.
QMap<QString, QString> readReport(const QString& path) {
    QMap<QString, QString> values;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            const qsizetype equals = line.indexOf(u'=');
            // Only the first "=" divides a line, so a value may contain more of them. Lines
            // without one, such as the empty last line, are skipped.
            if (equals > 0) {
                values.insert(line.left(equals), line.mid(equals + 1));
            }
        }
    }
    return values;
}

// A null class name matches top-level windows of any class by title alone. The cast holds because
// wchar_t is 16 bits wide on Windows.
HWND windowTitled(const QString& title) {
    return FindWindowW(nullptr, reinterpret_cast<const wchar_t*>(title.utf16()));
}

// Starts the stand-in with its report going to reportPath; the window is there on return.
bool startStandIn(const QString& reportPath, const QString& title, int show) {
    qputenv("PELNOVA_DIALER_REPORT", QDir::toNativeSeparators(reportPath).toLocal8Bit());
    // Both parts are quoted so that spaces don't split them; the title arrives as the first
    // argument. CreateProcessW may write into the command line, so it needs a modifiable buffer.
    std::wstring commandLine = L"\"" +
                               QDir::toNativeSeparators(QStringLiteral(STAND_IN_DIALER)).toStdWString() +
                               L"\" \"" + title.toStdWString() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = WORD(show);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    // Closing the handles leaves the process running; closeWindowsTitled finds it again through
    // its window.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The window appears before the first report is written, so both are awaited. A report left
    // from an earlier run would satisfy this too soon, which is why cleanup() deletes them.
    return QTest::qWaitFor([&] { return windowTitled(title) != nullptr && QFile::exists(reportPath); },
                           10000);
}

// Ends the process behind each window of that title until none is left.
void closeWindowsTitled(const QString& title) {
    while (HWND window = windowTitled(title)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        // Trying again would find the same window for ever, so a process that can't be opened ends
        // the loop.
        if (!process) {
            return;
        }
        TerminateProcess(process, 0);
        // Termination finishes in its own time; waiting keeps the loop from finding the dying
        // window again and lets go of the program file before cleanup() removes it.
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
}

int windowsTitled(const QString& title) {
    int count = 0;
    HWND window = nullptr;
    // Each search continues behind the window found last; the null at the start means from the
    // top.
    while (
        (window = FindWindowExW(nullptr, window, nullptr, reinterpret_cast<const wchar_t*>(title.utf16())))) {
        ++count;
    }
    return count;
}

} // namespace

class TestWin32Dial : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void dialerPathIsInTheSystemFolder();
    void keysIntoRunningDialer();
    void startedByItsPathWhenNoneRuns();
    void minimisedDialerIsRestored();
    void nothingTypedWhenTheDialerCannotComeUp();
    void keysOnlyWhileTheDialerIsInFront();

private:
    // These two are not slots, so QTest doesn't run them as tests. A failed check inside them
    // returns only from the helper, and the calling test goes on.
    void dialAndAnswerYes();
    void expectDial(const QString& report);

    QTemporaryDir dir_;
    QWidget main_;
    std::unique_ptr<Desktop> desktop_ = CreateDesktop();
};

void TestWin32Dial::initTestCase() {
    QVERIFY(dir_.isValid());
    main_.setWindowTitle(QStringLiteral("test_win32_dial"));
    main_.resize(200, 100);
    main_.show();
    // The tests dial from a window that is in front, as a user would.
    QVERIFY(QTest::qWaitForWindowActive(&main_));
}

// Runs after each test, failed or not. The processes go first, because Windows doesn't delete a
// program file that is running. Whatever lies at DialerProgramPath() is removed, and removing a
// file that isn't there does no harm.
void TestWin32Dial::cleanup() {
    closeWindowsTitled(DialerWindowTitle());
    closeWindowsTitled(QStringLiteral("witness"));
    QFile::remove(DialerProgramPath());
    QFile::remove(dir_.filePath("report.txt"));
    QFile::remove(dir_.filePath("witness.txt"));
    main_.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main_));
}

void TestWin32Dial::dialerPathIsInTheSystemFolder() {
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    QVERIFY(length > 0);
    // The returned length leaves out the closing null. A system folder of C:\Windows\system32
    // gives C:\Windows\system32\Dialer.exe.
    QCOMPARE(QDir::toNativeSeparators(DialerProgramPath()),
             QString::fromWCharArray(system, int(length)) + QStringLiteral("\\Dialer.exe"));
}

void TestWin32Dial::dialAndAnswerYes() {
    // The recorder must exist and hold its answer before the dial asks. Exactly one call means the
    // confirmation came up and no error box followed.
    MessageBox::Recorder rec;
    rec.Answer(MessageBox::Answer::Yes);
    DialSelected(&main_, number, name, *desktop_, DialerProgramPath());
    QCOMPARE(rec.calls.size(), size_t(1));
    QCOMPARE(rec.calls.front().title, QStringLiteral("ダイヤルの確認"));
}

void TestWin32Dial::expectDial(const QString& report) {
    // The keys are on their way when the dial returns; the dialer takes them in its own time.
    QTRY_COMPARE_WITH_TIMEOUT(readReport(report).value("name"), name, 10000);
    // The name is typed last, so once it is complete the other values are final and can be
    // compared without waiting.
    const QMap<QString, QString> r = readReport(report);
    QCOMPARE(r.value("number"), number);
    // Alt+N before the number, Alt+D after it, Alt+Shift+N before the name.
    QCOMPARE(r.value("keys"), QStringLiteral("N D SN"));
    QCOMPARE(r.value("chars"), number + name);
}

void TestWin32Dial::keysIntoRunningDialer() {
    const QString report = dir_.filePath("report.txt");
    QVERIFY(startStandIn(report, DialerWindowTitle(), SW_SHOWNORMAL));
    // The same process id afterwards shows that the running dialer was used and no second one took
    // its place.
    const QString pid = readReport(report).value("pid");
    main_.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main_));

    dialAndAnswerYes();
    expectDial(report);
    QCOMPARE(readReport(report).value("pid"), pid);
    QCOMPARE(windowsTitled(DialerWindowTitle()), 1);
}

void TestWin32Dial::startedByItsPathWhenNoneRuns() {
    // QFile::copy doesn't overwrite, so this fails if a file is already at that path.
    QVERIFY(QFile::copy(QStringLiteral(STAND_IN_DIALER), DialerProgramPath()));
    const QString report = dir_.filePath("report.txt");
    // startStandIn isn't used here, so the variable is set directly for the dialer that the dial
    // command will start.
    qputenv("PELNOVA_DIALER_REPORT", QDir::toNativeSeparators(report).toLocal8Bit());
    QVERIFY(!desktop_->WindowExists(DialerWindowTitle()));

    dialAndAnswerYes();
    expectDial(report);
    QCOMPARE(readReport(report).value("started"), QStringLiteral("normal"));
    QCOMPARE(windowsTitled(DialerWindowTitle()), 1);
}

void TestWin32Dial::minimisedDialerIsRestored() {
    const QString report = dir_.filePath("report.txt");
    // Minimised without being activated, so the main window stays in front.
    QVERIFY(startStandIn(report, DialerWindowTitle(), SW_SHOWMINNOACTIVE));
    QCOMPARE(readReport(report).value("started"), QStringLiteral("minimised"));
    // The handle is kept so that the checks after the dial look at this very window.
    HWND dialer = windowTitled(DialerWindowTitle());
    QTRY_VERIFY(IsIconic(dialer));

    dialAndAnswerYes();
    expectDial(report);
    QVERIFY(!IsIconic(dialer));
    QCOMPARE(GetForegroundWindow(), dialer);
}

void TestWin32Dial::nothingTypedWhenTheDialerCannotComeUp() {
    // No dialer running and none in the system folder; another window has the keyboard.
    QVERIFY(!QFile::exists(DialerProgramPath()));
    const QString witness = dir_.filePath("witness.txt");
    QVERIFY(startStandIn(witness, QStringLiteral("witness"), SW_SHOWNORMAL));
    HWND other = windowTitled(QStringLiteral("witness"));
    SetForegroundWindow(other);
    QTRY_COMPARE(GetForegroundWindow(), other);

    MessageBox::Recorder rec;
    rec.Answer(MessageBox::Answer::Yes);
    DialSelected(&main_, number, name, *desktop_, DialerProgramPath());
    // The confirmation, then the error.
    QCOMPARE(rec.calls.size(), size_t(2));
    QCOMPARE(rec.calls.back().title, QStringLiteral("ダイヤルエラー"));
    QVERIFY(rec.calls.back().text.startsWith(QStringLiteral("ダイヤラーを起動できませんでした")));
    // Whatever was typed would have arrived by now.
    QTest::qWait(1000);
    const QMap<QString, QString> r = readReport(witness);
    // A missing value would also read as empty, but startStandIn has already made sure that the
    // report exists.
    QCOMPARE(r.value("keys"), QString());
    QCOMPARE(r.value("chars"), QString());
    QCOMPARE(main_.windowTitle(), QStringLiteral("test_win32_dial"));
}

// Another window that comes to the front after the dialer has been activated gets none of the keys
// meant for the dialer, and the dialer none either.
void TestWin32Dial::keysOnlyWhileTheDialerIsInFront() {
    const QString report = dir_.filePath("report.txt");
    const QString witness = dir_.filePath("witness.txt");
    QVERIFY(startStandIn(report, DialerWindowTitle(), SW_SHOWNORMAL));
    QVERIFY(startStandIn(witness, QStringLiteral("witness"), SW_SHOWNORMAL));
    // The dialer has to be activated first: the sends below are refused because it has lost the
    // front since, not because it was never chosen.
    QVERIFY(desktop_->ActivateWindow(DialerWindowTitle()));
    HWND other = windowTitled(QStringLiteral("witness"));
    SetForegroundWindow(other);
    QTRY_COMPARE(GetForegroundWindow(), other);

    // Both calls must report the refusal, and the reports must show that nothing was sent all the
    // same.
    QVERIFY(!desktop_->SendChord(QKeyCombination(Qt::AltModifier, Qt::Key_N)));
    QVERIFY(!desktop_->SendText(number));
    QTest::qWait(1000);
    for (const QString& path : {report, witness}) {
        const QMap<QString, QString> r = readReport(path);
        QCOMPARE(r.value("keys"), QString());
        QCOMPARE(r.value("chars"), QString());
    }
    // Back in front, the dialer takes them.
    QVERIFY(desktop_->ActivateWindow(DialerWindowTitle()));
    // The same chord and text as before, so only the window in front makes the difference.
    QVERIFY(desktop_->SendChord(QKeyCombination(Qt::AltModifier, Qt::Key_N)));
    QVERIFY(desktop_->SendText(number));
    QTRY_COMPARE_WITH_TIMEOUT(readReport(report).value("number"), number, 10000);
    QCOMPARE(readReport(witness).value("chars"), QString());
}

// Makes the QApplication before the test object, whose main_ is a widget and needs one.
QTEST_MAIN(TestWin32Dial)
#include "test_win32_dial.moc"
