#pragma once

#include "platform/registry/seam.h"

#include <QDateTime>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace lumaret {

// Where product code gets the time and waits: Clock::current(). Tests put a FakeClock in place
// (ScopedOverride<Clock>) so that 4 s back-offs and 10 s timers run instantly and deterministically.
class Clock : public Seam<Clock> {
public:
    virtual ~Clock() = default;

    virtual qint64 nowMs() const;
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration);

private:
    friend class Seam<Clock>;
    static Clock& processDefault();
};

} // namespace lumaret
