#include "platform/images/image_buffer_reuse.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lumaret {

namespace {
std::atomic<bool> taken{false};
std::atomic<int> releases{0};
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

bool ImageBufferReuse::enabled() {
    return taken;
}

void ImageBufferReuse::releaseKept() {
#if defined(__GLIBC__)
    // Every heap, not only the calling thread's: the free pages in the middle of a heap go too.
    malloc_trim(0);
#endif
    ++releases;
}

int ImageBufferReuse::releasesDone() {
    return releases;
}

} // namespace lumaret
