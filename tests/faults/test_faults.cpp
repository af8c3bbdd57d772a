// Breaks the saves of the main window and of the 2.10 converter from outside, with the real
// programs (fault_saver) in temporary folders: no write permission, a full disk, every system call
// of the save failing in turn, and a kill at a random moment. Whatever happens, the file must be
// the old one or the new one, byte for byte, as the program reported, with nothing left beside it;
// only a killed save may leave its temporary file, which the kill test counts.
#include "converters/Conversions.h"
#include "mainwin/StartupMessages.h"
#include "storage/BookFile.h"
#include "storage/SafeFile.h"
#include "storage/Settings.h"
#include "tests/faults/Probe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <map>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr uid_t nobody = 65534;

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// What a folder holds, less the lock the main program keeps beside an open book.
QStringList entriesOf(const QString& folder) {
    QStringList found = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    found.removeAll(bookFileName + u".lock"_qs);
    return found;
}

QString withSlash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// One save to break: the file it replaces, what that holds before and after, and how to ask
// fault_saver for it.
struct Case {
    QString folder; // where the file is replaced
    QString file;
    std::optional<QByteArray> before; // nothing: there is no file before
    QByteArray after;
    QStringList others; // the other names that belong in the folder
    QStringList args;
    std::vector<std::pair<QString, QByteArray>> setup;

    // Empties the folder and puts every file back as it was.
    bool Reset() const {
        for (const QString& name : entriesOf(folder)) {
            if (!QFile::remove(folder + name)) {
                return false;
            }
        }
        return std::all_of(setup.begin(), setup.end(),
                           [](const auto& f) { return writeFile(f.first, f.second); });
    }

    // Empty when the folder holds what the program's outcome promises; else what is wrong.
    QString Check(int outcome) const {
        if (outcome != Probe::Saved && outcome != Probe::SaveFailed && outcome != Probe::Kept) {
            return QStringLiteral("the program ended with %1").arg(outcome);
        }
        const std::optional<QByteArray>& promised = outcome == Probe::Saved ? std::optional(after) : before;
        if (QFile::exists(file) != promised.has_value() || (promised && readFile(file) != *promised)) {
            return QStringLiteral("%1 is not the %2 file but %3")
                .arg(file, outcome == Probe::Saved ? u"new"_qs : u"old"_qs, State());
        }
        QStringList expected = others;
        if (promised) {
            expected << QFileInfo(file).fileName();
        }
        expected.sort();
        const QStringList found = entriesOf(folder);
        if (found != expected) {
            return QStringLiteral("the folder holds %1").arg(found.join(u", "_qs));
        }
        return {};
    }

    // "old", "new", "none" (the file is gone although there was one) or "torn".
    QString State() const {
        if (!QFile::exists(file)) {
            return before ? u"none"_qs : u"old"_qs;
        }
        const QByteArray now = readFile(file);
        return now == after ? u"new"_qs : before && now == *before ? u"old"_qs : u"torn"_qs;
    }

    // Names in the folder that are neither the file nor the others.
    QStringList Strays() const {
        QStringList found = entriesOf(folder);
        found.removeAll(QFileInfo(file).fileName());
        for (const QString& name : others) {
            found.removeAll(name);
        }
        return found;
    }
};

Case BookCase(const QString& folder, const QByteArray& before) {
    Case c;
    c.folder = withSlash(folder);
    c.file = c.folder + bookFileName;
    c.before = before;
    PhoneBook book;
    if (ReadBook(before, book).outcome == LoadOutcome::Loaded) {
        Probe::ApplyChange(book);
        c.after = BookBytes(book);
    }
    c.others = QStringList{settingsFileName};
    c.args = QStringList{u"book"_qs, c.folder};
    c.setup = {{c.file, before}, {c.folder + settingsFileName, Probe::Options()}};
    return c;
}

// The input lies in a folder of its own, so that only the output folder is watched.
Case ConvertCase(const QString& inFolder, const QString& outFolder, const QByteArray& input,
                 const std::optional<QByteArray>& oldOutput) {
    Case c;
    c.folder = withSlash(outFolder);
    c.file = c.folder + bookFileName;
    c.before = oldOutput;
    c.after = ConvertTo210(input).value_or(QByteArray());
    const QString inputPath = withSlash(inFolder) + u"pelnova200.dat"_qs;
    c.args = QStringList{u"convert"_qs, inputPath, c.file};
    c.setup = {{inputPath, input}};
    if (oldOutput) {
        c.setup.emplace_back(c.file, *oldOutput);
    }
    return c;
}

