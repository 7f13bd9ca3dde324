#pragma once

#include <QByteArray>
#include <QFile>

#include <unistd.h>

namespace lumaret::test {

// The resident memory of this process, in bytes (0 where /proc cannot be read).
inline qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * qint64(sysconf(_SC_PAGESIZE));
}

} // namespace lumaret::test
