/*
 * Tests the desktop layer in two parts. The rules for picking a window title and splitting a key
 * chord are plain functions, run over tables of rows. The object from CreateDesktop is then used
 * with DISPLAY removed, to show that programs still start by full path while window operations
 * report failure. The variable belongs to the whole process and is not restored, so each of those
 * tests removes it before creating its desktop.
 */
#include "desktop/Desktop.h"
#include "storage/AppFolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void titleMatching_data();
    void titleMatching();
    void chordKeys_data();
    void chordKeys();
    void dialerBesideTheProgram();
    void startsOnlyByFullPath();
    void noDisplayFailsQuietly();
};

void TestDesktop::titleMatching_data() {
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<int>("match");
    // The expected number is an index into the titles. The prefix match stands first here, so a
    // search that stopped at the first hit would give 0 instead of 1.
    const QStringList both{u"ﾀﾞｲﾔﾗｰ - 通話中"_qs, u"ﾀﾞｲﾔﾗｰ"_qs};
    QTest::newRow("exact beats an earlier prefix") << both << u"ﾀﾞｲﾔﾗｰ"_qs << 1;
    QTest::newRow("prefix when no exact")
        << QStringList{u"メモ帳"_qs, u"ﾀﾞｲﾔﾗｰ - 通話中"_qs} << u"ﾀﾞｲﾔﾗｰ"_qs << 1;
    QTest::newRow("first of several prefixes")
        << QStringList{u"ﾀﾞｲﾔﾗｰ 1"_qs, u"ﾀﾞｲﾔﾗｰ 2"_qs} << u"ﾀﾞｲﾔﾗｰ"_qs << 0;
    QTest::newRow("title inside another is no match")
        << QStringList{u"新しいﾀﾞｲﾔﾗｰ"_qs} << u"ﾀﾞｲﾔﾗｰ"_qs << -1;
    QTest::newRow("full-width is another title") << QStringList{u"ダイヤラー"_qs} << u"ﾀﾞｲﾔﾗｰ"_qs << -1;
    QTest::newRow("case counts") << QStringList{u"dialer"_qs} << u"Dialer"_qs << -1;
    // Every title starts with an empty string, and the first one here even equals it, so the rule
    // has to refuse empty text on its own.
    QTest::newRow("empty text matches nothing") << QStringList{QString(), u"x"_qs} << QString() << -1;
    QTest::newRow("no windows") << QStringList() << u"ﾀﾞｲﾔﾗｰ"_qs << -1;
}

// Both desktop layers pick the window by this rule.
void TestDesktop::titleMatching() {
    QFETCH(QStringList, titles);
    QFETCH(QString, wanted);
    QFETCH(int, match);
    QCOMPARE(MatchWindowTitle(titles, wanted), match);
}

void TestDesktop::chordKeys_data() {
    QTest::addColumn<QKeyCombination>("chord");
    QTest::addColumn<QString>("keys"); // control, alt, shift and the key; empty: not sent
    QTest::newRow("Alt+N") << QKeyCombination(Qt::AltModifier, Qt::Key_N) << u"-a-N"_qs;
    // Fixed places, with a dash for a modifier not held: control none, alt a, shift s, then the
    // key, giving "-asN".
    QTest::newRow("Alt+Shift+N") << QKeyCombination(Qt::AltModifier | Qt::ShiftModifier, Qt::Key_N)
                                 << u"-asN"_qs;
    QTest::newRow("Ctrl+Z") << QKeyCombination(Qt::ControlModifier, Qt::Key_Z) << u"c--Z"_qs;
    QTest::newRow("digit") << QKeyCombination(Qt::AltModifier, Qt::Key_0) << u"-a-0"_qs;
    QTest::newRow("letter alone") << QKeyCombination(Qt::Key_A) << u"---A"_qs;
    QTest::newRow("Meta is not sent") << QKeyCombination(Qt::MetaModifier, Qt::Key_N) << QString();
    QTest::newRow("keypad is not sent") << QKeyCombination(Qt::KeypadModifier, Qt::Key_1) << QString();
    QTest::newRow("Return is not sent") << QKeyCombination(Qt::AltModifier, Qt::Key_Return) << QString();
    QTest::newRow("punctuation is not sent") << QKeyCombination(Qt::AltModifier, Qt::Key_Plus) << QString();
}

// Both desktop layers send what this split gives.
void TestDesktop::chordKeys() {
    QFETCH(QKeyCombination, chord);
    QFETCH(QString, keys);
    const std::optional<ChordKeys> split = SplitChord(chord);
    // An empty expectation means the split must give no value, so a chord that is wrongly accepted
    // fails here before its keys are looked at.
    QCOMPARE(split.has_value(), !keys.isEmpty());
    if (split) {
        QString shown;
        shown += QChar(split->control ? u'c' : u'-');
        shown += QChar(split->alt ? u'a' : u'-');
        shown += QChar(split->shift ? u's' : u'-');
        shown += QChar(split->key);
        QCOMPARE(shown, keys);
    }
}

void TestDesktop::dialerBesideTheProgram() {
    // The name is appended without a separator, so AppFolder() has to end in one for the path to
    // lie inside that folder.
    QCOMPARE(DialerProgramPath(), AppFolder() + u"pelnova-dialer"_qs);
    QCOMPARE(DialerWindowTitle(), u"ﾀﾞｲﾔﾗｰ"_qs);
}

// A bare name would be looked up on the search path or in the working folder: never.
void TestDesktop::startsOnlyByFullPath() {
    qunsetenv("DISPLAY");
    auto desktop = CreateDesktop();
    // A shell by this name is normally on the search path, so a refusal comes from the form of the
    // name and not from a missing program.
    QVERIFY(!desktop->StartProgram(u"sh"_qs));
    QVERIFY(!desktop->StartProgram(u"./sh"_qs));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(!desktop->StartProgram(dir.filePath(u"missing"_qs)));
    // Started in its own folder, without waiting for it.
    const QString program = dir.filePath(u"ダイヤラー"_qs);
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes under another name and renames when done. The test polls for "started",
    // and without the rename it could read the file before pwd had filled it.
    script.write("#!/bin/sh\npwd > started.part && mv started.part started\n");
    // Closing flushes the text, and Linux refuses to execute a file still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(desktop->StartProgram(program));
    // A process of its own, which a busy machine may start late.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(u"started"_qs)), 60000);
    QFile started(dir.filePath(u"started"_qs));
    QVERIFY(started.open(QIODevice::ReadOnly));
    // canonicalPath resolves symbolic links in the temporary path, and trimmed drops the newline
    // that pwd adds.
    QCOMPARE(QString::fromLocal8Bit(started.readAll()).trimmed(), QDir(dir.path()).canonicalPath());
}

// Without an X server every window operation reports failure instead of ending the program.
void TestDesktop::noDisplayFailsQuietly() {
    qunsetenv("DISPLAY");
    auto desktop = CreateDesktop();
    QVERIFY(!desktop->WindowExists(DialerWindowTitle()));
    QVERIFY(!desktop->ActivateWindow(DialerWindowTitle()));
    QVERIFY(!desktop->SendChord(QKeyCombination(Qt::AltModifier, Qt::Key_N)));
    QVERIFY(!desktop->SendText(u"山田太郎"_qs));
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "test_desktop.moc"