// A 2.00 book whose names the converter must cut.
QByteArray OldBook(int count) {
    return Probe::LongBook(count, 1000, "PELNOVA200", 70);
}

struct Run {
    int code = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
    QString Describe() const {
        return QStringLiteral("exit %1%2\n%3%4")
            .arg(code)
            .arg(finished ? QString() : u" (did not finish)"_qs)
            .arg(QString::fromLocal8Bit(out), QString::fromLocal8Bit(err.right(2000)));
    }
};

QStringList SaverCommand(const QStringList& wrapper, const QStringList& args) {
    return wrapper + QStringList{QStringLiteral(FAULT_SAVER)} + args;
}

QProcessEnvironment SaverEnvironment(bool traced) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (traced) {
        // LeakSanitizer stops the world through ptrace, which a tracer already holds.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   asan + (asan.isEmpty() ? u""_qs : u":"_qs) + u"detect_leaks=0"_qs);
    }
    return env;
}

Run RunCommand(const QStringList& command, bool traced = false) {
    QProcess p;
    p.setProcessEnvironment(SaverEnvironment(traced));
    p.start(command.first(), command.mid(1));
    Run r;
    r.finished = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    r.code = r.finished ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// ---- Permissions

// Root may write anywhere: the program then runs as nobody.
std::optional<QStringList> UnprivilegedWrapper() {
    if (geteuid() != 0) {
        return QStringList{};
    }
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        return std::nullopt;
    }
    return QStringList{setpriv, QStringLiteral("--reuid=%1").arg(nobody),
                       QStringLiteral("--regid=%1").arg(nobody), QStringLiteral("--clear-groups")};
}

bool GiveToNobody(const QString& path) {
    if (geteuid() != 0) {
        return true;
    }
    if (::chown(QFile::encodeName(path).constData(), nobody, nobody) != 0) {
        return false;
    }
    if (QFileInfo(path).isDir()) {
        for (const QString& name : entriesOf(path)) {
            if (!GiveToNobody(withSlash(path) + name)) {
                return false;
            }
        }
    }
    return true;
}

bool SetMode(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// ---- Small filesystems

constexpr qint64 page = 4096;

qint64 Pages(qint64 bytes) {
    return (bytes + page - 1) / page;
}

qint64 FreeBytes(const QString& folder) {
    struct statvfs s {};
    return ::statvfs(QFile::encodeName(folder).constData(), &s) == 0 ? qint64(s.f_bavail) * qint64(s.f_frsize)
                                                                     : -1;
}

// A tmpfs of the given size on a folder, taken away again with the object.
class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 kib) : folder_(folder) {
        const QByteArray options = QByteArray("size=") + QByteArray::number(kib) + "k,mode=0755";
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) == 0) {
            mounted_ = true;
        } else {
            error_ = QString::fromLocal8Bit(strerror(errno));
        }
    }
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    QString Error() const { return error_; }

private:
    QString folder_;
    bool mounted_ = false;
    QString error_;
};

// Takes every free byte of the filesystem.
bool FillUp(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return false;
    }
    const QByteArray block(int(page), 'x');
    while (f.write(block) > 0) {
    }
    return true;
}

// ---- System call tracing

QString StracePath() {
    return QStandardPaths::findExecutable(QStringLiteral("strace"));
}

bool CanTrace() {
    const QString strace = StracePath();
    return !strace.isEmpty() &&
           RunCommand({strace, u"-qq"_qs, u"-e"_qs, u"trace=none"_qs, u"true"_qs}).code == 0;
}

// One system call of the program's main thread, as strace logged it.
struct Call {
    QString name;
    int nth = 0; // among the main thread's calls of this name, from 1, as strace counts for when=
    QString text;
    bool injected = false;
};

