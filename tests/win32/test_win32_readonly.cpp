// Saving onto a book file that Windows marks read-only fails: the main window keeps its unsaved
// state, says that the file is read-only, and the file keeps its bytes.
#include "book/PhoneBook.h"
#include "help/HelpViewer.h"
#include "mainwin/MainWindow.h"
#include "mainwin/StartupMessages.h"
#include "storage/Settings.h"
#include "tests/support/NoDesktop.h"
#include "widgets/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>
// Our own names, which <windows.h> takes for macros.
#undef CreateDesktop
#undef MessageBox

class TestWin32ReadOnly : public QObject {
    Q_OBJECT
private slots:
    void saveOntoReadOnlyBook();
};

void TestWin32ReadOnly::saveOntoReadOnlyBook() {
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
    const QString path = dir.filePath("pelnova210.dat");
    QVERIFY(SetFileAttributesW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                               FILE_ATTRIBUTE_READONLY));

    MessageBox::Recorder rec;
    PhoneBook phoneBook;
    WindowPlaces places;
    HelpViewer help;
    NoDesktop desktop;
    MainWindow window(phoneBook, places, help, desktop, dir.path() + u'/');
    QVERIFY(window.Form_Load());
    window.show();
    window.MarkDirty();
    QTest::mouseClick(window.findChild<QLabel*>("Image5"), Qt::LeftButton);

    QVERIFY(window.IsDirty());
    QVERIFY(!rec.calls.empty());
    QCOMPARE(rec.calls.back().title, QStringLiteral("保存エラー"));
    // The cause is the file's own mark, not the folder.
    QCOMPARE(rec.calls.back().text, MainTexts::SaveReadOnlyText());
    QCOMPARE(rec.calls.back().icon, MessageBox::Icon::Critical);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), book);
    file.close();
    SetFileAttributesW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                       FILE_ATTRIBUTE_NORMAL);
}

QTEST_MAIN(TestWin32ReadOnly)
#include "test_win32_readonly.moc"
