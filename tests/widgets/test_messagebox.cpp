/*
 * Checks message boxes and file dialog calls in two ways: a live Recorder answers from a script,
 * and without one the real modal box is shown. A real box blocks its caller, so the callback that
 * reads the box and presses a button is set up before the call, and most results are compared
 * after it returns. The layout tests share ShowAndRead, which hands back a SeenBox of
 * measurements. PhraseBoundaries supplies the places where a long line may break, and is itself
 * checked against known phrases. With PELNOVA_TEST_WM set, the layout tests also wait for a window
 * frame and count it in.
 */
#include "desktop/WindowPlacing.h"
#include "mainwin/StartupMessages.h"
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
#include <QWindow>
#include <memory>
#include <set>
#include <unicode/brkiter.h>
#include <unicode/locid.h>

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
    void phraseBreakData();
    void linesKeptWhole_data();
    void linesKeptWhole();
    void centredByFrame_data();
    void centredByFrame();
    void fileDialogRecorder();
    void filters();
};

// The single scripted No is used up by the first question, so the second one falls back to the
// default. All three calls are noted in order, whether or not a scripted answer was waiting.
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

// Only the innermost living recorder notes a call. When it goes out of scope the outer one takes
// over again, and its count of 1 shows that it missed the inner call.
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
    // The zero timer cannot fire until Show runs its modal event loop, so the box is already
    // active when the lambda looks for it. The lambda must press a button, or Show would not
    // return.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        yes = box->button(QMessageBox::Yes)->text();
        no = box->button(QMessageBox::No)->text();
        yesIsDefault = static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::Yes);
        text = box->text();
        // No is not the default button, so getting No back proves that the pressed button decides
        // the answer.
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
    // Set up before Show, which does not return until the box has been answered.
    RealBoxes boxes{QMessageBox::StandardButton(answer)};
    const auto result = MessageBox::Show(nullptr, u"保存の確認"_qs, u"保存してから終了しますか"_qs,
                                         MessageBox::Icon::Question, MessageBox::Buttons::YesNo);
    QCOMPARE(result, answer == QMessageBox::Yes ? MessageBox::Answer::Yes : MessageBox::Answer::No);
    // Exactly one box may have appeared; a second would mean that the question was asked again.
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
        // If Esc did not close the box, OK is pressed so that the test ends with a failure at
        // QVERIFY(closed) rather than hanging inside Inform.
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
    // Only the hint about icons in button boxes is overridden; other hints go on to the base
    // style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        return hint == SH_DialogButtonBox_ButtonsHaveIcons
                   ? 1
                   : QProxyStyle::styleHint(hint, option, widget, data);
    }
};
} // namespace

