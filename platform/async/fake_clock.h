#pragma once

#include "platform/async/clock.h"

#include <QList>

#include <map>

namespace lumaret {

// A clock for tests. Time moves only through advance() — or, with auto-advance on, each sleep
// moves time forward by its own duration and returns on the next turn of the event loop.
// Every requested sleep is recorded.
class FakeClock : public QObject, public Clock {
    Q_OBJECT
public:
    explicit FakeClock(qint64 startMs = 1'700'000'000'000);
    ~FakeClock() override;

    qint64 nowMs() const override { return now_; }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;

    // Moves time forward, waking every sleeper whose deadline has come, in deadline order.
    void advance(std::chrono::milliseconds by);
    void setAutoAdvance(bool on) { autoAdvance_ = on; }
    const QList<qint64>& sleeps() const { return sleeps_; }
    int pendingSleepers() const { return static_cast<int>(waiters_.size()); }

signals:
    void woke(quint64 ticket);

private:
    qint64 now_;
    bool autoAdvance_ = false;
    quint64 nextTicket_ = 0;
    std::multimap<qint64, quint64> waiters_;
    QList<qint64> sleeps_;
};

} // namespace lumaret
