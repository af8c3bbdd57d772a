/*
 * Runs the choice of window system on pairs of DISPLAY and QT_QPA_PLATFORM values and reads the
 * result back from the environment. On Linux a display with no platform given leads to xcb and a
 * given platform is kept; elsewhere the variable must stay as it was.
 */
#include "desktop/WindowSystem.h"

#include <QTest>

// Which window system the programs ask Qt for, from the environment they start in.
class TestWindowSystem : public QObject {
    Q_OBJECT
private slots:
    void choice_data();
    void choice();
};

void TestWindowSystem::choice_data() {
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("chosen");
    QTest::newRow("X display, nothing given") << QByteArray(":0") << QByteArray() << QByteArray("xcb");
    QTest::newRow("user's offscreen")
        << QByteArray(":0") << QByteArray("offscreen") << QByteArray("offscreen");
    QTest::newRow("user's wayland") << QByteArray(":0") << QByteArray("wayland") << QByteArray("wayland");
    QTest::newRow("no display") << QByteArray() << QByteArray() << QByteArray();
}

void TestWindowSystem::choice() {
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, chosen);
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    const QByteArray savedPlatform = qgetenv("QT_QPA_PLATFORM");
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", given);
    ChooseWindowSystem();
    const QByteArray result = qgetenv("QT_QPA_PLATFORM");
    // Restored before comparing, because a failed QCOMPARE returns at once and would leave the
    // changed values to later rows.
    qputenv("DISPLAY", savedDisplay);
    qputenv("QT_QPA_PLATFORM", savedPlatform);
#if defined(Q_OS_LINUX)
    QCOMPARE(result, chosen);
#else
    QCOMPARE(result, given);
#endif
}

QTEST_GUILESS_MAIN(TestWindowSystem)
#include "test_windowsystem.moc"