void TestMessageBox::buttonsCarryNoPictures() {
    // QApplication owns its style and deletes the old one when a new one is set, so the name is
    // kept to make the style again at the end.
    const QString previous = QApplication::style()->name();
    QApplication::setStyle(new PicturedButtons);
    // -1 means that the callback never reached a box. It is set again before the second box, so a
    // leftover 0 from the first cannot pass for a result.
    int pictures = -1;
    const auto look = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        pictures = 0;
        for (QAbstractButton* button : box->buttons()) {
            pictures += button->icon().isNull() ? 0 : 1;
        }
        // Pressing the first button closes either kind of box; the answer does not matter here.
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
    // Measured while the box is open and compared after it has closed, since the label no longer
    // exists by then.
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
            // Measured with the label's own font, so the comparison holds whatever font the
            // desktop uses.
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

namespace {

// A box as it stood on the screen: its lines, what its text had room for, its frame.
struct SeenBox {
    // The label's text split at its line breaks, so it includes breaks that the program put in
    // itself. Wrapping done by the label would show only in labelHeight.
    QStringList lines;
    // QFontMetrics has no default constructor; this start value is replaced by the label's own
    // metrics.
    QFontMetrics metrics{QFont()};
    int labelWidth = 0;
    int labelHeight = 0;
    int height = 0; // inside the frame
    QRect frame;
    QRect screen;
    QRect owner; // the owner's frame, or the screen when it has none
};

// Shows the box and reads it once it has settled (framed and placed under a window manager).
SeenBox ShowAndRead(QWidget* parent, const QString& title, const QString& text, MessageBox::Buttons buttons) {
    SeenBox seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        // Measured anew at each call, because the frame changes while the waits below are running.
        const auto frame = [box] { return OuterFrame(*box); };
        seen.screen = box->screen()->availableGeometry();
        seen.owner = parent ? OuterFrame(*parent) : QGuiApplication::primaryScreen()->availableGeometry();
        // A window manager adds the frame some time after the box is shown. Until then the outer
        // height equals the inner one, and the title bar would be missing from the measurements.
        if (!qEnvironmentVariableIsEmpty("PELNOVA_TEST_WM")) {
            (void)QTest::qWaitFor([&] { return frame().height() > box->height(); }, 5000);
        }
        (void)QTest::qWaitFor([&] { return (frame().center() - seen.owner.center()).manhattanLength() <= 1; },
                              1000);
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        seen.lines = label->text().split(u'\n');
        seen.metrics = label->fontMetrics();
        seen.labelWidth = label->contentsRect().width();
        seen.labelHeight = label->height();
        seen.frame = frame();
        seen.height = box->height();
        box->buttons().constFirst()->click();
    });
    MessageBox::Show(parent, title, text, MessageBox::Icon::Question, buttons);
    return seen;
}

// Returns the offset at which each phrase ends, so the last entry is the length of the line and 0
// is not in the list. Offsets count UTF-16 units, as QString does, and can be used as indices into
// the line. The result is empty if ICU cannot make the iterator, which callers must treat as a
// failure.
std::vector<int> PhraseBoundaries(const QString& line) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> phrases(
        icu::BreakIterator::createLineInstance(icu::Locale("ja@lw=phrase"), status));
    if (U_FAILURE(status)) {
        return {};
    }
    // Aliases the characters of the line without copying them, so the line must stay alive and
    // unchanged while the iterator is in use.
    const icu::UnicodeString text(false, reinterpret_cast<const UChar*>(line.utf16()), int32_t(line.size()));
    phrases->setText(text);
    std::vector<int> at;
    for (int32_t next = phrases->next(); next != icu::BreakIterator::DONE; next = phrases->next()) {
        at.push_back(next);
    }
    return at;
}

QString LongName() {
    return u"株式会社ペルノバ東京本社営業部第二課"_qs;
}

// The confirmation of the register dialog, as it writes it.
QString RegisteredText() {
    return u"名前：　"_qs + LongName() +
           u"\r\nふりがな：　かぶしきがいしゃぺるのばとうきょうほんしゃ\r\n電話番号：　"_qs +
           u"010-1-212-555-0100   を登録しました"_qs;
}

} // namespace

// The program's ICU holds the Japanese phrase rules and the dictionary they break kana and kanji
// with (the Windows build carries a cut of ICU's data).
void TestMessageBox::phraseBreakData() {
    // The first phrase is the three characters ほかの, and the particles stay with プログラム up to the
    // end at 12. In the next line ファイルに ends at 5, 変換 at 7 and できます at 11.
    QCOMPARE(PhraseBoundaries(u"ほかのプログラムによって"_qs), (std::vector<int>{3, 12}));
    QCOMPARE(PhraseBoundaries(u"ファイルに変換できます"_qs), (std::vector<int>{5, 7, 11}));
}

