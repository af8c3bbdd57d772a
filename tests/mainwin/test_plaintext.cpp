// Names and numbers that look like markup, in every place that shows them: each is shown as the
// text it is, no file it names is opened, and the window goes on answering.
#include "book/PhoneBook.h"
#include "cp932/Cp932.h"
#include "dialogs/Del.h"
#include "dialogs/henkou.h"
#include "dialogs/touroku.h"
#include "help/HelpViewer.h"
#include "mainwin/MainWindow.h"
#include "storage/Settings.h"
#include "tests/support/DialogFixture.h"
#include "tests/support/FittedText.h"
#include "tests/support/NoDesktop.h"
#include "widgets/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <atomic>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A real picture and a FIFO for the texts to name; shared by every case.
struct Targets {
    QTemporaryDir dir;
    QString picture = dir.filePath(QStringLiteral("pic.png"));
    QString fifo = dir.filePath(QStringLiteral("fifo"));

    Targets() {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(picture);
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    }
};

Targets& targets() {
    static Targets t;
    return t;
}

// Notes whether anything opens the picture or the FIFO while it lives. A reader of the FIFO
// would wait for a writer forever; the spy is that writer, each time, so such a reader gets an
// empty file and the test its answer instead of a hang.
class OpenSpy {
public:
    OpenSpy() {
        inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(inotify_, QFile::encodeName(targets().picture).constData(), IN_OPEN);
        writer_ = std::thread([this, fifo = QFile::encodeName(targets().fifo)] {
            for (;;) {
                const int fd = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC);
                if (done_ || fd < 0) {
                    if (fd >= 0) {
                        ::close(fd);
                    }
                    return;
                }
                fifoOpened_ = true;
                ::close(fd);
            }
        });
    }
    ~OpenSpy() { Opened(); }
    OpenSpy(const OpenSpy&) = delete;
    OpenSpy& operator=(const OpenSpy&) = delete;

    // Whether either was opened; ends the watch.
    bool Opened() {
        if (writer_.joinable()) {
            done_ = true;
            // Lets the waiting writer go.
            const int fd =
                ::open(QFile::encodeName(targets().fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            writer_.join();
            if (fd >= 0) {
                ::close(fd);
            }
            char events[4096];
            pictureOpened_ = ::read(inotify_, events, sizeof events) > 0;
            ::close(inotify_);
        }
        return fifoOpened_ || pictureOpened_;
    }

private:
    int inotify_ = -1;
    std::thread writer_;
    std::atomic<bool> done_{false};
    std::atomic<bool> fifoOpened_{false};
    bool pictureOpened_ = false;
};

// How a message box showed its text; AutoText when none came up.
struct ShownBox {
    Qt::TextFormat format = Qt::AutoText;
    QString text;
};

// A box breaks a line wider than the screen in two: compare texts without their line breaks.
QString Unbroken(QString text) {
    return text.remove(u'\n');
}

// Notes the next message box and answers it No (or OK).
void answerNextBox(ShownBox& shown) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            return;
        }
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        shown.format = label ? label->textFormat() : Qt::AutoText;
        shown.text = label ? label->text() : QString();
        box->grab(); // painted, as a user would see it
        QAbstractButton* answer =
            box->button(QMessageBox::No) ? box->button(QMessageBox::No) : box->button(QMessageBox::Ok);
        answer->click();
        poll->deleteLater();
    });
    poll->start();
}

// Runs command, which brings up a message box.
template <class Command> ShownBox boxOf(Command command) {
    ShownBox shown;
    answerNextBox(shown);
    command();
    return shown;
}

// Valid texts in the reading and number fields; the commit button, which they enable.
QPushButton* fillReadingAndNumber(QWidget* dlg, const QString& reading) {
    child<QLineEdit>(dlg, "Text2")->setText(reading);
    child<QLineEdit>(dlg, "Text3")->setText(QStringLiteral("0312345678"));
    return child<QPushButton>(dlg, "Command1");
}

// A dialog over the world's book, its first entry picked in the list.
template <class Dialog> std::unique_ptr<Dialog> openPicked(DialogWorld& world) {
    auto dlg = OpenActive<Dialog>(world.ctx);
    if (dlg) {
        child<QListWidget>(dlg.get(), "List1")->setCurrentRow(0);
    }
    return dlg;
}

// Renders markup without fetching anything, noting what it would have fetched.
class InertDocument : public QTextDocument {
public:
    QStringList asked;

protected:
    QVariant loadResource(int, const QUrl& name) override {
        asked << name.toString();
        return {};
    }
};

