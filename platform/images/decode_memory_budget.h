#pragma once

#include <QtGlobal>

#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>

namespace lumaret {

// The bytes that the image decodes running at once may hold between them. A decode is admitted
// once the bytes it needs (measured from the image's structure before decoding) fit beside those
// of the decodes already running, and gives them back when it ends. A decode that does not fit
// waits without holding a thread; a smaller one that fits meanwhile goes ahead of it, but only a
// few times: once the first waiting decode has been overtaken kMaxOvertakes times, decodes are
// admitted strictly in order until it has run, so a stream of thumbnails cannot starve a page. A decode
// that needs more than the whole budget (its own ceiling refuses such images first) waits until
// it can run alone.
//
// admit() is awaited on the UI thread; a Hold may be dropped on any thread.
class DecodeMemoryBudget {
public:
    static constexpr qint64 kDefaultBytes = 256LL * 1024 * 1024;
    static constexpr int kMaxOvertakes = 8;

    explicit DecodeMemoryBudget(qint64 totalBytes);
    DecodeMemoryBudget(const DecodeMemoryBudget&) = delete;
    DecodeMemoryBudget& operator=(const DecodeMemoryBudget&) = delete;

    // The budget that the image loader's decodes share.
    static DecodeMemoryBudget& shared();

    // Admitted bytes, given back when the last copy goes.
    class Hold {
    public:
        Hold(DecodeMemoryBudget& budget, qint64 bytes) : _budget(budget), _bytes(bytes) {}
        ~Hold() { _budget.giveBack(_bytes); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        qint64 bytes() const { return _bytes; }

    private:
        DecodeMemoryBudget& _budget;
        qint64 _bytes;
    };

    struct Admission {
        DecodeMemoryBudget& budget;
        qint64 bytes;
        bool await_ready() { return budget.tryTake(bytes); }
        void await_suspend(std::coroutine_handle<> waiter) { budget.wait(bytes, waiter); }
        std::shared_ptr<Hold> await_resume() { return std::make_shared<Hold>(budget, bytes); }
    };
    // Resumes, on a later turn of the event loop when it has to wait, once `bytes` fit.
    Admission admit(qint64 bytes) { return Admission{*this, std::min(bytes, total())}; }

    qint64 total() const;
    qint64 inUse() const;
    // The most bytes held at once since the budget was made or its peak reset.
    qint64 peak() const;
    int waiting() const;
    // Tests and benchmarks size the budget to their fixtures.
    void setTotal(qint64 totalBytes);
    void resetPeak();

private:
    struct Waiter {
        qint64 bytes;
        std::coroutine_handle<> handle;
    };
    bool tryTake(qint64 bytes);
    void wait(qint64 bytes, std::coroutine_handle<> waiter);
    void giveBack(qint64 bytes);
    // With the lock held: admits every waiter that fits, in order; answers whom to resume.
    std::deque<std::coroutine_handle<>> admitWaitingLocked();
    void takeLocked(qint64 bytes);

    mutable std::mutex _mutex;
    qint64 _total;
    qint64 _inUse = 0;
    qint64 _peak = 0;
    std::deque<Waiter> _waiting;
    // How often decodes were admitted ahead of the first waiting one.
    int _overtakes = 0;
};

} // namespace lumaret
