// A page image's buffer, freed and asked for again, comes back from the heap instead of as fresh
// pages the kernel has to fault in one by one.
#include "platform/images/image_buffer_reuse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

namespace lumaret {
namespace {

[[maybe_unused]] long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

[[maybe_unused]] char* touched(std::size_t bytes) {
    auto* block = static_cast<char*>(std::malloc(bytes));
    std::memset(block, 1, bytes);
    asm volatile("" : : "r"(block) : "memory"); // the block is really written
    return block;
}

TEST(ImageBufferReuseTest, aFreedPageSizedBufferIsReusedWithoutFreshPages) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the sanitizer's allocator (or a non-glibc one) ignores the settings";
#else
    ASSERT_TRUE(ImageBufferReuse::enable());
    EXPECT_TRUE(ImageBufferReuse::enable()) << "a second call keeps the first outcome";
    // Decoded pages: 1600 px wide (a cached page), and a thumbnail-sized one.
    for (const std::size_t bytes : {std::size_t{1600} * 2263 * 4, std::size_t{160} * 226 * 4}) {
        std::free(touched(bytes));
        const long before = minorFaults();
        char* again = touched(bytes);
        const long faults = minorFaults() - before;
        std::free(again);
        EXPECT_LT(faults, 16) << faults << " faults writing " << bytes / 4096 << " pages again";
    }
    ASSERT_LE(std::size_t{1600} * 2263 * 4, ImageBufferReuse::kLargestHeapBlock);
#endif
}

} // namespace
} // namespace lumaret