// The tooltip Qt shows for widget, as it reads on the screen.
QString shownToolTip(QWidget* widget, QStringList& fetched) {
    const QPoint at = widget->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
    InertDocument doc;
    const QString tip = QToolTip::text();
    if (Qt::mightBeRichText(tip)) {
        doc.setHtml(tip);
    } else {
        doc.setPlainText(tip);
    }
    doc.size(); // lays it out, which asks for its pictures
    fetched = doc.asked;
    QToolTip::hideText();
    return doc.toPlainText();
}

bool eventLoopRuns() {
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    return QTest::qWaitFor([&ran] { return ran; }, 60000);
}

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Window places and the dial mode on.
QByteArray dialOnSettings() {
    QByteArray bytes;
    for (int i = 0; i < 6; ++i) {
        bytes += " 300 \r\n 300 \r\n";
    }
    return bytes + "USEDIAL\r\n";
}

QByteArray oneEntryBook(const QString& name, const QString& number) {
    return Cp932::Encode(QStringLiteral("PELNOVA210\r\n 10 \r\n 1 \r\n") + name +
                         QStringLiteral("\r\nあ\r\n") + number + QStringLiteral("\r\n"));
}

} // namespace

class TestPlainText : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void numberDisplayAndDial_data();
    void numberDisplayAndDial();
    void registerConfirmation_data();
    void registerConfirmation();
    void changeConfirmation_data();
    void changeConfirmation();
    void deleteDialog_data();
    void deleteDialog();

private:
    void hostileTexts();
};

