#include "cp932/Cp932.h"
#include "storage/BookFile.h"
#include "tests/support/TestFiles.h"
#include "vcard/ReadingDictionary.h"
#include "vcard/VCardForm.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Window {
    Window() : dictionary(OpenReadingDictionary()), form(dictionary.get()) {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    template <class T> T* find(const char* name) { return form.findChild<T*>(name); }
    void click(const char* name) {
        QVERIFY(find<QAbstractButton>(name)->isEnabled());
        // Near the left edge: a radio button takes clicks on its circle and text only, and how wide
        // its text is depends on the system's font.
        QAbstractButton* button = find<QAbstractButton>(name);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    }
    QString report() { return find<QPlainTextEdit>("Text1")->toPlainText(); }

    // Declared before the form, which gets a bare pointer to it: members are built in this order
    // and destroyed in reverse, so the dictionary outlives the form.
    std::unique_ptr<ReadingDictionary> dictionary;
    VCardForm form;
};

} // namespace

class TestVCardWindow : public QObject {
    Q_OBJECT
private slots:
    void importThenExport();
    void replacingAsksFirst();
    void tooManyWritesNothing();
};

// The whole road once: a phone's cards into a new book, the report shown and copied, and the
// book out again as cards for a Japanese phone.
void TestVCardWindow::importThenExport() {
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    const QString cards = dir.filePath(u"out.vcf"_qs);
    Window w;
    QCOMPARE(w.form.windowTitle(), u"vCard変換"_qs);
    QVERIFY(!w.find<QPushButton>("Command2")->isEnabled());

    FileDialog::Recorder files;
    MessageBox::Recorder boxes;
    w.click("Option2");
    QCOMPARE(w.find<QLabel>("Label1")->text(), u"1. 取り込むvCardファイル（.vcf）を選択して下さい"_qs);
    QVERIFY(!w.find<QCheckBox>("Check1")->isEnabled());
    files.Answer(QStringLiteral(TEST_DATA "vcard/phone21_sjis.vcf"));
    w.click("Command1");
    QCOMPARE(w.find<QLabel>("Label3")->text(),
             QDir::toNativeSeparators(QStringLiteral(TEST_DATA "vcard/phone21_sjis.vcf")));
    files.Answer(book);
    w.click("Command2");

    QCOMPARE(files.calls.size(), size_t(2));
    QCOMPARE(files.calls[0].title, u"取り込むvCardファイルの選択"_qs);
    QCOMPARE(files.calls[1].title, u"ＰＥＬＮＯＶＡVer2.10データーファイルに変換"_qs);
    QCOMPARE(files.calls[1].defaultName, u"pelnova210.dat"_qs);
    QCOMPARE(boxes.calls.size(), size_t(1));
    QCOMPARE(boxes.calls[0].title, u"変換完了の確認"_qs);
    QCOMPARE(boxes.calls[0].text, u"変換が終わりました"_qs);
    QVERIFY2(w.report().startsWith(u"vCard 3枚から3件の項目を取り込みました"_qs), qPrintable(w.report()));
    QVERIFY(w.report().contains(u"3枚目「番号 なし」: 電話番号がありません"_qs));
    QCOMPARE(w.find<QProgressBar>("ProgressBar1")->value(), w.find<QProgressBar>("ProgressBar1")->maximum());
    w.click("Command4");
    QCOMPARE(QGuiApplication::clipboard()->text(), w.report());

    PhoneBook loaded;
    QCOMPARE(ReadBook(ReadTestFile(book), loaded).outcome, LoadOutcome::Loaded);
    QCOMPARE(loaded.Count(), int16_t(3));
    QCOMPARE(loaded.Names(1), u"髙橋 一郎（携帯）"_qs);

    w.click("Option1");
    QVERIFY(!w.find<QPushButton>("Command2")->isEnabled());
    w.click("Check1");
    files.Answer(book);
    w.click("Command1");
    files.Answer(cards);
    w.click("Command2");
    QCOMPARE(files.calls[3].defaultName, u"pelnova210.vcf"_qs);
    QCOMPARE(w.report(), u"3件の項目をvCard 2.1（Shift_JIS）で書き出しました。\n"_qs);
    const QByteArray written = ReadTestFile(cards);
    QVERIFY(written.contains("VERSION:2.1\r\nN;CHARSET=SHIFT_JIS:" + Cp932::Encode(u"髙橋;一郎（携帯）;;;")));
    // The dictionary does not know 髙, so the reading is not split.
    QVERIFY(written.contains("SOUND;X-IRMC-N;CHARSET=SHIFT_JIS:" + Cp932::Encode(u"ﾀｶﾊｼｲﾁﾛｳ;;;;")));
}

