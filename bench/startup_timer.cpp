// startup_timer FOLDER RUNS [mapped]: how long pelnova210 (in FOLDER, on the book there) takes from its start
// until its first window is painted, and its peak resident memory by then, against startup_minimal
// (a bare window, and a bare window that also opens the ICU services the program needs), in
// alternating runs on the X display of DISPLAY. Prints the medians and their ratios. "mapped" times
// up to the mapping of each program's window instead (for programs that cannot take the preloaded
// library, the Windows build under Wine), without the memory.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    double seconds = -1;
    long peakKiB = -1;
};

// The peak resident set (VmHWM) of a running process, in KiB.
long PeakKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

// Starts the program with first_paint preloaded and waits for its report of the first paint.
Run RunToFirstPaint(const std::string& program, const char* argument) {
    int painted[2];
    if (pipe(painted) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(painted[0]);
        setenv("LD_PRELOAD", FIRST_PAINT_LIBRARY, 1);
        setenv("STARTUP_BENCH_PAINTED_FD", std::to_string(painted[1]).c_str(), 1);
        execl(program.c_str(), program.c_str(), argument, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(painted[1]);
    Run run;
    char byte;
    if (read(painted[0], &byte, 1) == 1) {
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.peakKiB = PeakKiB(pid);
    }
    close(painted[0]);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (run.seconds < 0) {
        std::fprintf(stderr, "%s ended before its first paint\n", program.c_str());
        std::exit(1);
    }
    return run;
}

std::string WindowName(Display* display, Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return name;
}

// Starts the program and waits for a top-level window with the title to be mapped.
double SecondsToMapped(Display* display, const std::string& program, const std::string& title) {
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    double seconds = -1;
    while (seconds < 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && WindowName(display, event.xmap.window) == title) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return seconds;
}

template <class T> T Median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Series {
    std::vector<double> seconds;
    std::vector<long> peakKiB;
    void Add(const Run& run) {
        seconds.push_back(run.seconds);
        peakKiB.push_back(run.peakKiB);
    }
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_timer FOLDER RUNS\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int runs = std::atoi(argv[2]);
    if (!std::getenv("DISPLAY") || runs < 1) {
        std::fprintf(stderr, "needs an X display (DISPLAY) and at least one run\n");
        return 2;
    }
    if (argc > 3 && std::strcmp(argv[3], "mapped") == 0) {
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            std::fprintf(stderr, "no X display\n");
            return 2;
        }
        std::vector<double> program, minimal;
        for (int i = 0; i < runs; ++i) {
            program.push_back(SecondsToMapped(display, folder + "/pelnova210", "ＰＥＬＮＯＶＡVer2.10"));
            minimal.push_back(SecondsToMapped(display, folder + "/startup_minimal", "minimal"));
        }
        const double p = Median(program), m = Median(minimal);
        std::printf(
            "to the mapped window, medians of %d alternating runs: pelnova210 on 1000 entries %.1f ms, "
            "bare window with 1000 items %.1f ms, ratio %.3f\n",
            runs, p * 1000, m * 1000, p / m);
        XCloseDisplay(display);
        return 0;
    }
    Series program, minimal, minimalIcu;
    for (int i = 0; i < runs; ++i) {
        program.Add(RunToFirstPaint(folder + "/pelnova210", nullptr));
        minimal.Add(RunToFirstPaint(folder + "/startup_minimal", nullptr));
        minimalIcu.Add(RunToFirstPaint(folder + "/startup_minimal", "icu"));
    }
    const double p = Median(program.seconds), m = Median(minimal.seconds), mi = Median(minimalIcu.seconds);
    std::printf("to first paint, medians of %d alternating runs:\n", runs);
    std::printf("  pelnova210 on 1000 entries        %6.1f ms  %6.1f MB peak\n", p * 1000,
                Median(program.peakKiB) / 1024.0);
    std::printf("  bare window with 1000 items       %6.1f ms  %6.1f MB peak\n", m * 1000,
                Median(minimal.peakKiB) / 1024.0);
    std::printf("  the same with ICU's cp932 and ja  %6.1f ms  %6.1f MB peak\n", mi * 1000,
                Median(minimalIcu.peakKiB) / 1024.0);
    std::printf("time ratio to the bare window %.3f; peak memory over the window with ICU %+.1f MB\n", p / m,
                (Median(program.peakKiB) - Median(minimalIcu.peakKiB)) / 1024.0);
    return 0;
}
