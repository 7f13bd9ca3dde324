#pragma once

#include <cstddef>

namespace lumaret {

// Decoded pages are megabytes each and come and go many times a minute. glibc hands blocks that
// large straight to the kernel and unmaps them on free, so every decode writes into fresh pages:
// thousands of page faults per page image, which on a virtual machine cost more than the decode
// itself and hold the decoding threads and the UI thread up on the process's memory map. Kept in
// the heap, a page reuses what the previous one gave back. Without glibc nothing changes.
class ImageBufferReuse {
public:
    // Blocks up to this size stay in the heap (the largest glibc accepts).
    static constexpr std::size_t kLargestHeapBlock = 32u * 1024 * 1024;
    // Free heap kept for reuse before the rest goes back to the system.
    static constexpr std::size_t kKeptFreeBytes = 64u * 1024 * 1024;

    // Once per process; later calls do nothing. True when the allocator took the settings.
    static bool enable();
};

} // namespace lumaret