// The main thread's calls after the saving marker.
std::vector<Call> CallsAfterMarker(const QByteArray& log) {
    static const QRegularExpression start(QStringLiteral("^(\\d+) +([a-z_0-9]+)\\("));
    std::vector<Call> calls;
    std::map<QString, int> counts;
    QString mainThread;
    bool marked = false;
    for (const QByteArray& raw : log.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const QRegularExpressionMatch m = start.match(line);
        if (!m.hasMatch()) {
            continue; // resumed calls, signals, exits
        }
        if (mainThread.isEmpty()) {
            mainThread = m.captured(1);
        }
        if (m.captured(1) != mainThread) {
            continue;
        }
        const QString name = m.captured(2);
        const int nth = ++counts[name];
        if (!marked) {
            marked = name == u"write" &&
                     line.contains(QStringLiteral("\"%1 ").arg(QLatin1String(Probe::savingMarker)));
            continue;
        }
        calls.push_back({name, nth, line, line.contains(u"(INJECTED)"_qs)});
    }
    return calls;
}

// The calls that touch one of the watched paths.
std::vector<Call> Touching(const std::vector<Call>& calls, const QStringList& paths) {
    std::vector<Call> found;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(found), [&paths](const Call& c) {
        return std::any_of(paths.begin(), paths.end(), [&c](const QString& p) { return c.text.contains(p); });
    });
    return found;
}

// "write(4</tmp/x/#123 (deleted)>, ...)" as "write(#123 (deleted))": the call and its file.
QString CallSummary(const Call& c) {
    static const QRegularExpression path(QStringLiteral("[\"<]([^\">]*/)([^/\">]+)[\">]"));
    static const QRegularExpression workingFolder(QStringLiteral("AT_FDCWD<[^>]*>"));
    QStringList files;
    for (const QRegularExpressionMatch& m : path.globalMatch(QString(c.text).remove(workingFolder))) {
        if (m.captured(1).startsWith(u"/"_qs)) {
            files << m.captured(2);
        }
    }
    return QStringLiteral("%1(%2)").arg(c.name, files.join(u", "_qs));
}

// The ordinal of a call among the watched calls of its name: the same call in another run.
int Ordinal(const std::vector<Call>& watched, size_t at) {
    return int(std::count_if(watched.begin(), watched.begin() + qsizetype(at) + 1,
                             [&](const Call& c) { return c.name == watched[at].name; }));
}

// strace's injection options: each call fails with the given error. Two calls of one name share
// an option through a step.
QStringList InjectOptions(std::vector<std::pair<Call, QString>> failures) {
    std::map<QString, std::pair<std::vector<int>, QString>> byName;
    for (const auto& [call, error] : failures) {
        auto& [nths, e] = byName[call.name];
        nths.push_back(call.nth);
        e = error;
    }
    QStringList options;
    for (auto& [name, failure] : byName) {
        auto& [nths, error] = failure;
        std::sort(nths.begin(), nths.end());
        QString when = QString::number(nths.front());
        if (nths.size() == 2) {
            when += QStringLiteral("..%1+%2").arg(nths.back()).arg(nths.back() - nths.front());
        }
        options << u"-e"_qs << QStringLiteral("inject=%1:error=%2:when=%3").arg(name, error, when);
    }
    return options;
}

// Every call on a file or a descriptor is logged, which are all the save makes; the program stops
// for no other call.
QStringList TraceWrapper(const QString& log, const QStringList& inject) {
    return QStringList{StracePath(), u"-f"_qs, u"--seccomp-bpf"_qs,    u"-qq"_qs, u"-y"_qs, u"-o"_qs,
                       log,          u"-e"_qs, u"trace=%file,%desc"_qs} +
           inject;
}

struct TracedRun {
    Run run;
    std::vector<Call> calls;
};

// Runs the case under strace with the given calls failing.
std::optional<TracedRun> RunTraced(const Case& c, const QString& log,
                                   const std::vector<std::pair<Call, QString>>& failures) {
    if (!c.Reset()) {
        return std::nullopt;
    }
    TracedRun t;
    t.run = RunCommand(SaverCommand(TraceWrapper(log, InjectOptions(failures)), c.args), true);
    t.calls = CallsAfterMarker(readFile(log));
    return t;
}

// Whether the traced save made its temporary file exclusively, for its owner alone.
bool MadeOwnTemporary(const TracedRun& t, const Case& c) {
    return std::any_of(t.calls.begin(), t.calls.end(), [&c](const Call& call) {
        return call.name == u"openat" && call.text.contains(u"O_CREAT"_qs) &&
               call.text.contains(u"O_EXCL"_qs) && call.text.contains(u", 0600)"_qs) &&
               call.text.contains(c.file + u"."_qs);
    });
}

