#include "platform/images/image_buffer_reuse.h"

#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/workers/worker.h"

#include <QString>

#include <atomic>
#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lumaret {

namespace {

std::atomic<bool> taken{false};
std::atomic<int> releases{0};

// The release waiting for its time, if one is (UI thread only). Told by the clock it waits on, so
// that a wait a replaced clock will never end does not hold every later release back.
struct PendingRelease {
    quint64 clock = 0;
    qint64 dueMs = 0;
    bool covers(const Clock& now) const { return clock == now.serial() && now.nowMs() < dueMs; }
};
PendingRelease pending;

QCoro::Task<> releaseAfterSettling() {
    auto settle = Clock::current().sleep(std::chrono::milliseconds(ImageBufferReuse::kSettleMs));
    co_await std::move(settle);
    // Pages let go from now on wait for the next release.
    pending = {};
    auto releasing = runInWorker([] { ImageBufferReuse::releaseKept(); });
    co_await std::move(releasing);
}

} // namespace

bool ImageBufferReuse::enable() {
#if defined(__GLIBC__)
    // Fixing the thresholds also ends glibc's own adjusting of them, which lets a freed block
    // raise the limit but trims the heap again at twice that.
    //
    // One heap for every thread: a page decoded on one thread reuses what a page decoded on
    // another gave back, and releaseKept() reaches all of it. glibc gives back the free top of
    // a thread's own heap only when a free there finds it over the threshold, so separate heaps
    // would each keep their largest moment after the books have closed.
    static const bool settings = [] {
        const bool ok = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestHeapBlock)) == 1 &&
                        mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreeBytes)) == 1 &&
                        mallopt(M_ARENA_MAX, 1) == 1;
        taken = ok;
        return ok;
    }();
    return settings;
#else
    return false;
#endif
}

void ImageBufferReuse::releaseKept() {
#if defined(__GLIBC__)
    // Every heap, not only the calling thread's: the free pages in the middle of a heap go too.
    malloc_trim(0);
#endif
    ++releases;
}

void ImageBufferReuse::releaseKeptSoon() {
    const Clock& clock = Clock::current();
    if (!taken || pending.covers(clock))
        return;
    pending = {clock.serial(), clock.nowMs() + kSettleMs};
    fireAndForget(releaseAfterSettling(), QStringLiteral("image heap release"));
}

int ImageBufferReuse::releasesDone() {
    return releases;
}

} // namespace lumaret
