#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

// What the stand-in dialer (started with PELNOVA_DIALER_REPORT=path) last wrote about itself.
struct DialerReport {
    // False if the file could not be opened, for instance before the dialer has written it.
    bool read = false;
    qint64 pid = 0;
    QString number;
    QString name;
    QStringList calls; // "<number>\t<name>", oldest first
};

inline DialerReport ReadDialerReport(const QString& path) {
    DialerReport report;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return report;
    }
    report.read = true;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        // Splits at the first equals sign, so "name=A=B" gives the value "A=B".
        const qsizetype equals = line.indexOf(u'=');
        const QString key = line.left(equals);
        const QString value = line.mid(equals + 1);
        if (key == u"pid") {
            report.pid = value.toLongLong();
        } else if (key == u"number") {
            report.number = value;
        } else if (key == u"name") {
            report.name = value;
        } else if (key == u"call") {
            report.calls << value;
        }
    }
    return report;
}
