#pragma once

// The benchmark process's own memory figures, read from /proc/self/status.

#include <QByteArray>
#include <QFile>

namespace lumaret::bench {

// A kB field of /proc/self/status ("VmRSS:", "VmHWM:"), 0 where it cannot be read.
inline qint64 statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(qstrlen(field)))
                .trimmed()
                .split(' ')
                .value(0)
                .toLongLong();
    }
    return 0;
}

inline double statusMiB(const char* field) {
    return static_cast<double>(statusKb(field)) / 1024.0;
}

} // namespace lumaret::bench
