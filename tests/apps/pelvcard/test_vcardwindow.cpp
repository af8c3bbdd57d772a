#include "apps/pelvcard/VCardForm.h"
#include "cards/ReadingDictionary.h"
#include "cp932/Cp932.h"
#include "storage/BookFile.h"
#include "tests/support/TestFiles.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
    // The import direction and its card file.
    void pickCards(FileDialog::Recorder& files, const QString& path) {
        click("Option2");
        files.Answer(path);
        click("Command1");
    }

    std::unique_ptr<ReadingDictionary> dictionary;
    VCardForm form;
};

} // namespace

class TestVCardWindow : public QObject {
    Q_OBJECT
private slots:
    void importThenExport();
    void replacingAsksFirst();
    void bookWithEntriesAddedToByDefault();
    void tooManyWritesNothing();
    void readingsAsked_data();
    void readingsAsked();
    void syncPageTakesTheWindow();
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
    QCOMPARE(
        boxes.calls[0].text,
        u"変換が終わりました。\r\nvCard 3枚から3件の項目を取り込みました（データーファイルの項目は全部で3件）。"_qs);
    QCOMPARE(w.find<QLabel>("Label6")->text(), u"変換が終わりました"_qs);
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
    // A new run starts clean: no report, no bar that looks like a field.
    QCOMPARE(w.report(), QString());
    QVERIFY(!w.find<QProgressBar>("ProgressBar1")->isVisible());
    QCOMPARE(w.find<QLabel>("Label6")->text(), u"まだ変換していません"_qs);
    w.click("Check1");
    files.Answer(book);
    w.click("Command1");
    files.Answer(cards);
    w.click("Command2");
    QCOMPARE(files.calls[3].defaultName, u"pelnova210.vcf"_qs);
    QCOMPARE(w.report(),
             u"3件の項目をvCard 2.1（Shift_JIS）で書き出しました（カード2枚）。\n\n"
             u"一人のカードにまとめたもの 1枚:\n  「髙橋 一郎」: 髙橋 一郎（携帯）、髙橋 一郎（自宅）\n"_qs);
    const QByteArray written = ReadTestFile(cards);
    QVERIFY(written.contains("VERSION:2.1\r\nN;CHARSET=SHIFT_JIS:" + Cp932::Encode(u"髙橋;一郎;;;")));
    QVERIFY(written.contains("TEL;CELL:090-1234-5678\r\nTEL;HOME:03-1234-5678\r\n"));
    // The dictionary does not know 髙, but it knows the given name, which splits the reading.
    QVERIFY(written.contains("SOUND;X-IRMC-N;CHARSET=SHIFT_JIS:" + Cp932::Encode(u"ﾀｶﾊｼ;ｲﾁﾛｳ;;;")));
}

void TestVCardWindow::replacingAsksFirst() {
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    QFile f(book);
    QVERIFY(f.open(QIODevice::WriteOnly));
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
    QCOMPARE(boxes.calls.back().text, u"追加先のデーターファイルを選択して下さい"_qs);
    files.Answer(book);
    w.click("Command3");
    QCOMPARE(w.find<QLabel>("Label5")->text(), QDir::toNativeSeparators(book));
    files.Answer(book);
    w.click("Command2");
    QCOMPARE(files.calls.back().defaultName, book);
    QVERIFY2(w.report().contains(u"同じ項目が既にあるので追加しなかったもの 1件:"_qs),
             qPrintable(w.report()));
    QCOMPARE(ReadBook(ReadTestFile(book), loaded).outcome, LoadOutcome::Loaded);
    QCOMPARE(loaded.Names(1), u"鈴木 一朗"_qs);
}