void TestMessageBox::linesKeptWhole_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("question");
    QTest::newRow("読み込みエラー") << MainTexts::FailureTitle() << MainTexts::FailureText() << false;
    QTest::newRow("ファイル読み込みエラー")
        << MainTexts::WrongHeaderTitle() << MainTexts::WrongHeaderText() << false;
    QTest::newRow("保存エラー") << MainTexts::SaveFailedTitle() << MainTexts::SaveFailedText() << false;
    QTest::newRow("上書きされた本") << MainTexts::SaveTitle() << MainTexts::ChangedOnDiskText() << true;
    QTest::newRow("終了") << MainTexts::SaveTitle() << MainTexts::SaveOnExitText() << true;
    QTest::newRow("登録の確認") << u"登録の確認"_qs << RegisteredText() << false;
    // Lines wider than any screen: broken between phrases.
    const QString joined = QString(MainTexts::ChangedOnDiskText()).remove(u"\r\n"_qs);
    QTest::newRow("一行の長文") << MainTexts::SaveTitle() << joined + joined << true;
    // Here the breaks become commas, and three copies make the line long enough to need breaking.
    const QString failure = QString(MainTexts::FailureText()).replace(u"\r\n"_qs, u"、"_qs);
    QTest::newRow("変換できます") << MainTexts::FailureTitle() << failure + failure + failure << false;
}

// Each line of the text stays whole while the screen has room for it, and the box grows to the
// longest one; a line wider than the screen breaks only between phrases, never inside a word.
void TestMessageBox::linesKeptWhole() {
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, question);
    const SeenBox seen =
        ShowAndRead(nullptr, title, text, question ? MessageBox::Buttons::YesNo : MessageBox::Buttons::Ok);
    QVERIFY(!seen.lines.isEmpty());
    QVERIFY2(seen.screen.contains(seen.frame), qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                                              .arg(seen.frame.x())
                                                              .arg(seen.frame.y())
                                                              .arg(seen.frame.width())
                                                              .arg(seen.frame.height())));
    // No line is wrapped again by the label.
    QVERIFY2(seen.labelHeight < (seen.lines.size() + 1) * seen.metrics.lineSpacing(),
             qPrintable(QStringLiteral("%1 lines in %2 px").arg(seen.lines.size()).arg(seen.labelHeight)));
    // Index of the next displayed line. It runs on across the lines of the text, and the last
    // check of the test uses it to show that no displayed line is left over.
    int shown = 0;
    // The box shows CR LF as a plain line feed, so the expected text is converted the same way
    // before it is split.
    for (const QString& line : QString(text).replace(u"\r\n"_qs, u"\n"_qs).split(u'\n')) {
        const int width = seen.metrics.horizontalAdvance(line);
        // Room enough beside the icon and the margins: kept whole.
        if (width + 200 <= seen.screen.width()) {
            // value() gives an empty string past the end, so a missing line fails the comparison
            // instead of reading out of range.
            QCOMPARE(seen.lines.value(shown++), line);
            QVERIFY2(seen.labelWidth >= width,
                     qPrintable(QStringLiteral("%1 < %2").arg(seen.labelWidth).arg(width)));
            continue;
        }
        // Broken: the pieces make the line again, each fits, each break is a phrase boundary.
        const std::vector<int> boundaries = PhraseBoundaries(line);
        QVERIFY(!boundaries.empty());
        const std::set<int> phrases(boundaries.begin(), boundaries.end());
        std::vector<int> breaks;
        int at = 0;
        // Walks the original line piece by piece. An empty piece fails at once, so each round
        // moves forward and the loop ends.
        while (at < line.size()) {
            const QString piece = seen.lines.value(shown++);
            QVERIFY2(!piece.isEmpty() && line.mid(at).startsWith(piece), qPrintable(piece));
            // Spaces at the ends of a piece are not counted, as they need no visible room.
            QVERIFY2(seen.metrics.horizontalAdvance(piece.trimmed()) <= seen.labelWidth, qPrintable(piece));
            at += int(piece.size());
            // Spaces at a break may be dropped from the display, so they are skipped here. The
            // next piece then starts where ICU puts its boundary, which is after the spaces.
            while (at < line.size() && line.at(at).isSpace()) {
                ++at;
            }
            // The end of the line is no break, so the last piece adds nothing to the list.
            if (at < line.size()) {
                QVERIFY2(phrases.count(at) != 0, qPrintable(piece));
                breaks.push_back(at);
            }
        }
        QVERIFY(!breaks.empty());
        // Words that the break between any two characters used to cut.
        for (const QString& word : {u"変換でき"_qs, u"できます"_qs, u"保存した"_qs, u"データーファイル"_qs,
                                    u"ＰＥＬＮＯＶＡ"_qs, u"プログラム"_qs, u"書き換えられ"_qs}) {
            // Searching on from the next character finds every occurrence, even overlapping ones.
            for (qsizetype from = line.indexOf(word); from >= 0; from = line.indexOf(word, from + 1)) {
                for (const int cut : breaks) {
                    // A cut may touch either end of the word but not fall inside it: for a word of
                    // 4 characters at 10, cuts at 10 and 14 pass, and 11 to 13 fail. This is
                    // stricter than the phrase check, since phraseBreakData has a boundary after
                    // 変換, which lies inside 変換でき.
                    QVERIFY2(cut <= from || cut >= from + word.size(), qPrintable(word));
                }
            }
        }
    }
    QCOMPARE(shown, int(seen.lines.size()));
}

