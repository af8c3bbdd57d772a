/*
 * Checks which window title counts as the dialer's, where the dialer program is expected, how a
 * program is started and what happens without a display. Title matching is table-driven: each row
 * goes through a matcher on Qt strings and one on wide strings, and both must return the same
 * index, or -1 for no match. The two cases that create a desktop clear DISPLAY first, so they
 * behave alike with or without an X server.
 */
#include "platform/Desktop.h"
#include "platform/win32/TitleMatch.h"
#include "storage/AppFolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void titleMatching_data();
    void titleMatching();
    void dialerBesideTheProgram();
    void startsOnlyByFullPath();
    void noDisplayFailsQuietly();
};

void TestDesktop::titleMatching_data() {
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<int>("match");
    // The longer title comes first on purpose: a search that took the first prefix it met would
    // answer 0, while the exact title at index 1 has to win.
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
    // Any title starts with the empty string, so a bare prefix test would answer 0 here; an empty
    // wanted text needs a rule of its own.
    QTest::newRow("empty text matches nothing") << QStringList{QString(), u"x"_qs} << QString() << -1;
    QTest::newRow("no windows") << QStringList() << u"ﾀﾞｲﾔﾗｰ"_qs << -1;
}

// The X11 layer and the Win32 layer (wide strings, no Qt) must pick the same window.
void TestDesktop::titleMatching() {
    QFETCH(QStringList, titles);
    QFETCH(QString, wanted);
    QFETCH(int, match);
    QCOMPARE(MatchWindowTitle(titles, wanted), match);
    std::vector<std::wstring> wide;
    for (const QString& t : titles) {
        wide.push_back(t.toStdWString());
    }
    QCOMPARE(win32::MatchTitle(wide, wanted.toStdWString()), match);
}

void TestDesktop::dialerBesideTheProgram() {
    QCOMPARE(DialerProgramPath(), AppFolder() + u"pelnova-dialer"_qs);
    QCOMPARE(DialerWindowTitle(), u"ﾀﾞｲﾔﾗｰ"_qs);
}

// A bare name would be looked up on the search path or in the working folder: never.
void TestDesktop::startsOnlyByFullPath() {
    qunsetenv("DISPLAY");
    auto desktop = CreateDesktop();
    QVERIFY(!desktop->StartProgram(u"sh"_qs));
    QVERIFY(!desktop->StartProgram(u"./sh"_qs));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(!desktop->StartProgram(dir.filePath(u"missing"_qs)));
    // Started in its own folder, without waiting for it.
    const QString program = dir.filePath(u"ダイヤラー"_qs);
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The output goes to started.part and is then renamed, so the name polled below appears only
    // once the line in it is complete.
    script.write("#!/bin/sh\npwd > started.part && mv started.part started\n");
    // Closed before the start: Linux refuses to execute a file that is still open for writing, and
    // the script could still be in the buffer.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(desktop->StartProgram(program));
    QTRY_VERIFY(QFile::exists(dir.filePath(u"started"_qs)));
    QFile started(dir.filePath(u"started"_qs));
    QVERIFY(started.open(QIODevice::ReadOnly));
    // Both sides are normalised: trimmed drops the newline pwd prints, and the canonical path
    // resolves links in the name of the temporary folder.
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
