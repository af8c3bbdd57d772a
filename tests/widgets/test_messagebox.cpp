#include "tests/support/RealBoxes.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

class TestMessageBox : public QObject {
    Q_OBJECT
private slots:
    void recorderNotesAndAnswers();
    void recordersNest();
    void realYesNoBox();
    void questionMustBeAnswered_data();
    void questionMustBeAnswered();
    void okBoxClosesWithEsc();
    void buttonsCarryNoPictures();
    void longLinesAreNotWrapped();
    void fileDialogRecorder();
    void filters();
};

void TestMessageBox::recorderNotesAndAnswers() {
    MessageBox::Recorder rec;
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
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        yes = box->button(QMessageBox::Yes)->text();
        no = box->button(QMessageBox::No)->text();
        yesIsDefault = static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::Yes);
        text = box->text();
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

void TestMessageBox::questionMustBeAnswered_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("はい") << int(QMessageBox::Yes);
    QTest::newRow("いいえ") << int(QMessageBox::No);
}

// Neither Esc nor the window's close answers a question; it has no close box at all.
void TestMessageBox::questionMustBeAnswered() {
    QFETCH(int, answer);
    RealBoxes boxes{QMessageBox::StandardButton(answer)};
    const auto result = MessageBox::Show(nullptr, u"保存の確認"_qs, u"保存してから終了しますか"_qs,
                                         MessageBox::Icon::Question, MessageBox::Buttons::YesNo);
    QCOMPARE(result, answer == QMessageBox::Yes ? MessageBox::Answer::Yes : MessageBox::Answer::No);
    QCOMPARE(boxes.seen.size(), size_t(1));
    QVERIFY(boxes.seen[0].question);
    QVERIFY(!boxes.seen[0].closeButton);
    QVERIFY(boxes.seen[0].survivedEsc);
    QVERIFY(boxes.seen[0].survivedClose);
}

// A box that only informs still goes away with Esc.
void TestMessageBox::okBoxClosesWithEsc() {
    bool closed = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        QTest::keyClick(box, Qt::Key_Escape);
        closed = !box->isVisible();
        if (!closed) {
            box->button(QMessageBox::Ok)->click();
        }
    });
    QCOMPARE(MessageBox::Inform(nullptr, u"保存の確認"_qs, u"内容を更新しました"_qs), MessageBox::Answer::Ok);
    QVERIFY(closed);
}

namespace {
// A desktop whose dialog buttons carry pictures.
class PicturedButtons : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        return hint == SH_DialogButtonBox_ButtonsHaveIcons
                   ? 1
                   : QProxyStyle::styleHint(hint, option, widget, data);
    }
};
} // namespace

void TestMessageBox::buttonsCarryNoPictures() {
    const QString previous = QApplication::style()->name();
    QApplication::setStyle(new PicturedButtons);
    int pictures = -1;
    const auto look = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        pictures = 0;
        for (QAbstractButton* button : box->buttons()) {
            pictures += button->icon().isNull() ? 0 : 1;
        }
        box->buttons().constFirst()->click();
    };
    QTimer::singleShot(0, look);
    MessageBox::AskYes(nullptr, u"削除の確認"_qs, u"3つの選択項目を削除しますか"_qs);
    QCOMPARE(pictures, 0);
    pictures = -1;
    QTimer::singleShot(0, look);
    MessageBox::Inform(nullptr, u"保存の確認"_qs, u"内容を更新しました"_qs);
    QCOMPARE(pictures, 0);
    QApplication::setStyle(previous);
}

// Each line of the text stays whole on one line: the box is as wide as its longest line.
void TestMessageBox::longLinesAreNotWrapped() {
    const QString name = u"株式会社ペルノバ東京本社営業部第二課"_qs;
    const QStringList lines{u"名前： "_qs + name + u" >> "_qs + name + u"様"_qs,
                            u"ふりがな： かぶしきがいしゃぺるのば >> かぶしきがいしゃぺるのばさま"_qs,
                            u"電話番号： 03-1234-5678 >> 090-1234-5678"_qs, u"に変更してよろしいですか"_qs};
    int labelWidth = 0, labelHeight = 0, lineWidth = 0, lineHeight = 0;
    bool onScreen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        labelWidth = label->contentsRect().width();
        labelHeight = label->height();
        for (const QString& line : lines) {
            lineWidth = std::max(lineWidth, label->fontMetrics().horizontalAdvance(line));
        }
        lineHeight = label->fontMetrics().lineSpacing();
        onScreen = box->screen()->availableGeometry().contains(box->frameGeometry());
        box->button(QMessageBox::No)->click();
    });
    MessageBox::AskYes(nullptr, u"変更の確認"_qs, lines.join(u"\r\n"_qs));
    QVERIFY2(labelWidth >= lineWidth, qPrintable(QStringLiteral("%1 < %2").arg(labelWidth).arg(lineWidth)));
    // Four lines, not more.
    QVERIFY2(labelHeight < 5 * lineHeight, qPrintable(QString::number(labelHeight)));
    QVERIFY(onScreen);
}

void TestMessageBox::fileDialogRecorder() {
    FileDialog::Recorder rec;
    rec.Answer(QString("/tmp/a.dat"));
    rec.Answer(std::nullopt);
    QCOMPARE(FileDialog::Open(nullptr, "開く", "x|a.dat|"), std::optional<QString>("/tmp/a.dat"));
    QCOMPARE(FileDialog::Save(nullptr, "保存", "y|b.dat|", "b.dat"), std::optional<QString>());
    QCOMPARE(FileDialog::Open(nullptr, "開く", "x|a.dat|"), std::optional<QString>());
    QCOMPARE(rec.calls.size(), size_t(3));
    QCOMPARE(rec.calls[1].kind, FileDialog::Call::SaveFile);
    QCOMPARE(rec.calls[1].defaultName, u"b.dat"_qs);
}

void TestMessageBox::filters() {
    QCOMPARE(FileDialog::QtFilters(u"ＰＥＬＮＯＶＡデーターファイル(pelnova.dat)|pelnova.dat|"_qs),
             QStringList{u"ＰＥＬＮＯＶＡデーターファイル(pelnova.dat) (pelnova.dat)"_qs});
}

QTEST_MAIN(TestMessageBox)
#include "test_messagebox.moc"
