/*
 * Checks the recorders that take the place of message boxes and file dialogs, and one real message
 * box. While a recorder lives, each call is noted in its calls list and gets the next answer
 * queued with Answer, or a default once the queue is empty. The real box blocks until it is
 * answered, so its case queues a timer beforehand that reads the box and clicks a button.
 */
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class TestMessageBox : public QObject {
    Q_OBJECT
private slots:
    void recorderNotesAndAnswers();
    void recordersNest();
    void realYesNoBox();
    void fileDialogRecorder();
    void filters();
};

void TestMessageBox::recorderNotesAndAnswers() {
    MessageBox::Recorder rec;
    // One answer is queued for three calls: the first AskYes uses up the No, the second falls back
    // to Yes, and Inform gives Ok.
    rec.Answer(MessageBox::Answer::No);
    QVERIFY(!MessageBox::AskYes(nullptr, "題", "本文"));
    QVERIFY(MessageBox::AskYes(nullptr, "題2", "本文2")); // an empty script answers Yes
    QCOMPARE(MessageBox::Inform(nullptr, "t", "x"), MessageBox::Answer::Ok);
    QCOMPARE(rec.calls.size(), size_t(3));
    QCOMPARE(rec.calls[0].title, u"題"_qs);
    QCOMPARE(rec.calls[0].icon, MessageBox::Icon::Question);
    QCOMPARE(rec.calls[0].buttons, MessageBox::Buttons::YesNo);
    QCOMPARE(rec.calls[2].icon, MessageBox::Icon::Information);
}

void TestMessageBox::recordersNest() {
    MessageBox::Recorder outer;
    {
        // The inner recorder takes the calls while it lives, and its end has to put the outer one
        // back in charge: outer counts one call, not two.
        MessageBox::Recorder inner;
        MessageBox::Inform(nullptr, "a", "b");
        QCOMPARE(inner.calls.size(), size_t(1));
    }
    MessageBox::Inform(nullptr, "a", "b");
    QCOMPARE(outer.calls.size(), size_t(1));
}

// The real box: exact button texts, Yes as the default, the CR LF shown as a line break.
void TestMessageBox::realYesNoBox() {
    QString yes, no, text;
    bool yesIsDefault = false;
    // Queued before Show, which returns only after the box is answered: the lambda runs inside the
    // box's own event loop, while the locals it captures by reference are still alive.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        yes = box->button(QMessageBox::Yes)->text();
        no = box->button(QMessageBox::No)->text();
        yesIsDefault = static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::Yes);
        text = box->text();
        // Last, since the click closes the box. It picks No because Yes is the default, so the
        // result can't come from the default button.
        box->button(QMessageBox::No)->click();
    });
    const auto answer = MessageBox::Show(nullptr, "保存の確認", "一行目\r\n二行目",
                                         MessageBox::Icon::Question, MessageBox::Buttons::YesNo);
    QCOMPARE(answer, MessageBox::Answer::No);
    QCOMPARE(yes, u"はい(&Y)"_qs);
    QCOMPARE(no, u"いいえ(&N)"_qs);
    QVERIFY(yesIsDefault);
    QCOMPARE(text, u"一行目\n二行目"_qs);
}

void TestMessageBox::fileDialogRecorder() {
    FileDialog::Recorder rec;
    rec.Answer(QString("/tmp/a.dat"));
    // An empty optional is what a cancelled dialog returns. The third call finds the queue used up
    // and gets the same.
    rec.Answer(std::nullopt);
    QCOMPARE(FileDialog::Open(nullptr, "開く", "x|a.dat|"), std::optional<QString>("/tmp/a.dat"));
    QCOMPARE(FileDialog::Save(nullptr, "保存", "y|b.dat|", "b.dat"), std::optional<QString>());
    QCOMPARE(FileDialog::Open(nullptr, "開く", "x|a.dat|"), std::optional<QString>());
    QCOMPARE(rec.calls.size(), size_t(3));
    QCOMPARE(rec.calls[1].kind, FileDialog::Call::SaveFile);
    QCOMPARE(rec.calls[1].defaultName, u"b.dat"_qs);
}

void TestMessageBox::filters() {
    // The description has the file name in brackets already and keeps it; the pattern after the
    // bar is added in brackets of its own, so the name shows twice.
    QCOMPARE(FileDialog::QtFilters(u"ＰＥＬＮＯＶＡデーターファイル(pelnova.dat)|pelnova.dat|"_qs),
             QStringList{u"ＰＥＬＮＯＶＡデーターファイル(pelnova.dat) (pelnova.dat)"_qs});
}

QTEST_MAIN(TestMessageBox)
#include "test_messagebox.moc"
