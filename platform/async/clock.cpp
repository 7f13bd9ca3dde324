/*
 * The real Clock: wall-clock milliseconds, QCoro timer sleeps, and process-wide serials that start
 * at 1, taken from an atomic counter.
 */
#include "platform/async/clock.h"

#include <qcoro/qcorotimer.h>

#include <atomic>

namespace lumaret {

quint64 Clock::nextSerial() {
    static std::atomic<quint64> next{1};
    return next++;
}

qint64 Clock::nowMs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

QCoro::Task<> Clock::sleep(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(duration);
}

Clock& Clock::processDefault() {
    static Clock real;
    return real;
}

} // namespace lumaret
