#include "platform/images/image_heap_release.h"

#include "platform/images/image_buffer_reuse.h"

#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/workers/worker.h"

#include <QString>

#include <chrono>

namespace lumaret {

namespace {

// The release waiting for its time, if one is (UI thread only). Told by the clock it waits on, so
// that a wait a replaced clock will never end does not hold every later release back, and by its
// number, so that a release dropped meanwhile does not run when its wait ends.
struct PendingRelease {
    quint64 clock = 0;
    qint64 dueMs = 0;
    quint64 number = 0;
    bool covers(const Clock& now) const {
        return number != 0 && clock == now.serial() && now.nowMs() < dueMs;
    }
};
PendingRelease pending;
quint64 lastNumber = 0;

QCoro::Task<> releaseAfterSettling(quint64 number) {
    auto settle = Clock::current().sleep(std::chrono::milliseconds(ImageHeapRelease::kSettleMs));
    co_await std::move(settle);
    if (pending.number != number)
        co_return; // dropped, or replaced by a later one
    // Pages let go from now on wait for the next release.
    pending = {};
    auto releasing = runInWorker([] { ImageBufferReuse::releaseKept(); });
    co_await std::move(releasing);
}

} // namespace

void ImageHeapRelease::soon() {
    const Clock& clock = Clock::current();
    if (!ImageBufferReuse::enabled() || pending.covers(clock))
        return;
    pending = {clock.serial(), clock.nowMs() + kSettleMs, ++lastNumber};
    fireAndForget(releaseAfterSettling(pending.number), QStringLiteral("image heap release"));
}

void ImageHeapRelease::cancelPending() {
    pending = {};
}

bool ImageHeapRelease::isPending() {
    return pending.covers(Clock::current());
}

} // namespace lumaret
