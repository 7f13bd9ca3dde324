#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>

namespace lumaret {

// The turn of one page as a value from 0.0 (turned away) to 1.0 (lying flat). Animations are
// linear and run on frames of the injectable clock (Clock::current()), so a test steps a whole turn
// with FakeClock::advance and the product gets a frame about every 16 ms.
//
// A new animation, stop() or setValue() supersedes the running one; the superseded animation's
// awaiter answers false on its next frame (never re-entrantly inside the call that superseded it).
class TurnController : public QObject {
    Q_OBJECT
public:
    explicit TurnController(std::chrono::milliseconds duration, QObject* parent = nullptr);

    double value() const { return _value; }
    bool isAnimating() const { return _animating; }
    // Where the running animation heads; meaningful while isAnimating().
    double target() const { return _target; }
    std::chrono::milliseconds duration() const { return _duration; }

    // Sets the value at once, clamped to 0.0 .. 1.0, and stops any animation.
    void setValue(double value);
    void stop();
    // Moves to `target` (clamped) in the share of the duration that the distance is of the whole
    // range; at once when the value is there already. True when it got there, false when it was
    // superseded or the controller was deleted first.
    QCoro::Task<bool> animateTo(double target);

    static constexpr std::chrono::milliseconds kFrame{16};

signals:
    void valueChanged(double value);

private:
    void _assign(double value);

    std::chrono::milliseconds _duration;
    double _value = 1.0;
    double _target = 1.0;
    bool _animating = false;
    std::uint64_t _run = 0;
};

} // namespace lumaret
