#pragma once

#include <QVariant>

#include <coroutine>
#include <memory>

namespace lumaret {

// The result of a page or overlay that someone may await. Completed exactly once; a waiter is
// resumed on a later turn of the event loop, never inside the call that completed it, so the
// closing widget's own handlers finish before the awaiting code runs.
class PendingResult : public std::enable_shared_from_this<PendingResult> {
public:
    // Returns false when it was already completed (the first result wins).
    bool complete(const QVariant& result);
    bool isDone() const { return _done; }
    const QVariant& result() const { return _result; }

    struct Awaiter {
        std::shared_ptr<PendingResult> state;
        bool await_ready() const noexcept { return state->_done; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { state->_waiter = waiter; }
        QVariant await_resume() const { return state->_result; }
    };
    // co_await on a shared_ptr<PendingResult>'s awaiter() yields the result.
    Awaiter awaiter() { return Awaiter{shared_from_this()}; }

private:
    bool _done = false;
    QVariant _result;
    std::coroutine_handle<> _waiter;
};

} // namespace lumaret
