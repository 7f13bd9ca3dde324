/*
 * Each FakeClock sleep is recorded, then either auto-advanced or parked in a multimap ordered by
 * deadline until advance reaches it.
 */
#include "platform/async/fake_clock.h"

#include <qcoro/qcorotimer.h>

namespace lumaret {

FakeClock::FakeClock(qint64 startMs) : _now(startMs) {}

FakeClock::~FakeClock() = default;

QCoro::Task<> FakeClock::sleep(std::chrono::milliseconds duration) {
    _sleeps.append(duration.count());
    if (_autoAdvance) {
        _now += duration.count();
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return;
    }
    co_await SleepAwaiter{this, _now + duration.count()};
}

void FakeClock::advance(std::chrono::milliseconds by) {
    const qint64 target = _now + by.count();
    // The loop re-reads the front, so sleepers added during a resume with a deadline up to the
    // target also run in this call.
    while (!_waiters.empty() && _waiters.begin()->first <= target) {
        auto [deadline, handle] = *_waiters.begin();
        _waiters.erase(_waiters.begin());
        // Each sleeper resumes seeing now at its own deadline, and time never goes backward. From
        // 0, with sleepers at 100 and 300, advance(250ms) resumes the one at 100 and then sets now
        // to 250.
        _now = std::max(_now, deadline);
        handle.resume();
    }
    _now = target;
}

} // namespace lumaret
