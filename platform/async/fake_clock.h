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

    qint64 nowMs() const override { return now_; }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;

    void advance(std::chrono::milliseconds by);
    void setAutoAdvance(bool on) { autoAdvance_ = on; }
    const QList<qint64>& sleeps() const { return sleeps_; }
    int pendingSleepers() const { return static_cast<int>(waiters_.size()); }

private:
    struct SleepAwaiter {
        FakeClock* clock;
        qint64 deadline;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { clock->waiters_.emplace(deadline, handle); }
        void await_resume() const noexcept {}
    };

    qint64 now_;
    bool autoAdvance_ = false;
    std::multimap<qint64, std::coroutine_handle<>> waiters_;
    QList<qint64> sleeps_;
};

} // namespace lumaret
