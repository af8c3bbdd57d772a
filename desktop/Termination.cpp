#include "desktop/Termination.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#if defined(Q_OS_LINUX)
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#if defined(Q_OS_LINUX)

// The signal handler may only write to a pipe; the event loop reads the other end.
int signalPipe[2] = {-1, -1};

void NoteSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// A message box is the user's to answer (it may be the closing question itself); any other modal
// dialog is closed as by its close box, and the window's turn comes once it has gone.
void CloseWhenFree(const QPointer<QWidget>& window) {
    if (!window) {
        return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (!qobject_cast<QMessageBox*>(modal)) {
            modal->close();
        }
        QTimer::singleShot(100, window, [window] { CloseWhenFree(window); });
        return;
    }
    window->close();
}

#endif

} // namespace

void CloseOnTermination(QWidget& window) {
#if defined(Q_OS_LINUX)
    if (signalPipe[0] < 0) {
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            return;
        }
        struct sigaction action {};
        action.sa_handler = NoteSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [w = QPointer<QWidget>(&window)] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        CloseWhenFree(w);
    });
#else
    Q_UNUSED(window);
#endif
}
