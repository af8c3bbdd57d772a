// Real keystrokes under Xvfb: the X11 desktop layer typing into the real stand-in dialer, and
// the dial command driving it, with the dialer already running and started by the command.
#include "../dialing/DialerReport.h"
#include "desktop/Desktop.h"
#include "desktop/WindowSystem.h"
#include "dialing/DialSelected.h"
#include "widgets/JapaneseUi.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr int arrival = 15000; // ms for keys to reach the dialer, generous for the sanitizer build

const QString mainTitle = QStringLiteral("ＰＥＬＮＯＶＡVer2.10");

// The stand-in dialer as a child of the test, reporting to a file of its own.
class RunningDialer {
public:
    explicit RunningDialer(const QString& report) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PELNOVA_DIALER_REPORT"), report);
        env.insert(QStringLiteral("PELNOVA_DIALER_NO_HANDOFF"), QStringLiteral("1"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(QStringLiteral(DIALER_PROGRAM), QStringList());
    }
    ~RunningDialer() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    RunningDialer(const RunningDialer&) = delete;
    RunningDialer& operator=(const RunningDialer&) = delete;

    bool Started() { return process_.waitForStarted(5000); }

private:
    QProcess process_;
};

// A window of our own with a field that takes whatever keys reach it.
std::unique_ptr<QLineEdit> Field(const QString& title) {
    auto field = std::make_unique<QLineEdit>();
    field->setWindowTitle(title);
    field->resize(300, 40);
    field->show();
    return field;
}

} // namespace

class TestDialE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void keystrokesArrive_data();
    void keystrokesArrive();
    void exactTitleBeatsPrefix();
    void prefixWhenNoExactTitle();
    void minimisedDialerComesBack();
    void dialSelectedIntoRunningDialer();
    void dialSelectedStartsDialer();

private:
    // The user's focus sits in the phone book's main window, as it does when the dial command runs.
    void FocusMainWindow() {
        QVERIFY(desktop->ActivateWindow(mainTitle));
        QTRY_VERIFY(mainWindow->hasFocus());
    }
    QString Report() const { return folder.filePath(QStringLiteral("report.txt")); }

    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<QLineEdit> mainWindow;
    QTemporaryDir folder;
};

void TestDialE2E::initTestCase() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "run under an X server");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(folder.isValid());
    desktop = CreateDesktop();
    mainWindow = Field(mainTitle);
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow.get(), arrival));
}

void TestDialE2E::init() {
    QFile::remove(Report());
    mainWindow->clear();
}

void TestDialE2E::keystrokesArrive_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::newRow("Japanese name") << QStringLiteral("0312345678") << QStringLiteral("山田太郎");
    QTest::newRow("key syntax characters")
        << QStringLiteral("+81(3)1234-5678") << QStringLiteral("%+^~(){}[]");
    QTest::newRow("mixed") << QStringLiteral("03 1234 5678")
                           << QStringLiteral(
                                  "ﾔﾏﾀﾞ 山田 太郎%様 ｻﾝ(営業部) é ｱｲｳｴｵ 一二三四五六七八九十百千万");
}

void TestDialE2E::keystrokesArrive() {
    QFETCH(QString, number);
    QFETCH(QString, name);
    RunningDialer dialer(Report());
    QVERIFY(dialer.Started());
    QTRY_VERIFY_WITH_TIMEOUT(desktop->WindowExists(DialerWindowTitle()), arrival);
    FocusMainWindow();
    QVERIFY(!desktop->WindowIsActive(DialerWindowTitle()));
    QVERIFY(desktop->WindowIsActive(mainTitle));

    QVERIFY(desktop->ActivateWindow(DialerWindowTitle()));
    QVERIFY(desktop->WindowIsActive(DialerWindowTitle()));
    QVERIFY(!desktop->WindowIsActive(mainTitle));
    // A number typed before leaves the focus in the number field; Alt+N selects it all the
    // same, and the number typed next replaces it.
    QVERIFY(desktop->SendChord(QKeyCombination(Qt::AltModifier, Qt::Key_N)));
    QVERIFY(desktop->SendText(QStringLiteral("03-0000-1000")));
    QVERIFY(desktop->SendChord(QKeyCombination(Qt::AltModifier, Qt::Key_N)));
    QVERIFY(desktop->SendText(number));
    QVERIFY(desktop->SendChord(QKeyCombination(Qt::AltModifier, Qt::Key_D)));
    QVERIFY(desktop->SendChord(QKeyCombination(Qt::AltModifier | Qt::ShiftModifier, Qt::Key_N)));
    QVERIFY(desktop->SendText(name));

    QTRY_COMPARE_WITH_TIMEOUT(ReadDialerReport(Report()).name, name, arrival);
    const DialerReport report = ReadDialerReport(Report());
    QCOMPARE(report.number, number);
    QCOMPARE(report.calls, QStringList{number + u'\t' + name});
    QCOMPARE(mainWindow->text(), QString());
}

