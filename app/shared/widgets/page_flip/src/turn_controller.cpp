/*
 * Keeps one page's turn value within 0..1, either set at once or moved by a linear coroutine
 * animation timed on Clock::current(). A run counter ties each animation to the call that started
 * it: setValue, stop and a newer animateTo all bump it. The loop compares it after every frame to
 * learn that it was superseded. _assign alone writes _value, and it emits valueChanged only on a
 * real change.
 */
#include "shared/widgets/page_flip/src/turn_controller.h"

#include "platform/async/clock.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace lumaret {

TurnController::TurnController(std::chrono::milliseconds duration, QObject* parent)
    : QObject(parent), _duration(duration) {}

void TurnController::setValue(double value) {
    stop();
    _assign(value);
}

void TurnController::stop() {
    ++_run;
    _animating = false;
}

void TurnController::_assign(double value) {
    const double clamped = std::clamp(value, 0.0, 1.0);
    if (clamped == _value)
        return;
    _value = clamped;
    emit valueChanged(_value);
}

QCoro::Task<bool> TurnController::animateTo(double target) {
    target = std::clamp(target, 0.0, 1.0);
    // The run captured here is compared after each sleep, and any later bump of _run ends this
    // loop with false.
    const std::uint64_t run = ++_run;
    const double from = _value;
    // The time is scaled by distance: a 400 ms duration moving from 1.0 to 0.25 gives 300 ms.
    const double totalMs = static_cast<double>(_duration.count()) * std::abs(target - from);
    _target = target;
    if (totalMs <= 0.0) {
        _animating = false;
        _assign(target);
        co_return true;
    }
    _animating = true;
    const qint64 startMs = Clock::current().nowMs();
    QPointer<TurnController> self(this);
    while (true) {
        auto frame = Clock::current().sleep(kFrame);
        co_await std::move(frame);
        if (!self || self->_run != run)
            co_return false;
        const double elapsed = static_cast<double>(Clock::current().nowMs() - startMs);
        const double share = std::min(1.0, elapsed / totalMs);
        if (share >= 1.0) {
            _animating = false;
            _assign(target);
            co_return true;
        }
        _assign(from + (target - from) * share);
        // A valueChanged handler may stop or delete the controller, so the check is repeated
        // before the next sleep.
        if (!self || self->_run != run)
            co_return false;
    }
}

} // namespace lumaret
