#include "platform/async/clock.h"

#include <qcoro/qcorotimer.h>

namespace lumaret {

namespace {
Clock* installed = nullptr;
}

qint64 Clock::nowMs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

QCoro::Task<> Clock::sleep(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(duration);
}

Clock& Clock::instance() {
    static Clock real;
    return installed ? *installed : real;
}

void Clock::setInstance(Clock* clock) {
    installed = clock;
}

} // namespace lumaret