QStringList WatchedPaths(const Case& c) {
    QStringList paths{c.folder.chopped(1)};
    for (const auto& [path, bytes] : c.setup) {
        paths << path;
    }
    return paths;
}

// ---- Kills

struct Tally {
    int old = 0, fresh = 0, torn = 0, finished = 0;
    int completeTemporaries = 0, partialTemporaries = 0;
};

// A leftover of a save: the file's temporary prefix and six characters.
bool IsTemporaryOf(const QString& name, const QString& file) {
    static const QRegularExpression suffix(QStringLiteral("^[A-Za-z0-9]{6}$"));
    const QString prefix = TemporaryPrefix(QFileInfo(file).fileName());
    return name.startsWith(prefix) && suffix.match(name.mid(prefix.size())).hasMatch();
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void readOnly_data();
    void readOnly();
    void fullDisk_data();
    void fullDisk();
    void failingCalls_data();
    void failingCalls();
    void killedSaves_data();
    void killedSaves();
    void staleTemporaryAtNextStart();
    void linkChains_data();
    void linkChains();
    void danglingLinkOutput();
    void deadWritersLeftovers_data();
    void deadWritersLeftovers();
};

void TestFaults::readOnly_data() {
    QTest::addColumn<bool>("convert");
    QTest::addColumn<bool>("folderReadOnly");
    QTest::newRow("book, read-only folder") << false << true;
    QTest::newRow("book, read-only file") << false << false;
    QTest::newRow("convert, read-only folder") << true << true;
    QTest::newRow("convert, read-only file") << true << false;
}

void TestFaults::readOnly() {
    QFETCH(bool, convert);
    QFETCH(bool, folderReadOnly);
    const std::optional<QStringList> wrapper = UnprivilegedWrapper();
    if (!wrapper) {
        QSKIP("running as root without setpriv: permissions cannot be tested");
    }
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(SetMode(root.path(), 0755));
    const QString folder = root.filePath(u"folder"_qs);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(root.filePath(u"in"_qs)));
    const Case c = convert ? ConvertCase(root.filePath(u"in"_qs), folder, OldBook(3), Probe::LongBook(2))
                           : BookCase(folder, Probe::LongBook(3));
    QVERIFY(c.Reset());
    QVERIFY(GiveToNobody(root.path()));
    QVERIFY(SetMode(folderReadOnly ? folder : c.file, folderReadOnly ? 0555 : 0444));

    const Run r = RunCommand(SaverCommand(*wrapper, c.args));
    SetMode(folder, 0755);
    SetMode(c.file, 0644);
    QVERIFY2(r.code == Probe::SaveFailed, qPrintable(r.Describe()));
    const QString problem = c.Check(r.code);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The book's message names the cause: the file's own mark, or the folder.
    if (!convert) {
        const QString text = folderReadOnly ? MainTexts::SaveFailedText() : MainTexts::SaveReadOnlyText();
        QVERIFY2(r.out.contains(QString(text).replace(u"\r\n"_qs, u" "_qs).toUtf8()),
                 qPrintable(r.Describe()));
    }
}

void TestFaults::fullDisk_data() {
    QTest::addColumn<bool>("convert");
    QTest::addColumn<bool>("midWrite");
    QTest::newRow("book, full disk") << false << false;
    QTest::newRow("book, space runs out mid-write") << false << true;
    QTest::newRow("convert, full disk") << true << false;
    QTest::newRow("convert, space runs out mid-write") << true << true;
}

void TestFaults::fullDisk() {
    QFETCH(bool, convert);
    QFETCH(bool, midWrite);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString disk = root.filePath(u"disk"_qs);
    QVERIFY(QDir().mkpath(disk));
    QVERIFY(QDir().mkpath(root.filePath(u"in"_qs)));

    // Mid-write: room for the old file and a part of the new one. Full: 64 KiB, all taken.
    const QByteArray old = Probe::LongBook(midWrite ? 120 : 3);
    Case c = convert ? ConvertCase(root.filePath(u"in"_qs), disk, OldBook(120), old) : BookCase(disk, old);
    const qsizetype optionsSize = convert ? 0 : Probe::Options().size();
    const qint64 kib =
        midWrite ? (Pages(old.size()) + Pages(optionsSize) + Pages(c.after.size()) / 2) * page / 1024 : 64;
    SmallDisk mount(disk, kib);
    if (!mount.Mounted()) {
        QSKIP(qPrintable(u"a small filesystem cannot be mounted here: "_qs + mount.Error()));
    }
    QVERIFY(c.Reset());
    if (!midWrite) {
        QVERIFY(FillUp(disk + u"/filler"_qs));
        c.others << u"filler"_qs;
    }
    const qint64 free = FreeBytes(disk);
    if (midWrite) {
        QVERIFY2(free > 0 && free < c.after.size(), qPrintable(QString::number(free)));
    } else {
        QCOMPARE(free, 0);
    }

    const Run r = RunCommand(SaverCommand({}, c.args));
    QVERIFY2(r.code == Probe::SaveFailed, qPrintable(r.Describe()));
    const QString problem = c.Check(r.code);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // Nothing hidden holds space either.
    QCOMPARE(FreeBytes(disk), free);
}

