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
    // A number no other clock of this run has, even one made later at the same address: waits
    // remembered by clock stay told apart when a test's clock gives way to the next one.
    quint64 serial() const { return _serial; }

private:
    static quint64 nextSerial();
    const quint64 _serial = nextSerial();

    friend class Seam<Clock>;
    static Clock& processDefault();
};

} // namespace lumaret
