// fault_saver: the real windows doing one save each, for tests that break the save from outside
// (permissions, full disks, failing system calls, a kill).
//
//   fault_saver book FOLDER          starts the main window on FOLDER, changes the book, clicks save
//   fault_saver convert INPUT OUTPUT converts INPUT into OUTPUT with the 2.10 converter's window
//
// The exit code (Probe::Outcome) tells what the user was shown and whether it matched the window;
// the last line of the output is the text of the last message. With FAULT_SAVER_HOLD set, the
// save stops for good before it flushes its new file, to be killed there.
#include "converters/Form1.h"
#include "help/HelpViewer.h"
#include "mainwin/MainWindow.h"
#include "storage/FileSystem.h"
#include "storage/Settings.h"
#include "tests/faults/Probe.h"
#include "tests/support/NoDesktop.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <unistd.h>

namespace {

// The process id lets a test kill this program even when it runs under a tracer.
void markSaving() {
    std::printf("%s %d\n", Probe::savingMarker, int(getpid()));
    std::fflush(stdout);
}

int report(Probe::Outcome outcome, const QString& detail, const QString& text = {}) {
    std::printf("%s\n", qPrintable(detail));
    if (!text.isEmpty()) {
        std::printf("%s\n", qPrintable(QString(text).replace(u"\r\n"_qs, u" "_qs)));
    }
    std::fflush(stdout);
    return outcome;
}

bool holdForever(qintptr) {
    std::printf("%s\n", Probe::holdingMarker);
    std::fflush(stdout);
    for (;;) {
        pause();
    }
}

int saveBook(const QString& folder) {
    MessageBox::Recorder boxes;
    PhoneBook book;
    WindowPlaces places;
    HelpViewer help;
    NoDesktop desktop;
    MainWindow window(book, places, help, desktop, folder);
    if (!window.Form_Load()) {
        return report(Probe::NoStart, QStringLiteral("no start"));
    }
    Probe::ApplyChange(book);
    window.MarkDirty();
    auto* saveImage = window.findChild<QLabel*>(QStringLiteral("Image5"));
    markSaving();
    QTest::mouseClick(saveImage, Qt::LeftButton);

    if (boxes.calls.size() != 1) {
        return report(Probe::Confused, QStringLiteral("%1 messages").arg(boxes.calls.size()));
    }
    const MessageBox::Call& shown = boxes.calls.back();
    const bool unsaved = window.IsDirty() && !saveImage->isHidden();
    if (shown.title == u"保存の確認"_qs && shown.icon == MessageBox::Icon::Information && !unsaved) {
        return report(Probe::Saved, QStringLiteral("saved"), shown.text);
    }
    if (shown.title == u"保存の確認"_qs && shown.icon == MessageBox::Icon::Question && unsaved) {
        return report(Probe::Kept, QStringLiteral("asked, kept"), shown.text);
    }
    if (shown.title == u"保存エラー"_qs && shown.icon == MessageBox::Icon::Critical && unsaved) {
        return report(Probe::SaveFailed, QStringLiteral("save failed"), shown.text);
    }
    return report(Probe::Confused, shown.title + (unsaved ? u" unsaved"_qs : u" clean"_qs), shown.text);
}

int convert(const QString& input, const QString& output) {
    FileDialog::Recorder dialogs;
    MessageBox::Recorder boxes;
    Form1 form(pelconv210Texts);
    form.show();
    dialogs.Answer(input);
    dialogs.Answer(output);
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    markSaving();
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);

    // A conversion fails silently and leaves the window open for another try.
    if (boxes.calls.empty() && form.isVisible()) {
        return report(Probe::SaveFailed, QStringLiteral("convert failed"));
    }
    if (boxes.calls.size() == 1 && boxes.calls[0].title == u"変換完了の確認"_qs && !form.isVisible()) {
        return report(Probe::Saved, QStringLiteral("converted"));
    }
    return report(Probe::Confused, QStringLiteral("%1 messages, window %2")
                                       .arg(boxes.calls.size())
                                       .arg(form.isVisible() ? u"open"_qs : u"closed"_qs));
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(Probe::holdEnvironment)) {
        FileSystem::SetFlushForTests(holdForever);
    }
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == u"book") {
        return saveBook(args[2].endsWith(u'/') ? args[2] : args[2] + u'/');
    }
    if (args.size() == 4 && args[1] == u"convert") {
        return convert(args[2], args[3]);
    }
    std::fprintf(stderr, "usage: fault_saver book FOLDER | convert INPUT OUTPUT\n");
    return 2;
}