void TestMessageBox::centredByFrame_data() {
    QTest::addColumn<bool>("owned");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("登録の確認") << true << u"登録の確認"_qs << RegisteredText();
    QTest::newRow("上書きされた本") << true << MainTexts::SaveTitle() << MainTexts::ChangedOnDiskText();
    // The row without an owner is measured against the screen.
    QTest::newRow("読み込みエラー") << false << MainTexts::FailureTitle() << MainTexts::FailureText();
}

// The box's whole frame, title bar included, is centred on its owner (or the screen), and
// stays on the screen.
void TestMessageBox::centredByFrame() {
    QFETCH(bool, owned);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QWidget owner;
    owner.resize(320, 240);
    if (owned) {
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        // Without this wait the owner could be centred before its title bar exists, and its whole
        // frame would then be off centre.
        if (!qEnvironmentVariableIsEmpty("PELNOVA_TEST_WM")) {
            QTRY_VERIFY(OuterFrame(owner).height() > owner.height());
        }
        CentreOverParent(owner);
        // ShowAndRead takes the owner's frame as its reference, so the owner must have reached its
        // final place before the box opens.
        QTRY_VERIFY(
            (OuterFrame(owner).center() - QGuiApplication::primaryScreen()->availableGeometry().center())
                .manhattanLength() <= 1);
    }
    const SeenBox seen = ShowAndRead(owned ? &owner : nullptr, title, text, MessageBox::Buttons::YesNo);
    QVERIFY(seen.screen.contains(seen.frame));
    // Makes sure that the title bar really was part of the measured frame; otherwise the centring
    // check below would only prove that the inside is centred.
    if (!qEnvironmentVariableIsEmpty("PELNOVA_TEST_WM")) {
        QVERIFY(seen.frame.height() > seen.height);
    }
    const QPoint offset = seen.frame.center() - seen.owner.center();
    QVERIFY2(offset.manhattanLength() <= 1,
             qPrintable(QStringLiteral("off by %1, %2").arg(offset.x()).arg(offset.y())));
}

// Scripted answers are used in the order given, by open and save calls alike, and nullopt stands
// for a cancelled dialog. The third call finds the script empty and also counts as cancelled,
// unlike the message box recorder, which then answers Yes.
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

// The pattern is added in parentheses even when the description already ends with the same one, so
// it appears twice. The closing bar of the filter string does not produce a second, empty entry.
void TestMessageBox::filters() {
    QCOMPARE(FileDialog::QtFilters(u"ＰＥＬＮＯＶＡデーターファイル(pelnova.dat)|pelnova.dat|"_qs),
             QStringList{u"ＰＥＬＮＯＶＡデーターファイル(pelnova.dat) (pelnova.dat)"_qs});
}

QTEST_MAIN(TestMessageBox)
#include "test_messagebox.moc"
