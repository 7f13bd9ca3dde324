#include "platform/async/fake_clock.h"

#include <qcoro/qcorotimer.h>

namespace lumaret {

FakeClock::FakeClock(qint64 startMs) : now_(startMs) {}

FakeClock::~FakeClock() {
    if (&Clock::instance() == this)
        Clock::setInstance(nullptr);
}

QCoro::Task<> FakeClock::sleep(std::chrono::milliseconds duration) {
    sleeps_.append(duration.count());
    if (autoAdvance_) {
        now_ += duration.count();
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return;
    }
    co_await SleepAwaiter{this, now_ + duration.count()};
}

void FakeClock::advance(std::chrono::milliseconds by) {
    const qint64 target = now_ + by.count();
    while (!waiters_.empty() && waiters_.begin()->first <= target) {
        auto [deadline, handle] = *waiters_.begin();
        waiters_.erase(waiters_.begin());
        now_ = std::max(now_, deadline);
        handle.resume();
    }
    now_ = target;
}

} // namespace lumaret
