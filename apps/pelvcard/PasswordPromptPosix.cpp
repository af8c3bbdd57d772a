/*
 * Asks on the controlling terminal itself, so it works while stdin and stdout are redirected.
 */
#include "apps/pelvcard/PasswordPrompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

std::optional<QString> AskPasswordOnTerminal(const QString& prompt) {
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    termios old{};
    if (::tcgetattr(fd, &old) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    const QByteArray shown = prompt.toUtf8();
    [[maybe_unused]] const ssize_t written = ::write(fd, shown.constData(), size_t(shown.size()));
    termios quiet = old;
    // Only the echo is turned off; the terminal still collects and edits whole lines.
    quiet.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
    QByteArray typed;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') {
        typed += c;
    }
    ::tcsetattr(fd, TCSAFLUSH, &old);
    // The Enter typed was not echoed, so the cursor is still on the prompt's line.
    [[maybe_unused]] const ssize_t ended = ::write(fd, "\n", 1);
    ::close(fd);
    if (typed.endsWith('\r')) {
        typed.chop(1);
    }
    // Decoded only when complete, since one character may span several of the bytes read.
    QString password = QString::fromUtf8(typed);
    typed.fill('\0');
    return password;
}
