// The book's operations and its file on a full-sized book of Japanese names.
#include "bench/SampleNames.h"
#include "cp932/Cp932.h"
#include "storage/BookFile.h"
#include "storage/ReadFile.h"
#include "storage/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <random>
#include <unistd.h>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// A sorted book of n realistic entries, built through the ordered insert.
void fillBook(PhoneBook& book, int n, int capacity = 1000) {
    book.SetWhole(int16_t(capacity), 0);
    std::mt19937 rng(42);
    for (int i = 0; i < n; ++i) {
        const auto f = rng() % 16, g = rng() % 8;
        const QString name = QString::fromUtf16(sampleFamilies[f]) + QString::fromUtf16(sampleGivens[g]);
        const QString reading =
            QString::fromUtf16(sampleFamilyReadings[f]) + QString::fromUtf16(sampleGivenReadings[g]);
        const QString number = QStringLiteral("0%1-%2-%3")
                                   .arg(rng() % 90 + 10)
                                   .arg(rng() % 9000 + 1000)
                                   .arg(i % 10000, 4, 10, QChar(u'0'));
        book.InsertOrdered(name, reading, number);
    }
}

struct BookFolder {
    QTemporaryDir dir;
    QString folder = dir.path() + u'/';
    QByteArray bytes;
    BookFolder() {
        PhoneBook book;
        fillBook(book, 1000);
        SaveBook(book, folder);
        QFile f(folder + bookFileName);
        f.open(QIODevice::ReadOnly);
        bytes = f.readAll();
    }
};

BookFolder& bookFolder() {
    static BookFolder folder;
    return folder;
}

// Gives the memory freed so far back to the system, so that the next load, like a starting
// program's, gets fresh pages rather than chunks that the previous iteration left warm.
void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

double secondsOf(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What a start-up pays to load: the program makes its empty book before the load, and loads once,
// into fresh memory. Only the load is timed (manual time, no pausing inside the loop: its own cost
// was part of the figure, and freeing the last book made the next one's first allocation tidy the
// heap inside the timed part).
void BM_LoadBook(benchmark::State& state) {
    const QString folder = bookFolder().folder;
    for (auto _ : state) {
        auto book = std::make_unique<PhoneBook>();
        state.SetIterationTime(secondsOf([&] { benchmark::DoNotOptimize(LoadBook(*book, folder)); }));
        book.reset();
        releaseFreedMemory();
    }
}
BENCHMARK(BM_LoadBook)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The floor the load is measured against: read the same file and decode it in one ICU call into a
// new buffer, under the same conditions.
void BM_ReadAndDecodeFloor(benchmark::State& state) {
    const QString path = bookFolder().folder + bookFileName;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("windows-932", &status);
    for (auto _ : state) {
        state.SetIterationTime(secondsOf([&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            const QByteArray bytes = f.readAll();
            std::vector<UChar> out(size_t(bytes.size()) + 1);
            status = U_ZERO_ERROR;
            benchmark::DoNotOptimize(ucnv_toUChars(converter, out.data(), int32_t(out.size()), bytes.data(),
                                                   int32_t(bytes.size()), &status));
        }));
        releaseFreedMemory();
    }
    ucnv_close(converter);
}
BENCHMARK(BM_ReadAndDecodeFloor)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The first load of a fresh process: what a start pays, code page 932 set-up included. The child
// times its own load; "process" is the child's whole run, start and exit included.
void firstLoadInFreshProcess(benchmark::State& state, const QStringList& mode) {
    const QString folder = bookFolder().folder;
    double processSeconds = 0;
    for (auto _ : state) {
        QProcess child;
        const double seconds = secondsOf([&] {
            child.start(QStringLiteral(LOAD_ONCE), QStringList{folder} + mode);
            child.waitForFinished();
        });
        bool ok = false;
        const double loadNs = child.readAllStandardOutput().trimmed().toDouble(&ok);
        if (!ok || child.exitCode() != 0) {
            state.SkipWithError("load_once failed");
            break;
        }
        state.SetIterationTime(loadNs / 1e9);
        processSeconds += seconds;
    }
    state.counters["process_us"] =
        benchmark::Counter(processSeconds * 1e6, benchmark::Counter::kAvgIterations);
}
void BM_FirstLoadInFreshProcess(benchmark::State& state) {
    firstLoadInFreshProcess(state, {});
}
BENCHMARK(BM_FirstLoadInFreshProcess)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);
void BM_FirstReadAndDecodeFloorInFreshProcess(benchmark::State& state) {
    firstLoadInFreshProcess(state, {QStringLiteral("floor")});
}
BENCHMARK(BM_FirstReadAndDecodeFloorInFreshProcess)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(50);

// The book's bytes alone, the part of a save that is not the disk's.
void BM_EncodeBook(benchmark::State& state) {
    PhoneBook book;
    fillBook(book, 1000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(BookBytes(book));
    }
}
BENCHMARK(BM_EncodeBook)->Unit(benchmark::kMicrosecond);

