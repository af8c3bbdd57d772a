/*
 * Checks that a save the file system does not permit returns false and leaves the folder as it
 * was. Each case writes a small old book, takes the write permission from the folder or from the
 * file, tries to save a different book over it, and then compares the bytes and the list of files.
 */
#include "storage/BookFile.h"
#include "storage/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

// Runs as an unprivileged user: a folder or file that may not be written must make the save fail
// and leave the old file byte for byte, with no temporary file left behind.
class TestSaveFailure : public QObject {
    Q_OBJECT
private slots:
    void init() {
        if (geteuid() == 0) {
            // init runs before each case, and a skip in it skips that case.
            QSKIP("root ignores permissions");
        }
    }
    void readOnlyFolder();
    void readOnlyFile();
};

namespace {
const QByteArray oldBook = "PELNOVA210\r\n 10 \r\n 0 \r\n";

// Holds one entry where oldBook has none, so a save that went through would show in the byte
// comparison.
struct ChangedBook : PhoneBook {
    ChangedBook() {
        SetWhole(10, 0);
        InsertOrdered(u"新"_qs, u"しん"_qs, u"1"_qs);
    }
};

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

void TestSaveFailure::readOnlyFolder() {
    QTemporaryDir dir;
    const QString path = dir.filePath("pelnova210.dat");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(oldBook);
    f.close();
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const bool saved = SaveBook(ChangedBook(), dir.path() + u'/');
    const bool settingsSaved = SaveSettings(WindowPlaces{}, true, dir.path() + u'/');
    // Restored before the checks, because a failed check leaves the function at once and the
    // temporary folder could then not be emptied and removed.
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!saved);
    QVERIFY(!settingsSaved);
    QCOMPARE(read(path), oldBook);
    // Hidden files are listed too, so a leftover whose name begins with a dot is noticed, as a new
    // settings file would be.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"pelnova210.dat"});
}

void TestSaveFailure::readOnlyFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("pelnova210.dat");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(oldBook);
    f.close();
    // The folder stays writable, so renaming a new file over this one would be permitted; the save
    // has to refuse because of the file's own rights.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    QVERIFY(!SaveBook(ChangedBook(), dir.path() + u'/'));
    QCOMPARE(read(path), oldBook);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"pelnova210.dat"});
}

QTEST_GUILESS_MAIN(TestSaveFailure)
#include "test_savefailure.moc"
