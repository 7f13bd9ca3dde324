#pragma once

#include <cstddef>

namespace lumaret {

// Decoded pages are megabytes each and come and go many times a minute. glibc hands blocks that
// large straight to the kernel and unmaps them on free, so every decode writes into fresh pages:
// thousands of page faults per page image, which on a virtual machine cost more than the decode
// itself and hold the decoding threads and the UI thread up on the process's memory map. Kept in
// the heap, a page reuses what the previous one gave back. Without glibc nothing changes.
//
// What the heap keeps is only worth keeping while pages keep coming. Every thread shares one heap
// (with a heap per thread, each would hold on to its largest moment, and a thread's heap is
// chosen at its first allocation, for good), and once a book's pages are let go (the reader
// closed) the free part goes back to the system (ImageHeapRelease), so books opened one after
// another never add up. The settings hold only for threads started after enable(): the host's
// main takes them before anything can start a thread. Plain C++, so the host links it without Qt.
class ImageBufferReuse {
public:
    // Blocks up to this size stay in the heap (the largest glibc accepts).
    static constexpr std::size_t kLargestHeapBlock = 32u * 1024 * 1024;
    // Free heap kept for reuse before the rest goes back to the system.
    static constexpr std::size_t kKeptFreeBytes = 64u * 1024 * 1024;

    // Once per process (per loaded module); later calls do nothing. True when the allocator
    // accepted the settings.
    static bool enable();
    // Whether enable() was taken here.
    static bool enabled();
    // Gives the free memory of every heap back to the system now; blocks in use stay where they
    // are. Takes each heap's lock in turn, so the UI thread should not call it.
    static void releaseKept();
    // Releases done so far (diagnostics and tests).
    static int releasesDone();
};

} // namespace lumaret