void TestFaults::failingCalls_data() {
    QTest::addColumn<bool>("convert");
    QTest::addColumn<bool>("hasOldFile");
    QTest::newRow("book") << false << true;
    QTest::newRow("convert") << true << true;
    QTest::newRow("convert-new-file") << true << false;
}

void TestFaults::failingCalls() {
    QFETCH(bool, convert);
    QFETCH(bool, hasOldFile);
    if (!CanTrace()) {
        QSKIP("strace is missing or may not trace here");
    }
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(u"folder"_qs);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(root.filePath(u"in"_qs)));
    const Case c = convert ? ConvertCase(root.filePath(u"in"_qs), folder, OldBook(3),
                                         hasOldFile ? std::optional(Probe::LongBook(2)) : std::nullopt)
                           : BookCase(folder, Probe::LongBook(3));
    const QString log = root.filePath(u"strace.log"_qs);
    const QStringList watched = WatchedPaths(c);

    // First the save as it goes when nothing fails.
    const std::optional<TracedRun> plain = RunTraced(c, log, {});
    QVERIFY(plain);
    QVERIFY2(plain->run.code == Probe::Saved, qPrintable(plain->run.Describe()));
    QVERIFY2(c.Check(plain->run.code).isEmpty(), qPrintable(c.Check(plain->run.code)));
    QVERIFY2(MadeOwnTemporary(*plain, c), "the temporary file is not made exclusively for its owner");
    const std::vector<Call> targets = Touching(plain->calls, watched);
    // The new name reaches the disk too: the folder is synced after the rename.
    const auto renamed = std::find_if(targets.begin(), targets.end(),
                                      [](const Call& call) { return call.name.startsWith(u"rename"_qs); });
    QVERIFY2(renamed != targets.end(), "the save renames no file");
    QVERIFY2(std::any_of(renamed, targets.end(),
                         [&c](const Call& call) {
                             return call.name == u"fsync"_qs &&
                                    call.text.contains(c.folder.chopped(1) + u">"_qs);
                         }),
             "the folder is not synced after the rename");
    const size_t renameAt = size_t(renamed - targets.begin());

    QStringList problems;
    int saved = 0, failed = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
        const int ordinal = Ordinal(targets, i);
        QStringList outcomes;
        for (const QString& error : {u"EIO"_qs, u"ENOSPC"_qs}) {
            Call target = targets[i];
            std::optional<TracedRun> t;
            QString why = u"cannot set up the files"_qs;
            // The same call is found again by its place among the watched calls of its name.
            for (int attempt = 0; attempt < 3; ++attempt) {
                t = RunTraced(c, log, {{target, error}});
                if (!t) {
                    break;
                }
                std::vector<Call> hit = Touching(t->calls, watched);
                const auto injected =
                    std::find_if(hit.begin(), hit.end(), [](const Call& call) { return call.injected; });
                if (injected != hit.end() && injected->name == target.name &&
                    Ordinal(hit, size_t(injected - hit.begin())) == ordinal) {
                    break;
                }
                int seen = 0;
                for (const Call& call : hit) {
                    if (call.name == target.name && ++seen == ordinal) {
                        target.nth = call.nth;
                    }
                }
                t.reset();
                why = QStringLiteral("the failure did not land on: %1").arg(targets[i].text);
            }
            const QString label = QStringLiteral("%1 on %2").arg(error, targets[i].text.left(160));
            if (!t) {
                problems << label + u": "_qs + why;
                continue;
            }
            const QString problem = c.Check(t->run.code);
            if (!problem.isEmpty()) {
                problems << label + u": "_qs + problem + u"\n"_qs + t->run.Describe();
            }
            // Up to the rename the old file is whole and the save can still be called off: a
            // failure that is let through there may have lost the new bytes.
            if (i <= renameAt && t->run.code == Probe::Saved) {
                problems << label + u": reported as saved"_qs;
            }
            (t->run.code == Probe::Saved ? saved : failed) += 1;
            outcomes << (t->run.code == Probe::Saved  ? u"saved"_qs
                         : t->run.code == Probe::Kept ? u"kept"_qs
                                                      : u"failed"_qs);
        }
        qInfo("%s -> %s", qPrintable(CallSummary(targets[i])), qPrintable(outcomes.join(u", "_qs)));
    }
    qInfo("%zu calls of the save failed in turn, twice each: %d saves still succeeded, %d did not save, "
          "%lld went wrong",
          targets.size(), saved, failed, qlonglong(problems.size()));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"\n"_qs)));
    QVERIFY(failed > 0);
}

