#pragma once

// A program the test starts and waits for: its exit status and what it wrote. A status that a
// comparison finds unexpected is shown with the child's standard error, where the program's
// message or a sanitizer's report says why. Under the sanitizers the child is given the leak
// suppressions of the libraries' state that may outlive its exit (tests/lsan-children.supp).

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace ChildProcess {

// Starts program with the environment already set on p, or else this process's. A windowed
// test's suppressions (tests/lsan.supp) stay with its children: they are windowed programs.
inline void Start(QProcess& p, const QString& program, const QStringList& arguments) {
    QProcessEnvironment env = p.processEnvironment();
    if (env.isEmpty()) {
        env = QProcessEnvironment::systemEnvironment();
    }
    const QString options = env.value(QStringLiteral("LSAN_OPTIONS"));
    if (!options.contains(QStringLiteral("suppressions="))) {
        env.insert(QStringLiteral("LSAN_OPTIONS"),
                   options + (options.isEmpty() ? QString() : QStringLiteral(":")) +
                       QStringLiteral("suppressions=" CHILD_LEAK_SUPPRESSIONS ":print_suppressions=0"));
    }
    p.setProcessEnvironment(env);
    p.start(program, arguments);
}

// Compared with the status a test expects: QCOMPARE(r.status, 1).
struct Status {
    int code = -1; // -1: ended by a signal, or killed when it did not end in time
    QString err;
    friend bool operator==(const Status& s, int code) { return s.code == code; }
};

// QCOMPARE's printer, found by argument-dependent lookup. A failure's message is cut at 1 KiB,
// so the standard error goes out whole before it.
inline char* toString(const Status& s) {
    if (s.err.isEmpty()) {
        return qstrdup(QByteArray::number(s.code).constData());
    }
    qInfo("The program's standard error:\n%s", qPrintable(s.err));
    return qstrdup(QByteArray::number(s.code).append(" (the program's standard error is above)").constData());
}

struct Run {
    Status status;
    QString out;
    QString err;
};

// Waits for a started child to end, and kills it after timeoutMs.
inline Run Finish(QProcess& p, int timeoutMs = 120000) {
    const bool ended = p.waitForFinished(timeoutMs);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    // Merged channels leave the whole of it in out.
    const bool merged = p.processChannelMode() == QProcess::MergedChannels;
    Run r;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = merged ? QString() : QString::fromUtf8(p.readAllStandardError());
    QString& said = merged ? r.out : r.err;
    if (!ended) {
        said += QStringLiteral("\n(killed: still running after %1 s)").arg(timeoutMs / 1000);
    }
    r.status = {ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, said};
    return r;
}

} // namespace ChildProcess
