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
// (with a heap per decoding thread, each would hold on to its largest moment), and once a book's
// pages are let go (the reader closed) releaseKeptSoon() hands its free part back, so books
// opened one after another never add up. enable() should come before the decoding threads start.
class ImageBufferReuse {
public:
    // Blocks up to this size stay in the heap (the largest glibc accepts).
    static constexpr std::size_t kLargestHeapBlock = 32u * 1024 * 1024;
    // Free heap kept for reuse before the rest goes back to the system.
    static constexpr std::size_t kKeptFreeBytes = 64u * 1024 * 1024;
    // How long after releaseKeptSoon() the release runs: the pages' last holders (the reading
    // page's widgets, decodes finishing) let go within a few turns of the event loop.
    static constexpr int kSettleMs = 500;

    // Once per process; later calls do nothing. True when the allocator took the settings.
    static bool enable();
    // Gives the free memory of every heap back to the system now; blocks in use stay where they
    // are. Takes each heap's lock in turn, so the UI thread should not call it.
    static void releaseKept();
    // releaseKept() on a worker thread kSettleMs (on Clock::current()) from now; calls made while
    // one is pending join it. Nothing to do, and nothing done, when enable() was never taken.
    static void releaseKeptSoon();
    // Releases done so far (diagnostics and tests).
    static int releasesDone();
};

} // namespace lumaret