void TestFaults::killedSaves_data() {
    QTest::addColumn<bool>("convert");
    QTest::newRow("book") << false;
    QTest::newRow("convert") << true;
}

void TestFaults::killedSaves() {
    QFETCH(bool, convert);
    constexpr int iterations = 200;
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(u"folder"_qs);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(root.filePath(u"in"_qs)));
    // A full book at the longest fields: the save takes a while.
    const Case c = convert ? ConvertCase(root.filePath(u"in"_qs), folder, OldBook(999), Probe::LongBook(10))
                           : BookCase(folder, Probe::LongBook(999));
    const QStringList wrapper;

    // Starts the program and returns once it is about to save, with the id of its process.
    const auto startSave = [&](QProcess& p) -> qint64 {
        const QStringList command = SaverCommand(wrapper, c.args);
        p.setProcessEnvironment(SaverEnvironment(!wrapper.isEmpty()));
        p.start(command.first(), command.mid(1));
        QByteArray out;
        QElapsedTimer waited;
        waited.start();
        while (!out.contains('\n') && waited.elapsed() < 60000) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
            if (p.state() == QProcess::NotRunning) {
                break;
            }
        }
        const QList<QByteArray> words = out.split('\n').first().split(' ');
        return words.size() == 2 && words[0] == Probe::savingMarker ? words[1].toLongLong() : -1;
    };

    // How long a save takes from the marker to the end of the program.
    std::vector<qint64> durations;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(c.Reset());
        QProcess p;
        QElapsedTimer clock;
        QVERIFY(startSave(p) > 0);
        clock.start();
        QVERIFY(p.waitForFinished(60000));
        durations.push_back(clock.nsecsElapsed() / 1000);
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == Probe::Saved,
                 p.readAllStandardError().right(2000).constData());
        QCOMPARE(c.State(), u"new"_qs);
    }
    std::sort(durations.begin(), durations.end());
    const qint64 window = std::max<qint64>(durations[1], 1000);

    const quint32 seed = qEnvironmentVariableIsSet("FAULT_SEED")
                             ? quint32(qEnvironmentVariableIntValue("FAULT_SEED"))
                             : QRandomGenerator::system()->generate();
    QRandomGenerator random(seed);
    Tally tally;
    QStringList problems;
    for (int i = 0; i < iterations; ++i) {
        QVERIFY(c.Reset());
        QProcess p;
        const qint64 pid = startSave(p);
        QVERIFY2(pid > 0, qPrintable(p.readAllStandardError()));
        QThread::usleep(random.bounded(quint32(window)));
        ::kill(pid_t(pid), SIGKILL);
        QVERIFY(p.waitForFinished(60000));
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == Probe::Saved) {
            ++tally.finished;
        }
        const QString state = c.State();
        tally.old += state == u"old"_qs;
        tally.fresh += state == u"new"_qs;
        if (state == u"torn"_qs || state == u"none"_qs) {
            ++tally.torn;
            problems << QStringLiteral("iteration %1: the file is %2").arg(i).arg(state);
        }
        for (const QString& name : c.Strays()) {
            if (!IsTemporaryOf(name, c.file)) {
                problems << QStringLiteral("iteration %1: %2 left in the folder").arg(i).arg(name);
            } else if (readFile(c.folder + name) == c.after) {
                ++tally.completeTemporaries;
            } else {
                ++tally.partialTemporaries;
            }
        }
    }
    qInfo("%d kills within %lld us of the save (seed %u): old %d, new %d (finished %d), torn %d; "
          "temporaries left: %d complete, %d partial",
          iterations, qlonglong(window), seed, tally.old, tally.fresh, tally.finished, tally.torn,
          tally.completeTemporaries, tally.partialTemporaries);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"\n"_qs)));
    // The kills must have fallen on both sides of the moment the file is replaced.
    QVERIFY(tally.old > 0);
    QVERIFY(tally.fresh > 0);
}