void BM_SaveBook(benchmark::State& state) {
    PhoneBook book;
    fillBook(book, 1000);
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    for (auto _ : state) {
        benchmark::DoNotOptimize(SaveBook(book, folder));
    }
}
BENCHMARK(BM_SaveBook)->Unit(benchmark::kMicrosecond);

// The floor: the least a safe replacement of the same bytes does, in system calls. A new temporary
// file beside the book, written, flushed to the disk, renamed over the book, the folder flushed.
bool MinimalReplace(const QByteArray& folder, const QByteArray& bytes) {
    const QByteArray temporary = folder + "pelnova210.dat.new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written =
        ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fdatasync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.constData(), (folder + "pelnova210.dat").constData()) != 0) {
        return false;
    }
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0) {
        ::close(dir);
    }
    return synced;
}

void BM_MinimalReplaceFloor(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    const QByteArray bytes = bookFolder().bytes;
    for (auto _ : state) {
        if (!MinimalReplace(folder, bytes)) {
            state.SkipWithError("the file was not replaced");
            break;
        }
    }
}
BENCHMARK(BM_MinimalReplaceFloor)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The Save command as the window gives it (the book file compared with what was loaded, the book
// encoded, the file safely replaced) and its floor, in alternating pairs, each in a folder of its
// own on the same disk so that both see the same load: the medians and their ratio. Wall time: most
// of it is the wait for the disk.
void BM_SaveCommandOverFloor(benchmark::State& state) {
    QTemporaryDir saveDir, floorDir;
    const QString folder = saveDir.path() + u'/';
    QFile::copy(bookFolder().folder + bookFileName, folder + bookFileName);
    OpenBook file(folder);
    PhoneBook book;
    if (file.Load(book).outcome != LoadOutcome::Loaded) {
        state.SkipWithError("the book did not load");
        return;
    }
    const QByteArray floorFolder = QFile::encodeName(floorDir.path()) + '/';
    const QByteArray bytes = bookFolder().bytes;
    std::vector<double> saves, floors;
    using Clock = std::chrono::steady_clock;
    const auto timed = [](const auto& step) {
        const auto start = Clock::now();
        const bool done = step();
        return done ? std::chrono::duration<double>(Clock::now() - start).count() : -1.0;
    };
    for (auto _ : state) {
        const auto save = [&] { return file.Save(book) == SaveOutcome::Saved; };
        const auto floor = [&] { return MinimalReplace(floorFolder, bytes); };
        double s, f;
        if (saves.size() % 2 == 0) {
            s = timed(save);
            f = timed(floor);
        } else {
            f = timed(floor);
            s = timed(save);
        }
        if (s < 0 || f < 0) {
            state.SkipWithError("a file was not replaced");
            break;
        }
        saves.push_back(s);
        floors.push_back(f);
        state.SetIterationTime(s);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double s = median(saves), f = median(floors);
    state.counters["save_us"] = s * 1e6;
    state.counters["floor_us"] = f * 1e6;
    state.counters["ratio"] = f > 0 ? s / f : 0;
}
BENCHMARK(BM_SaveCommandOverFloor)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_InsertAtFront(benchmark::State& state) {
    PhoneBook base;
    fillBook(base, 999);
    const QByteArray bytes = BookBytes(base);
    for (auto _ : state) {
        state.PauseTiming();
        PhoneBook book;
        ReadBook(bytes, book);
        state.ResumeTiming();
        book.InsertOrdered(u"相川"_qs, u"あいかわ"_qs, u"03-0000-0000"_qs);
    }
}
BENCHMARK(BM_InsertAtFront)->Unit(benchmark::kMicrosecond);

void BM_ChangeFirstToEnd(benchmark::State& state) {
    PhoneBook book;
    fillBook(book, 1000);
    for (auto _ : state) {
        // Alternating moves keep the book the same size and shape between iterations.
        benchmark::DoNotOptimize(book.ChangeEntry(1, u"和田"_qs, u"んん"_qs, u"1"_qs));
        state.PauseTiming();
        book.ChangeEntry(1000, u"和田"_qs, u"ああ"_qs, u"1"_qs);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChangeFirstToEnd)->Unit(benchmark::kMicrosecond);

void BM_DeleteEverySecond(benchmark::State& state) {
    PhoneBook base;
    fillBook(base, 1000);
    const QByteArray bytes = BookBytes(base);
    std::vector<bool> checked(1000);
    for (size_t i = 0; i < checked.size(); i += 2) {
        checked[i] = true;
    }
    for (auto _ : state) {
        state.PauseTiming();
        PhoneBook book;
        ReadBook(bytes, book);
        state.ResumeTiming();
        book.DeleteChecked(checked);
    }
}
BENCHMARK(BM_DeleteEverySecond)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
