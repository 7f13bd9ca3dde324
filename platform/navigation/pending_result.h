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
    bool isDone() const { return done_; }
    const QVariant& result() const { return result_; }

    struct Awaiter {
        std::shared_ptr<PendingResult> state;
        bool await_ready() const noexcept { return state->done_; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { state->waiter_ = waiter; }
        QVariant await_resume() const { return state->result_; }
    };
    // co_await on a shared_ptr<PendingResult>'s awaiter() yields the result.
    Awaiter awaiter() { return Awaiter{shared_from_this()}; }

private:
    bool done_ = false;
    QVariant result_;
    std::coroutine_handle<> waiter_;
};

} // namespace lumaret