// A kill while a named temporary file is being written leaves it behind; the next start should
// take it away, as nothing else will.
void TestFaults::staleTemporaryAtNextStart() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    Case c = BookCase(root.path(), Probe::LongBook(3));
    const QString folder = QFileInfo(c.file).absolutePath() + u'/';
    const QStringList stale{folder + TemporaryPrefix(u"pelnova210.dat"_qs) + u"Ab12Cd"_qs,
                            folder + TemporaryPrefix(u"OPTION.dat"_qs) + u"x9Y8z7"_qs};
    // Files of the user's that only look alike.
    const QStringList kept{c.file + u".Ab12Cd"_qs, c.file + u".backup"_qs,
                           folder + TemporaryPrefix(u"pelnova210.dat"_qs) + u"Ab12Cd.txt"_qs,
                           folder + TemporaryPrefix(u"notes.txt"_qs) + u"Ab12Cd"_qs};
    for (const QString& path : stale + kept) {
        c.setup.emplace_back(path, Probe::LongBook(3).left(100));
    }
    QVERIFY(c.Reset());
    const Run r = RunCommand(SaverCommand({}, c.args));
    QVERIFY2(r.code == Probe::Saved, qPrintable(r.Describe()));
    QCOMPARE(c.State(), u"new"_qs);
    for (const QString& path : stale) {
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    }
    for (const QString& path : kept) {
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }
}

// ---- Links and leftovers

bool MakeLink(const QString& target, const QString& link) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

QString LinkTarget(const QString& link) {
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buffer, sizeof buffer);
    return n > 0 ? QFile::decodeName(QByteArray(buffer, n)) : QString();
}

QStringList PelvcardExport(const QString& book, const QString& output, bool force) {
    QStringList command{QStringLiteral(PELVCARD), u"--export"_qs, book, output};
    if (force) {
        command << u"--force"_qs;
    }
    return command;
}

void TestFaults::linkChains_data() {
    QTest::addColumn<QString>("writer");
    QTest::newRow("book") << u"book"_qs;
    QTest::newRow("convert") << u"convert"_qs;
    QTest::newRow("pelvcard --export --force") << u"pelvcard"_qs;
}

// pelnova210.dat -> store/l2 -> real.dat: the file at the end of the chain is replaced, and both
// links stay as they were.
void TestFaults::linkChains() {
    QFETCH(QString, writer);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(u"folder"_qs) + u'/';
    const QString store = folder + u"store/"_qs;
    QVERIFY(QDir().mkpath(store));
    QVERIFY(QDir().mkpath(root.filePath(u"in"_qs)));
    const QByteArray old = Probe::LongBook(3);
    const QString name = folder + bookFileName;
    QByteArray expected;
    QStringList command;
    if (writer == u"book") {
        const Case c = BookCase(folder, old);
        expected = c.after;
        QVERIFY(writeFile(folder + settingsFileName, Probe::Options()));
        command = SaverCommand({}, c.args);
    } else if (writer == u"convert") {
        const Case c = ConvertCase(root.filePath(u"in"_qs), folder, OldBook(3), old);
        expected = c.after;
        QVERIFY(writeFile(c.setup.front().first, c.setup.front().second));
        command = SaverCommand({}, c.args);
    } else {
        const QString book = root.filePath(u"in/pelnova210.dat"_qs);
        QVERIFY(writeFile(book, Probe::LongBook(2)));
        const Run plain = RunCommand(PelvcardExport(book, root.filePath(u"plain.vcf"_qs), false));
        QVERIFY2(plain.code == 0, qPrintable(plain.Describe()));
        expected = readFile(root.filePath(u"plain.vcf"_qs));
        command = PelvcardExport(book, name, true);
    }
    QVERIFY(writeFile(store + u"real.dat"_qs, old));
    QVERIFY(MakeLink(u"real.dat"_qs, store + u"l2"_qs));
    QVERIFY(MakeLink(u"store/l2"_qs, name));
    const QStringList others = entriesOf(folder);

    const Run r = RunCommand(command);
    QVERIFY2(r.code == 0, qPrintable(r.Describe()));
    QCOMPARE(readFile(store + u"real.dat"_qs), expected);
    QCOMPARE(LinkTarget(name), u"store/l2"_qs);
    QCOMPARE(LinkTarget(store + u"l2"_qs), u"real.dat"_qs);
    QCOMPARE(entriesOf(folder), others);
    QCOMPARE(entriesOf(store), (QStringList{u"l2"_qs, u"real.dat"_qs}));
}

