// A save whose new file cannot be flushed to the disk fails: the book keeps its old bytes, no
// temporary file stays beside it, and the main window says so and keeps its unsaved state. A real
// FlushFileBuffers cannot be made to fail under Wine; the file-system code's seam stands in.
#include "book/PhoneBook.h"
#include "help/HelpViewer.h"
#include "mainwin/MainWindow.h"
#include "mainwin/StartupMessages.h"
#include "storage/FileSystem.h"
#include "storage/Settings.h"
#include "tests/support/NoDesktop.h"
#include "widgets/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

class TestWin32Flush : public QObject {
    Q_OBJECT
private slots:
    void failedFlushKeepsOldBook();
};

namespace {

int flushes = 0;

bool FailingFlush(qintptr) {
    ++flushes;
    return false;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestWin32Flush::failedFlushKeepsOldBook() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray book = "PELNOVA210\r\n 100 \r\n 0 \r\n";
    const QByteArray option =
        " 1800 \r\n 3000 \r\n 2700 \r\n 4200 \r\n 2400 \r\n 4500 \r\n 2400 \r\n 3300 \r\n"
        " 2700 \r\n 4200 \r\n 2700 \r\n 5100 \r\nUSEDIAL\r\n";
    for (const auto& [name, bytes] : {std::pair{"pelnova210.dat", book}, std::pair{"OPTION.dat", option}}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    MessageBox::Recorder rec;
    PhoneBook phoneBook;
    WindowPlaces places;
    HelpViewer help;
    NoDesktop desktop;
    MainWindow window(phoneBook, places, help, desktop, dir.path() + u'/');
    QVERIFY(window.Form_Load());
    window.show();
    phoneBook.InsertOrdered(QStringLiteral("山田"), QStringLiteral("やまだ"), QStringLiteral("1"));
    window.MarkDirty();
    FileSystem::SetFlushForTests(FailingFlush);
    QTest::mouseClick(window.findChild<QLabel*>("Image5"), Qt::LeftButton);
    FileSystem::SetFlushForTests(nullptr);

    QCOMPARE(flushes, 1);
    QVERIFY(window.IsDirty());
    QCOMPARE(rec.calls.size(), size_t(1));
    QCOMPARE(rec.calls.back().title, QStringLiteral("保存エラー"));
    QCOMPARE(rec.calls.back().text, MainTexts::SaveFailedText());
    QCOMPARE(rec.calls.back().icon, MessageBox::Icon::Critical);
    QCOMPARE(ReadAll(dir.filePath("pelnova210.dat")), book);
    // No temporary is left; the lock is the open book's.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{"OPTION.dat", "pelnova210.dat", "pelnova210.dat.lock"}));

    // With the system's flush the same save goes through.
    QTest::mouseClick(window.findChild<QLabel*>("Image5"), Qt::LeftButton);
    QVERIFY(!window.IsDirty());
    QVERIFY(ReadAll(dir.filePath("pelnova210.dat")).startsWith("PELNOVA210\r\n 100 \r\n 1 \r\n"));
}

QTEST_MAIN(TestWin32Flush)
#include "test_win32_flush.moc"