// A book with entries chosen as the output is added to unless the user says otherwise, and the
// questions count what a replacement would lose; an empty book is added to without one.
void TestVCardWindow::bookWithEntriesAddedToByDefault() {
    QTemporaryDir dir;
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    WriteTestFile(book, ReadTestFile(QStringLiteral(TEST_DATA "../../resources/data/pelnova210.dat")));
    Window w;
    FileDialog::Recorder files;
    MessageBox::Recorder boxes;
    w.pickCards(files, QStringLiteral(TEST_DATA "vcard/smartphone30.vcf"));
    files.Answer(book);
    w.click("Command2");
    QCOMPARE(boxes.calls.size(), size_t(1));
    QCOMPARE(boxes.calls[0].title, u"変換完了の確認"_qs);

    w.pickCards(files, QStringLiteral(TEST_DATA "vcard/sortas40.vcf"));
    files.Answer(book);
    w.click("Command2"); // the default answer
    QCOMPARE(boxes.calls.size(), size_t(3));
    QCOMPARE(boxes.calls[1].title, u"追加の確認"_qs);
    QCOMPARE(boxes.calls[1].text,
             QDir::toNativeSeparators(book) +
                 u" には既に4件の項目があります。\r\nカードをこのデーターファイルに追加しますか？"
                 u"\r\n（「いいえ」を選ぶと置き換えを確かめます）"_qs);
    QCOMPARE(boxes.calls[1].buttons, MessageBox::Buttons::YesNo);
    PhoneBook loaded;
    QCOMPARE(ReadBook(ReadTestFile(book), loaded).outcome, LoadOutcome::Loaded);
    QCOMPARE(loaded.Count(), int16_t(5));
    const QByteArray five = ReadTestFile(book);

    // Not added, and then not replaced either: nothing is written.
    w.pickCards(files, QStringLiteral(TEST_DATA "vcard/phone21_sjis.vcf"));
    files.Answer(book);
    boxes.Answer(MessageBox::Answer::No);
    w.click("Command2");
    QCOMPARE(boxes.calls.size(), size_t(5));
    QCOMPARE(boxes.calls[4].title, u"上書きの確認"_qs);
    QCOMPARE(boxes.calls[4].text,
             QDir::toNativeSeparators(book) +
                 u" を置き換えると、その5件の項目はなくなります。\r\n置き換えますか？"_qs);
    QCOMPARE(boxes.calls[4].buttons, MessageBox::Buttons::YesNoDefaultNo);
    QCOMPARE(ReadTestFile(book), five);

    files.Answer(book);
    boxes.Answer(MessageBox::Answer::No);
    boxes.Answer(MessageBox::Answer::Yes);
    w.click("Command2");
    QCOMPARE(ReadBook(ReadTestFile(book), loaded).outcome, LoadOutcome::Loaded);
    QCOMPARE(loaded.Count(), int16_t(3));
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
    w.pickCards(files, cards);
    files.Answer(dir.filePath(u"pelnova210.dat"_qs));
    w.click("Command2");
    QCOMPARE(boxes.calls.size(), size_t(1));
    QCOMPARE(boxes.calls[0].title, u"変換エラー"_qs);
    QCOMPARE(boxes.calls[0].text, u"項目が1200件になり、1000件を超えるため、ファイルは作りませんでした。"_qs);
    QCOMPARE(boxes.calls[0].icon, MessageBox::Icon::Critical);
    QVERIFY(!QFile::exists(dir.filePath(u"pelnova210.dat"_qs)));
    QVERIFY2(w.report().contains(u"取り込めなかったもの 500件:\n"_qs), qPrintable(w.report()));
    QVERIFY2(
        w.report().endsWith(u"  1210枚目（名前なし）: 名前がありません\n  …ほか490件: 名前がありません\n"_qs),
        qPrintable(w.report()));
    QCOMPARE(w.find<QProgressBar>("ProgressBar1")->value(), w.find<QProgressBar>("ProgressBar1")->maximum());
}

// Cards whose reading nobody knows, and those guessed from Latin letters, are shown before
// anything is written: a typed reading is used (katakana and spaces as the import takes them), a
// row whose tick is cleared is left out, and a cancel writes nothing.
void TestVCardWindow::readingsAsked_data() {
    QTest::addColumn<QString>("reading"); // typed into the first row
    QTest::addColumn<bool>("takeFirst");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QStringList>("names"); // of the book written; empty: none
    QTest::newRow("typed") << u"ジョン・ドウ"_qs << true << false
                           << QStringList{u"Иван"_qs, u"Wu Li"_qs, u"NTTドコモ"_qs, u"John Doe"_qs};
    QTest::newRow("left out") << QString() << false << false
                              << QStringList{u"Иван"_qs, u"Wu Li"_qs, u"NTTドコモ"_qs};
    QTest::newRow("cancelled") << u"じょん"_qs << true << true << QStringList{};
}

