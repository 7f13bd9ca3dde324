#include "platform/async/fake_clock.h"

#include <QTimer>

#include <qcoro/qcorosignal.h>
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
    const quint64 ticket = nextTicket_++;
    waiters_.emplace(now_ + duration.count(), ticket);
    while (true) {
        const quint64 woken = co_await qCoro(this, &FakeClock::woke);
        if (woken == ticket)
            co_return;
    }
}

void FakeClock::advance(std::chrono::milliseconds by) {
    const qint64 target = now_ + by.count();
    while (!waiters_.empty() && waiters_.begin()->first <= target) {
        auto [deadline, ticket] = *waiters_.begin();
        waiters_.erase(waiters_.begin());
        now_ = std::max(now_, deadline);
        emit woke(ticket);
    }
    now_ = target;
}

} // namespace lumaret
