/*
 * Shares one byte budget among concurrent decodes behind a mutex. A decode first calls tryTake();
 * when that fails, wait() queues it, and giveBack(), wait() and setTotal() all run
 * admitWaitingLocked(), which charges each admitted waiter's bytes under the lock. The admitted
 * handles are resumed only after the lock is released, through resumeLater().
 */
#include "platform/images/decode_memory_budget.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace lumaret {

namespace {

// Each resume is queued on the application object, so it runs on that object's thread on a later
// event-loop turn and never while the mutex is held.
void resumeLater(std::deque<std::coroutine_handle<>> admitted) {
    // On the UI thread and never inside whoever gave the bytes back (a worker, or a coroutine).
    for (std::coroutine_handle<> waiter : admitted)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

} // namespace

// A total below 1 becomes 1, so a request clamped to the total can still run alone.
DecodeMemoryBudget::DecodeMemoryBudget(qint64 totalBytes) : _total(std::max<qint64>(1, totalBytes)) {}

DecodeMemoryBudget& DecodeMemoryBudget::shared() {
    // Never destroyed: a decode may still give its bytes back while the process exits.
    static auto* budget = new DecodeMemoryBudget(kDefaultBytes);
    return *budget;
}

qint64 DecodeMemoryBudget::total() const {
    const std::scoped_lock lock(_mutex);
    return _total;
}

qint64 DecodeMemoryBudget::inUse() const {
    const std::scoped_lock lock(_mutex);
    return _inUse;
}

qint64 DecodeMemoryBudget::peak() const {
    const std::scoped_lock lock(_mutex);
    return _peak;
}

int DecodeMemoryBudget::waiting() const {
    const std::scoped_lock lock(_mutex);
    return static_cast<int>(_waiting.size());
}

void DecodeMemoryBudget::setTotal(qint64 totalBytes) {
    std::deque<std::coroutine_handle<>> admitted;
    {
        const std::scoped_lock lock(_mutex);
        _total = std::max<qint64>(1, totalBytes);
        for (Waiter& w : _waiting)
            w.bytes = std::min(w.bytes, _total);
        admitted = admitWaitingLocked();
    }
    resumeLater(std::move(admitted));
}

void DecodeMemoryBudget::resetPeak() {
    const std::scoped_lock lock(_mutex);
    // The peak restarts from the bytes still held, not from zero.
    _peak = _inUse;
}

void DecodeMemoryBudget::takeLocked(qint64 bytes) {
    _inUse += bytes;
    _peak = std::max(_peak, _inUse);
}

bool DecodeMemoryBudget::tryTake(qint64 bytes) {
    const std::scoped_lock lock(_mutex);
    // Fitting is not enough while others wait: once the head has been overtaken kMaxOvertakes
    // times, new requests go to the queue.
    if (_inUse + bytes > _total || (!_waiting.empty() && _overtakes >= kMaxOvertakes))
        return false;
    if (!_waiting.empty())
        ++_overtakes;
    takeLocked(bytes);
    return true;
}

void DecodeMemoryBudget::wait(qint64 bytes, std::coroutine_handle<> waiter) {
    std::deque<std::coroutine_handle<>> admitted;
    {
        const std::scoped_lock lock(_mutex);
        // The waiter is queued before the retry, so bytes given back in between still admit it;
        // even then it resumes through the event loop.
        _waiting.push_back({bytes, waiter});
        // The bytes may have come back between the first try and now.
        admitted = admitWaitingLocked();
    }
    resumeLater(std::move(admitted));
}

void DecodeMemoryBudget::giveBack(qint64 bytes) {
    std::deque<std::coroutine_handle<>> admitted;
    {
        const std::scoped_lock lock(_mutex);
        _inUse = std::max<qint64>(0, _inUse - bytes);
        admitted = admitWaitingLocked();
    }
    resumeLater(std::move(admitted));
}

std::deque<std::coroutine_handle<>> DecodeMemoryBudget::admitWaitingLocked() {
    std::deque<std::coroutine_handle<>> admitted;
    for (auto it = _waiting.begin(); it != _waiting.end();) {
        const bool first = it == _waiting.begin();
        // Example: total 100, in use 70, queue [50, 20, 10]: 50 is skipped, then 20 and 10 fit, in
        // use reaches 100 and the overtake count rises by two.
        if (_inUse + it->bytes <= _total) {
            takeLocked(it->bytes);
            admitted.push_back(it->handle);
            it = _waiting.erase(it);
            // Admitting the head ends its wait, so the count starts over for the next head.
            if (first)
                _overtakes = 0;
            else
                ++_overtakes;
        } else if (first && _overtakes >= kMaxOvertakes) {
            break; // strictly in order until the first one has run
        } else {
            ++it;
        }
    }
    return admitted;
}

} // namespace lumaret