// Another window whose title only begins with the dialer's must not get the keys.
void TestDialE2E::exactTitleBeatsPrefix() {
    RunningDialer dialer(Report());
    QVERIFY(dialer.Started());
    QTRY_VERIFY_WITH_TIMEOUT(desktop->WindowExists(DialerWindowTitle()), arrival);
    // Shown after the dialer's window, so that the wait above cannot have been met by it.
    const auto decoy = Field(QStringLiteral("ﾀﾞｲﾔﾗｰ の使い方"));
    QVERIFY(QTest::qWaitForWindowExposed(decoy.get(), arrival));
    FocusMainWindow();
    QVERIFY(!desktop->WindowIsActive(DialerWindowTitle()));
    QVERIFY(desktop->WindowIsActive(mainTitle));

    QVERIFY(desktop->ActivateWindow(DialerWindowTitle()));
    QVERIFY(desktop->WindowIsActive(DialerWindowTitle()));
    QVERIFY(!desktop->WindowIsActive(mainTitle));
    QVERIFY(desktop->SendChord(QKeyCombination(Qt::AltModifier, Qt::Key_N)));
    QVERIFY(desktop->SendText(QStringLiteral("0120")));
    QTRY_COMPARE_WITH_TIMEOUT(ReadDialerReport(Report()).number, QStringLiteral("0120"), arrival);
    QCOMPARE(decoy->text(), QString());
    QCOMPARE(mainWindow->text(), QString());
}

void TestDialE2E::prefixWhenNoExactTitle() {
    const auto other = Field(QStringLiteral("ﾀﾞｲﾔﾗｰ - 通話中"));
    QVERIFY(QTest::qWaitForWindowExposed(other.get(), arrival));
    FocusMainWindow();
    QVERIFY(desktop->WindowExists(DialerWindowTitle()));
    QVERIFY(desktop->ActivateWindow(DialerWindowTitle()));
    // This window is our own, and a process cannot read the keyboard map while it types, so
    // only characters on the keyboard go here.
    QVERIFY(desktop->SendText(QStringLiteral("{1}+(2)")));
    QTRY_COMPARE_WITH_TIMEOUT(other->text(), QStringLiteral("{1}+(2)"), arrival);
    QCOMPARE(mainWindow->text(), QString());
}

// A minimised dialer still counts as running: it is brought back, not started a second time.
void TestDialE2E::minimisedDialerComesBack() {
    if (qEnvironmentVariableIsEmpty("PELNOVA_TEST_WM")) {
        QSKIP("windows are minimised only by a window manager");
    }
    RunningDialer dialer(Report());
    QVERIFY(dialer.Started());
    QTRY_VERIFY_WITH_TIMEOUT(desktop->WindowExists(DialerWindowTitle()), arrival);
    FocusMainWindow();
    QCOMPARE(
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^ﾀﾞｲﾔﾗｰ$"),
                           QStringLiteral("windowminimize"), QStringLiteral("--sync")}),
        0);
    // The window manager hides the frame around the client a moment later; only then is the
    // dialer as a user leaves it.
    QTest::qWait(1000);
    QVERIFY(desktop->WindowExists(DialerWindowTitle()));
    QVERIFY(desktop->ActivateWindow(DialerWindowTitle()));
    QVERIFY(desktop->SendChord(QKeyCombination(Qt::AltModifier, Qt::Key_N)));
    QVERIFY(desktop->SendText(QStringLiteral("0120")));
    QTRY_COMPARE_WITH_TIMEOUT(ReadDialerReport(Report()).number, QStringLiteral("0120"), arrival);
    QCOMPARE(mainWindow->text(), QString());
}