void TestPlainText::initTestCase() {
    QVERIFY(targets().dir.isValid());
    QVERIFY(QFile::exists(targets().picture));
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(targets().fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
}

// Each text stands for a name and for a number alike (a hand-edited book holds either).
void TestPlainText::hostileTexts() {
    QTest::addColumn<QString>("text");
    const Targets& t = targets();
    QTest::newRow("markup") << QStringLiteral("<b>太字</b>");
    QTest::newRow("picture file") << QStringLiteral("<img src=\"%1\">").arg(t.picture);
    QTest::newRow("picture file url") << QStringLiteral("<img src=\"file://%1\">").arg(t.picture);
    QTest::newRow("picture /dev/zero") << QStringLiteral("<img src=\"/dev/zero\">");
    QTest::newRow("picture FIFO") << QStringLiteral("<img src=\"%1\">").arg(t.fifo);
    QTest::newRow("entities") << QStringLiteral("&amp; &lt;b&gt; &#x41;");
    QTest::newRow("spaces kept") << QStringLiteral("<i>a</i>  b");
    // As long as the name field takes.
    QTest::newRow("long") << QStringLiteral("<b>") + QString(57, u'長') + QStringLiteral("</b>");
}

void TestPlainText::numberDisplayAndDial_data() {
    hostileTexts();
}

// The main window's number display, its tooltip, the list and the dial question.
void TestPlainText::numberDisplayAndDial() {
    QFETCH(QString, text);
    OpenSpy spy;
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    write(folder + QStringLiteral("pelnova210.dat"), oneEntryBook(text, text));
    write(folder + QStringLiteral("OPTION.dat"), dialOnSettings());
    PhoneBook book;
    WindowPlaces places;
    HelpViewer help;
    NoDesktop desktop;
    MainWindow window(book, places, help, desktop, folder);
    {
        MessageBox::Recorder startup;
        QVERIFY(window.Form_Load());
        QCOMPARE(startup.calls.size(), size_t(0));
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* list = window.findChild<QListWidget*>(QStringLiteral("List1"));
    QCOMPARE(list->item(0)->text(), text);
    list->setCurrentRow(0);
    auto* label = window.findChild<QLabel*>(QStringLiteral("Label11"));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    bool cut = false;
    const QString problem = FittedProblem(label, text, &cut);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    window.grab();
    // The tooltip reads back as set, the whole number under the name when the display cuts it,
    // and shows as it reads.
    const QString nameLine = QStringLiteral("名前： ") + text;
    const QString tooltip = nameLine + (cut ? u'\n' + text : QString());
    QCOMPARE(label->toolTip(), tooltip);
    QStringList fetched;
    QCOMPARE(shownToolTip(label, fetched), tooltip);
    QCOMPARE(fetched, QStringList());

    auto* dial = window.findChild<QAction*>(QStringLiteral("mnuSelectdial"));
    QVERIFY(dial->isEnabled());
    const ShownBox question = boxOf([dial] { dial->trigger(); });
    QCOMPARE(question.format, Qt::PlainText);
    // A number longer than its field (the picture paths) is not dialled; the refusal shows instead.
    if (text.size() <= 32) {
        QCOMPARE(question.text, nameLine + QStringLiteral("\n電話番号：") + text +
                                    QStringLiteral(" にダイヤルしますよろしいですか"));
    } else {
        QCOMPARE(question.text,
                 QStringLiteral("ダイヤルできるのは、名前が64文字まで、電話番号が32文字までの項目です"));
    }

    QVERIFY(eventLoopRuns());
    QVERIFY(!spy.Opened());
    MessageBox::Recorder closing;
    window.close();
}

void TestPlainText::registerConfirmation_data() {
    hostileTexts();
}

// A name typed in the register dialog, in its confirmation.
void TestPlainText::registerConfirmation() {
    QFETCH(QString, text);
    OpenSpy spy;
    DialogWorld world(10, {});
    auto dlg = OpenActive<touroku>(world.ctx);
    QVERIFY(dlg);
    child<QLineEdit>(dlg.get(), "Text1")->setText(text);
    QPushButton* commit = fillReadingAndNumber(dlg.get(), QStringLiteral("やまだ"));
    QVERIFY(commit->isEnabled());
    const ShownBox confirmation = boxOf([commit] { commit->click(); });
    QCOMPARE(confirmation.format, Qt::PlainText);
    QCOMPARE(Unbroken(confirmation.text),
             Unbroken(QStringLiteral("名前：　") + text +
                      QStringLiteral("\nふりがな：　やまだ\n電話番号：　0312345678   を登録しました")));
    QCOMPARE(world.book.Names(1), text);
    QVERIFY(eventLoopRuns());
    QVERIFY(!spy.Opened());
}

void TestPlainText::changeConfirmation_data() {
    hostileTexts();
}

// A stored name and number, in the change dialog's list and its question.
void TestPlainText::changeConfirmation() {
    QFETCH(QString, text);
    OpenSpy spy;
    DialogWorld world(10, {{text, QStringLiteral("あ"), text}});
    auto dlg = openPicked<henkou>(world);
    QVERIFY(dlg);
    QCOMPARE(child<QListWidget>(dlg.get(), "List1")->item(0)->text(), text);
    QCOMPARE(child<QLineEdit>(dlg.get(), "Text1")->text(), text);
    QPushButton* commit = fillReadingAndNumber(dlg.get(), QStringLiteral("い"));
    QVERIFY(commit->isEnabled());
    const ShownBox question = boxOf([commit] { commit->click(); });
    QCOMPARE(question.format, Qt::PlainText);
    QCOMPARE(Unbroken(question.text),
             Unbroken(QStringLiteral("名前： ") + text + QStringLiteral(" >> ") + text +
                      QStringLiteral("\nふりがな： あ >> い\n電話番号： ") + text +
                      QStringLiteral(" >> 0312345678\nに変更してよろしいですか")));
    QCOMPARE(world.book.Readings(1), QStringLiteral("あ")); // answered No
    QVERIFY(eventLoopRuns());
    QVERIFY(!spy.Opened());
}

void TestPlainText::deleteDialog_data() {
    hostileTexts();
}

// A stored number in the delete dialog's number label, its name in the list.
void TestPlainText::deleteDialog() {
    QFETCH(QString, text);
    OpenSpy spy;
    DialogWorld world(10, {{text, QStringLiteral("あ"), text}});
    auto dlg = openPicked<Del>(world);
    QVERIFY(dlg);
    QCOMPARE(child<QListWidget>(dlg.get(), "List1")->item(0)->text(), text);
    auto* number = child<QLabel>(dlg.get(), "Label2");
    QCOMPARE(number->textFormat(), Qt::PlainText);
    bool cut = false;
    const QString problem = FittedProblem(number, text, &cut);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(number->toolTip(), cut ? text : QString());
    if (cut) {
        QStringList fetched;
        QCOMPARE(shownToolTip(number, fetched), text);
        QCOMPARE(fetched, QStringList());
    }
    QCOMPARE(child<QLabel>(dlg.get(), "Label3")->textFormat(), Qt::PlainText);
    dlg->grab();
    QVERIFY(eventLoopRuns());
    QVERIFY(!spy.Opened());
}

QTEST_MAIN(TestPlainText)
#include "test_plaintext.moc"
