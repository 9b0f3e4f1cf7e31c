#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tunora::bench {

// A memory figure of /proc/<pid>/status ("VmRSS", "RssAnon", ...) in MB; 0 when unreadable.
inline double statusMegabytes(const QString &pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// This process's resident set as the kernel counts it.
inline double residentMegabytes()
{
    return statusMegabytes(QStringLiteral("self"), "VmRSS");
}

} // namespace tunora::bench