void TestVCardWindow::replacingAsksFirst() {
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    QFile f(book);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A marker that no conversion would write, so it shows whether the old file was touched.
    f.write("keep");
    f.close();
    Window w;
    FileDialog::Recorder files;
    MessageBox::Recorder boxes;
    w.click("Option2");
    files.Answer(QStringLiteral(TEST_DATA "vcard/sortas40.vcf"));
    w.click("Command1");
    files.Answer(book);
    boxes.Answer(MessageBox::Answer::No);
    w.click("Command2");
    // After a No, the question is the only box: no message of a finished conversion follows.
    QCOMPARE(boxes.calls.size(), size_t(1));
    QCOMPARE(boxes.calls[0].title, u"上書きの確認"_qs);
    QCOMPARE(boxes.calls[0].text,
             QDir::toNativeSeparators(book) + u" は既にあります。\r\n置き換えますか？"_qs);
    QCOMPARE(ReadTestFile(book), QByteArray("keep"));

    files.Answer(book);
    boxes.Answer(MessageBox::Answer::Yes);
    w.click("Command2");
    PhoneBook loaded;
    QCOMPARE(ReadBook(ReadTestFile(book), loaded).outcome, LoadOutcome::Loaded);
    QCOMPARE(loaded.Names(1), u"鈴木 一朗"_qs);

    // Adding needs the book to add to; the entry is there already.
    w.click("Check2");
    w.click("Command2");
    // The last call is read because earlier boxes of this test are still in the list.
    QCOMPARE(boxes.calls.back().text, u"追加先のデーターファイルを選択して下さい"_qs);
    files.Answer(book);
    w.click("Command3");
    QCOMPARE(w.find<QLabel>("Label5")->text(), QDir::toNativeSeparators(book));
    files.Answer(book);
    w.click("Command2");
    // When adding, the save dialog suggests the full path of the book added to, not the plain
    // default name.
    QCOMPARE(files.calls.back().defaultName, book);
    QVERIFY2(w.report().contains(u"同じ項目が既にあるので追加しなかったもの 1件:"_qs),
             qPrintable(w.report()));
    QCOMPARE(ReadBook(ReadTestFile(book), loaded).outcome, LoadOutcome::Loaded);
    QCOMPARE(loaded.Names(1), u"鈴木 一朗"_qs);
}

void TestVCardWindow::tooManyWritesNothing() {
    QTemporaryDir dir;
    const QString cards = dir.filePath(u"many.vcf"_qs);
    QFile f(cards);
    QVERIFY(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < 1200; ++i) {
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:N" + QByteArray::number(i) +
                "\r\nSORT-STRING:\xE3\x81\x82\r\nTEL:" + QByteArray::number(i) + "\r\nEND:VCARD\r\n");
    }
    // The report lists ten of them and counts the rest.
    f.write(QByteArray("BEGIN:VCARD\r\nEND:VCARD\r\n").repeated(500));
    f.close();
    Window w;
    FileDialog::Recorder files;
    MessageBox::Recorder boxes;
    w.click("Option2");
    files.Answer(cards);
    w.click("Command1");
    files.Answer(dir.filePath(u"pelnova210.dat"_qs));
    w.click("Command2");
    QCOMPARE(boxes.calls.size(), size_t(1));
    QCOMPARE(boxes.calls[0].title, u"変換エラー"_qs);
    QCOMPARE(boxes.calls[0].text, u"項目が1200件になり、1000件を超えるため、ファイルは作りませんでした。"_qs);
    QCOMPARE(boxes.calls[0].icon, MessageBox::Icon::Critical);
    QVERIFY(!QFile::exists(dir.filePath(u"pelnova210.dat"_qs)));
    QVERIFY2(w.report().contains(u"取り込めなかったもの 500件:\n"_qs), qPrintable(w.report()));
    QVERIFY2(w.report().endsWith(u"  1210枚目「」: 名前がありません\n  …ほか490件: 名前がありません\n"_qs),
             qPrintable(w.report()));
    QCOMPARE(w.find<QProgressBar>("ProgressBar1")->value(), w.find<QProgressBar>("ProgressBar1")->maximum());
}

// Creates the QApplication before the tests run, which their widgets need. The class with Q_OBJECT
// is defined in this source, so moc's output is included after it.
QTEST_MAIN(TestVCardWindow)
#include "test_vcardwindow.moc"