// Twice in a row: the second call's number replaces the first in the number field.
void TestDialE2E::dialSelectedIntoRunningDialer() {
    RunningDialer dialer(Report());
    QVERIFY(dialer.Started());
    QTRY_VERIFY_WITH_TIMEOUT(desktop->WindowExists(DialerWindowTitle()), arrival);
    MessageBox::Recorder boxes;
    // A dialer path that cannot start: any attempt to start one would show up as a message.
    const QString nowhere = folder.filePath(QStringLiteral("no-dialer"));

    FocusMainWindow();
    DialSelected(mainWindow.get(), QStringLiteral("0312345678"), QStringLiteral("山田太郎"), *desktop,
                 nowhere);
    QTRY_COMPARE_WITH_TIMEOUT(ReadDialerReport(Report()).name, QStringLiteral("山田太郎"), arrival);

    FocusMainWindow();
    DialSelected(mainWindow.get(), QStringLiteral("06-9876-5432"), QStringLiteral("%+^~(){}[]"), *desktop,
                 nowhere);
    QTRY_COMPARE_WITH_TIMEOUT(ReadDialerReport(Report()).name, QStringLiteral("%+^~(){}[]"), arrival);

    const DialerReport report = ReadDialerReport(Report());
    QCOMPARE(report.number, QStringLiteral("06-9876-5432"));
    QCOMPARE(report.calls, (QStringList{QStringLiteral("0312345678\t山田太郎"),
                                        QStringLiteral("06-9876-5432\t%+^~(){}[]")}));
    QCOMPARE(boxes.calls.size(), size_t(2)); // the two questions, nothing else
    QCOMPARE(boxes.calls[0].text,
             QStringLiteral("名前： 山田太郎\r\n電話番号：0312345678 にダイヤルしますよろしいですか"));
    QCOMPARE(mainWindow->text(), QString());
}

void TestDialE2E::dialSelectedStartsDialer() {
    QVERIFY(!desktop->WindowExists(DialerWindowTitle()));
    QTemporaryDir programFolder;
    QVERIFY(programFolder.isValid());
    const QString program = programFolder.filePath(QStringLiteral("pelnova-dialer"));
    QVERIFY(QFile::copy(QStringLiteral(DIALER_PROGRAM), program));
    // The started dialer inherits these.
    qputenv("PELNOVA_DIALER_REPORT", Report().toLocal8Bit());
    qputenv("PELNOVA_DIALER_NO_HANDOFF", "1");
    MessageBox::Recorder boxes;

    FocusMainWindow();
    DialSelected(mainWindow.get(), QStringLiteral("0312345678"), QStringLiteral("山田太郎"), *desktop,
                 program);
    QTRY_COMPARE_WITH_TIMEOUT(ReadDialerReport(Report()).name, QStringLiteral("山田太郎"), arrival);

    const DialerReport report = ReadDialerReport(Report());
    QCOMPARE(report.number, QStringLiteral("0312345678"));
    QCOMPARE(report.calls, QStringList{QStringLiteral("0312345678\t山田太郎")});
    QCOMPARE(boxes.calls.size(), size_t(1));
    QCOMPARE(mainWindow->text(), QString());
    QVERIFY(report.pid > 0);
    QCOMPARE(::kill(pid_t(report.pid), SIGTERM), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!desktop->WindowExists(DialerWindowTitle()), arrival);
}

int main(int argc, char* argv[]) {
    ChooseWindowSystem();
    QApplication app(argc, argv);
    TestDialE2E test;
    return QTest::qExec(&test, argc, argv);
}

#include "dial_e2e.moc"