// A link that leads nowhere is there: without --force it stays so, and nothing is created.
void TestFaults::danglingLinkOutput() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString book = root.filePath(u"pelnova210.dat"_qs);
    QVERIFY(writeFile(book, Probe::LongBook(2)));
    const QString output = root.filePath(u"out.vcf"_qs);
    const QString missing = root.filePath(u"synced/cards.vcf"_qs);
    QVERIFY(QDir().mkpath(root.filePath(u"synced"_qs)));
    QVERIFY(MakeLink(missing, output));

    const Run refused = RunCommand(PelvcardExport(book, output, false));
    QVERIFY2(refused.code == 1, qPrintable(refused.Describe()));
    QVERIFY(refused.err.contains("--force"));
    QVERIFY(!QFileInfo::exists(missing));
    QCOMPARE(LinkTarget(output), missing);

    const Run forced = RunCommand(PelvcardExport(book, output, true));
    QVERIFY2(forced.code == 0, qPrintable(forced.Describe()));
    QVERIFY(readFile(missing).startsWith("BEGIN:VCARD"));
    QCOMPARE(LinkTarget(output), missing);
}

void TestFaults::deadWritersLeftovers_data() {
    QTest::addColumn<QString>("next");
    QTest::newRow("the converter again") << u"convert"_qs;
    QTest::newRow("PELVCARD") << u"pelvcard"_qs;
}

// Two writers of one output: the first is stopped before its flush, with its temporary file
// written. The second must leave that file, which a running writer holds, and still save; once
// the first is killed, the next writer of the output takes its leftover away.
void TestFaults::deadWritersLeftovers() {
    QFETCH(QString, next);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(u"folder"_qs);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(root.filePath(u"in"_qs)));
    const Case c = ConvertCase(root.filePath(u"in"_qs), folder, OldBook(3), Probe::LongBook(2));
    QVERIFY(c.Reset());

    QProcess held;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(Probe::holdEnvironment), u"1"_qs);
    held.setProcessEnvironment(env);
    held.start(QStringLiteral(FAULT_SAVER), c.args);
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    while (!out.contains(Probe::holdingMarker) && held.state() != QProcess::NotRunning &&
           waited.elapsed() < 60000) {
        held.waitForReadyRead(100);
        out += held.readAllStandardOutput();
    }
    QVERIFY2(out.contains(Probe::holdingMarker), out.constData());
    const QStringList leftover = c.Strays();
    QCOMPARE(leftover.size(), 1);
    QVERIFY(IsTemporaryOf(leftover.front(), c.file));

    const Run second = RunCommand(SaverCommand({}, c.args));
    QVERIFY2(second.code == Probe::Saved, qPrintable(second.Describe()));
    QCOMPARE(c.State(), u"new"_qs);
    QCOMPARE(c.Strays(), leftover);

    held.kill();
    QVERIFY(held.waitForFinished(60000));
    QCOMPARE(c.Strays(), leftover);

    if (next == u"convert") {
        const Run third = RunCommand(SaverCommand({}, c.args));
        QVERIFY2(third.code == Probe::Saved, qPrintable(third.Describe()));
        QCOMPARE(c.State(), u"new"_qs);
    } else {
        const QString book = root.filePath(u"in/book.dat"_qs);
        QVERIFY(writeFile(book, Probe::LongBook(2)));
        const Run r = RunCommand(PelvcardExport(book, c.file, true));
        QVERIFY2(r.code == 0, qPrintable(r.Describe()));
        QVERIFY(readFile(c.file).startsWith("BEGIN:VCARD"));
    }
    QCOMPARE(c.Strays(), QStringList());
}

QTEST_GUILESS_MAIN(TestFaults)
#include "test_faults.moc"
