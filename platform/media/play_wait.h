#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>

namespace lumaret {

// How one play of a sound or a video ended.
enum class MediaPlayOutcome {
    finished, // played to its end
    failed,   // could not be prepared or played, or broke off with an error
    stopped,  // stopped, replaced or withdrawn before its end
    resumed,  // an existing player was played again; nothing to wait for
};

// The wait of one play: completed once, by that play's own end, error or stop, never by another
// play's events. A waiter resumes on a later turn of the event loop, never inside complete().
//
//   auto wait = PlayWait::make();
//   ... wait->complete(MediaPlayOutcome::finished) from the player's end ...
//   MediaPlayOutcome outcome = co_await wait->awaiter();
class PlayWait : public std::enable_shared_from_this<PlayWait> {
public:
    static std::shared_ptr<PlayWait> make() { return std::shared_ptr<PlayWait>(new PlayWait()); }

    // False when it was already completed (the first outcome wins).
    bool complete(MediaPlayOutcome outcome) {
        if (_outcome)
            return false;
        _outcome = outcome;
        if (std::coroutine_handle<> waiter = std::exchange(_waiter, {})) {
            auto keep = shared_from_this();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [keep, waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
        return true;
    }
    bool isDone() const { return _outcome.has_value(); }
    std::optional<MediaPlayOutcome> outcome() const { return _outcome; }

    struct Awaiter {
        std::shared_ptr<PlayWait> state;
        bool await_ready() const noexcept { return state->_outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { state->_waiter = waiter; }
        MediaPlayOutcome await_resume() const { return *state->_outcome; }
    };
    Awaiter awaiter() { return Awaiter{shared_from_this()}; }

private:
    PlayWait() = default;

    std::optional<MediaPlayOutcome> _outcome;
    std::coroutine_handle<> _waiter;
};

} // namespace lumaret
