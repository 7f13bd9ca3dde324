#pragma once

// What the allocator serving this program does with a block, seen through glibc's own figures.
// A sanitizer's allocator (ASan, TSan, …) serves every block itself: glibc's figures do not move
// (or read zero), so the heap settings, which only glibc takes, cannot be seen to hold.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

namespace lumaret::test {

// How glibc served one block just allocated and written.
struct HeapService {
    bool inGlibcHeap = false; // counted in glibc's bytes in use, not as a mapping of its own
    bool mapped = false;      // a mapping of its own (over the mapping threshold)
    bool belowBreak = false;  // inside the main heap (the program break's), not a thread heap
};

inline HeapService serviceOf(std::size_t bytes) {
    HeapService seen;
#if defined(__GLIBC__)
    const struct mallinfo2 before = mallinfo2();
    auto* block = static_cast<char*>(std::malloc(bytes));
    if (!block)
        return seen;
    std::memset(block, 1, bytes);
    asm volatile("" : : "r"(block) : "memory"); // the block is really written
    const struct mallinfo2 after = mallinfo2();
    seen.mapped = after.hblkhd >= before.hblkhd + bytes;
    seen.inGlibcHeap = !seen.mapped && after.uordblks >= before.uordblks + bytes;
    seen.belowBreak = block + bytes <= static_cast<char*>(sbrk(0));
    std::free(block);
#else
    (void)bytes;
#endif
    return seen;
}

// glibc's allocator serves this program: a block under its mapping threshold shows in its
// figures. Asked a few times, so that another thread's free at the same moment cannot hide it.
inline bool glibcServesThisProgram() {
    constexpr std::size_t kSmall = 64 * 1024;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const HeapService seen = serviceOf(kSmall);
        if (seen.inGlibcHeap || seen.mapped)
            return true;
    }
    return false;
}

} // namespace lumaret::test
