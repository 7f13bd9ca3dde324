#pragma once

#include <QDateTime>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace lumaret {

// Where product code gets the time and waits. Tests install a FakeClock so that 4 s back-offs and
// 10 s timers run instantly and deterministically.
class Clock {
public:
    virtual ~Clock() = default;

    virtual qint64 nowMs() const;
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration);

    // The process-wide clock (a real one unless a test installed another).
    static Clock& instance();
    // Installs a clock (nullptr restores the real one). Does not take ownership.
    static void setInstance(Clock* clock);
};

} // namespace lumaret
