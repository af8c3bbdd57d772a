// A library the start-up benchmarks preload (LD_PRELOAD) into a Qt program to learn when its
// first window has been painted, without a hook in the program itself. Once the first widget
// painted has gone to the window system, it writes one byte to the descriptor named by
// STARTUP_BENCH_PAINTED_FD (if set), then ends the program at once when STARTUP_BENCH_EXIT is set
// (so that callgrind counts up to the first paint and no further).
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <unistd.h>

namespace {

class FirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!done_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            done_ = true;
            // The paint and its flush to the window system finish inside this event; a zero timer
            // fires after them.
            QTimer::singleShot(0, this, &FirstPaint::Painted);
        }
        return false;
    }

private:
    static void Painted() {
        if (const char* fd = std::getenv("STARTUP_BENCH_PAINTED_FD")) {
            const char byte = 1;
            if (write(std::atoi(fd), &byte, 1) != 1) {
                _exit(3);
            }
        }
        if (std::getenv("STARTUP_BENCH_EXIT")) {
            _exit(0);
        }
    }

    bool done_ = false;
};

void WatchFirstPaint() {
    QCoreApplication::instance()->installEventFilter(new FirstPaint(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(WatchFirstPaint)
