// PELVCARD's reading dictionary on Windows: MeCab linked statically, the dictionary in dic/ beside
// the program. Started with "open", the program only opens it and prints MeCab's reason.
#include "cards/ReadingDictionary.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>

class TestWin32Dictionary : public QObject {
    Q_OBJECT
private slots:
    void readingsBesideTheProgram_data();
    void readingsBesideTheProgram();
    void withoutItMecabSaysWhy();
};

void TestWin32Dictionary::readingsBesideTheProgram_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reading");
    QTest::newRow("山田太郎") << u"山田太郎"_qs << u"ヤマダタロウ"_qs;
    QTest::newRow("東海林") << u"東海林"_qs << u"ショウジ"_qs;
    QTest::newRow("unknown word") << u"Ｘｙｚｚｙ"_qs << QString();
}

void TestWin32Dictionary::readingsBesideTheProgram() {
    QFETCH(QString, name);
    QFETCH(QString, reading);
    QString failure;
    const std::unique_ptr<ReadingDictionary> dictionary = OpenReadingDictionary(&failure);
    QVERIFY2(dictionary, qPrintable(failure));
    QCOMPARE(dictionary->Reading(name).value_or(QString()), reading);
}

// A copy of this program in a folder without dic/: the failure is MeCab's own message, naming the
// file it could not open, not the "Unknown Error" of a static MeCab without its error buffer.
void TestWin32Dictionary::withoutItMecabSaysWhy() {
    QTemporaryDir dir;
    const QString copy = dir.filePath(u"test_win32_dictionary.exe"_qs);
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QProcess p;
    p.start(copy, {u"open"_qs});
    QVERIFY(p.waitForFinished(60000));
    const QString said = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(said.contains(u"mecabrc"_qs) && !said.contains(u"Unknown Error"_qs), qPrintable(said));
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "open") == 0) {
        QString failure;
        const bool opened = OpenReadingDictionary(&failure) != nullptr;
        std::fputs(failure.toUtf8().constData(), stdout);
        return opened ? 0 : 1;
    }
    TestWin32Dictionary test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_win32_dictionary.moc"
