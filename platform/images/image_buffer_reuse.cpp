#include "platform/images/image_buffer_reuse.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lumaret {

bool ImageBufferReuse::enable() {
#if defined(__GLIBC__)
    // Fixing the thresholds also ends glibc's own adjusting of them, which lets a freed block
    // raise the limit but trims the heap again at twice that.
    static const bool taken = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestHeapBlock)) == 1 &&
                              mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreeBytes)) == 1;
    return taken;
#else
    return false;
#endif
}

} // namespace lumaret