void TestVCardWindow::readingsAsked() {
    QFETCH(QString, reading);
    QFETCH(bool, takeFirst);
    QFETCH(bool, cancel);
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    const QString cards = dir.filePath(u"gmail.vcf"_qs);
    const QString book = dir.filePath(u"pelnova210.dat"_qs);
    WriteTestFile(cards,
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:John Doe\r\nN:Doe;John;;;\r\nTEL:+1 555 0100\r\n"
                  "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:NTT\xE3\x83\x89\xE3\x82\xB3\xE3\x83\xA2\r\n"
                  "TEL:0120-800-000\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:Wu Li\r\n"
                  "TEL:03-0000-0001\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\n"
                  "FN:\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\r\nTEL:03-0000-0002\r\nEND:VCARD\r\n");
    Window w;
    FileDialog::Recorder files;
    MessageBox::Recorder boxes;
    w.pickCards(files, cards);
    files.Answer(book);
    bool seen = false;
    // The form opens once the whole file is read, the bar drawn meanwhile.
    QTimer poll;
    poll.setInterval(10);
    poll.callOnTimeout([&] {
        auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!form || form->objectName() != u"ReadingsForm") {
            return;
        }
        poll.stop();
        seen = true;
        QCOMPARE(form->windowTitle(), u"ふりがなの入力"_qs);
        // Nothing is written while the user types.
        QVERIFY(!QFile::exists(book));
        auto* table = form->findChild<QTableWidget*>("Table1");
        auto* take = form->findChild<QPushButton*>("Command1");
        QCOMPARE(table->rowCount(), 3);
        // The Latin names with their guesses, marked, then the card nobody can read.
        QCOMPARE(table->item(0, 0)->text(), u"1枚目（推測）"_qs);
        QCOMPARE(table->item(0, 1)->text(), u"John Doe"_qs);
        QCOMPARE(table->item(0, 2)->text(), u"010-1-555-0100"_qs);
        QVERIFY(table->item(0, 3)->text().startsWith(u"じょん"_qs));
        QCOMPARE(table->item(1, 0)->text(), u"3枚目（推測）"_qs);
        QCOMPARE(table->item(1, 1)->text(), u"Wu Li"_qs);
        QCOMPARE(table->item(2, 0)->text(), u"4枚目"_qs);
        QVERIFY(table->item(2, 3)->text().isEmpty());
        // The card without a reading holds the import back.
        QVERIFY(!take->isEnabled());
        table->item(2, 3)->setText(u"いばん"_qs);
        QVERIFY(take->isEnabled());
        // Typed as a user types: katakana with a space, taken as hiragana without it.
        table->setFocus();
        table->setCurrentCell(1, 3);
        QTest::keyClick(table, Qt::Key_F2);
        auto* editor = table->findChild<QLineEdit*>();
        QVERIFY(editor && editor->isVisible());
        editor->selectAll();
        for (const QChar c : u"ウー リー"_qs) {
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(table->item(1, 3)->text(), u"うーりー"_qs); // the editor commits queued
        table->item(0, 3)->setText(u"john"_qs);
        QVERIFY(!take->isEnabled());
        table->item(0, 3)->setText(reading);
        if (!takeFirst) {
            table->item(0, 0)->setCheckState(Qt::Unchecked);
        }
        QCOMPARE(take->isEnabled(), true);
        QTest::mouseClick(form->findChild<QPushButton*>(cancel ? "Command2" : "Command1"), Qt::LeftButton);
    });
    poll.start();
    w.click("Command2");
    QVERIFY(seen);
    QCOMPARE(boxes.calls.size(), size_t(1));
    if (names.isEmpty()) {
        QVERIFY(!QFile::exists(book));
        QCOMPARE(boxes.calls[0].text, u"取り込みを取りやめました。ファイルには何も書き込んでいません。"_qs);
        QCOMPARE(w.find<QLabel>("Label6")->text(), u"取りやめました"_qs);
        return;
    }
    PhoneBook loaded;
    QCOMPARE(ReadBook(ReadTestFile(book), loaded).outcome, LoadOutcome::Loaded);
    QStringList written;
    for (int i = 1; i <= loaded.Count(); ++i) {
        written << loaded.Names(i);
    }
    QCOMPARE(written, names);
    QCOMPARE(loaded.Readings(2), u"うーりー"_qs);
    if (takeFirst) {
        QCOMPARE(loaded.Readings(4), u"じょんどう"_qs);
    } else {
        QVERIFY2(
            w.report().contains(u"1枚目「John Doe」: ふりがなが入力されなかったので取り込みませんでした"_qs),
            qPrintable(w.report()));
        QVERIFY(boxes.calls[0].text.endsWith(u"取り込めなかったカードは下の報告にあります。"_qs));
    }
}

// The sync page stands in the first page's place, which comes back whole, hidden controls hidden.
void TestVCardWindow::syncPageTakesTheWindow() {
    Window w;
    auto* sync = w.form.findChild<QWidget*>("SyncForm");
    QVERIFY(sync && !sync->isVisible());
    QVERIFY(!w.find<QProgressBar>("ProgressBar1")->isVisible());
    w.click("Command5");
    QVERIFY(sync->isVisible());
    for (QWidget* control : w.form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QCOMPARE(control->isVisible(), control == sync);
    }
    QTest::mouseClick(sync->findChild<QPushButton*>("Command4"), Qt::LeftButton);
    QVERIFY(!sync->isVisible());
    QVERIFY(w.find<QPushButton>("Command1")->isVisible());
    QVERIFY(w.find<QPlainTextEdit>("Text1")->isVisible());
    QVERIFY(!w.find<QProgressBar>("ProgressBar1")->isVisible());
}

QTEST_MAIN(TestVCardWindow)
#include "test_vcardwindow.moc"
