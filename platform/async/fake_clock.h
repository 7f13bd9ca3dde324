#pragma once

#include "platform/async/clock.h"

#include <QList>

#include <coroutine>
#include <map>

namespace lumaret {

// A clock for tests. Time moves only through advance(), which resumes every sleeper whose
// deadline has come, in deadline order, before it returns. With auto-advance on, each sleep
// moves time forward by its own duration and returns on the next turn of the event loop.
// Every requested sleep is recorded.
class FakeClock : public Clock {
public:
    explicit FakeClock(qint64 startMs = 1'700'000'000'000);
    ~FakeClock() override;

    qint64 nowMs() const override { return _now; }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;

    void advance(std::chrono::milliseconds by);
    void setAutoAdvance(bool on) { _autoAdvance = on; }
    const QList<qint64>& sleeps() const { return _sleeps; }
    int pendingSleepers() const { return static_cast<int>(_waiters.size()); }

private:
    struct SleepAwaiter {
        FakeClock* clock;
        qint64 deadline;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { clock->_waiters.emplace(deadline, handle); }
        void await_resume() const noexcept {}
    };

    qint64 _now;
    bool _autoAdvance = false;
    std::multimap<qint64, std::coroutine_handle<>> _waiters;
    QList<qint64> _sleeps;
};

} // namespace lumaret
