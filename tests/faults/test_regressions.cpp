// Replays the fuzz targets' seeds and every input they ever failed on (tests/data/crashes)
// through all of their checks: whatever the bytes, each check must hold.
#include "fuzz/Checks.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

class TestRegressions : public QObject {
    Q_OBJECT
private slots:
    void checksHold_data();
    void checksHold();
};

void TestRegressions::checksHold_data() {
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("path");
    int inputs = 0;
    for (const char* folder : {SOURCE_DIR "/fuzz/corpus", SOURCE_DIR "/tests/data"}) {
        QDirIterator it(QString::fromUtf8(folder), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            ++inputs;
            for (const char* check :
                 {"book", "settings", "numbers", "cp932", "conversion", "vcard", "dav", "state"}) {
                // sizeof counts the terminating NUL, which stands in for the slash after the root:
                // with SOURCE_DIR "/src" it is 5, so "/src/fuzz/corpus/a" is named
                // "fuzz/corpus/a".
                QTest::addRow("%s %s", check, qPrintable(path.mid(int(sizeof(SOURCE_DIR))))) << check << path;
            }
        }
    }
    // QDirIterator yields nothing for a folder that does not exist and reports no error, so this
    // count is what tells a wrong SOURCE_DIR from a good run.
    QVERIFY(inputs > 0);
}

void TestRegressions::checksHold() {
    QFETCH(QString, check);
    QFETCH(QString, path);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A check answers with an empty string when it holds; other text becomes the failure message.
    const QString problem = Checks::ByName(check)(f.readAll());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QTEST_GUILESS_MAIN(TestRegressions)
#include "test_regressions.moc"
