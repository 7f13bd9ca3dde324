// A page image's buffer, freed and asked for again, comes back from the heap instead of as fresh
// pages the kernel has to fault in one by one.
#include "platform/images/image_buffer_reuse.h"
#include "platform/images/image_heap_release.h"
#include "platform/images/network_image_loader.h"

#include "platform/async/fake_clock.h"

#include "tests/support/await.h"
#include "tests/support/heap_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace lumaret {
namespace {

// The settings take before this program starts a thread, as the host's main takes them: a
// thread that got a heap of its own earlier keeps it, and the top of such a heap is given back
// only by its own frees, which would make what a release reaches depend on which tests ran first.
[[maybe_unused]] const bool settingsTakenFirst = ImageBufferReuse::enable();

// The settings are glibc's: under another allocator (a sanitizer's) there is nothing to see.
class ImageBufferReuseTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::glibcServesThisProgram())
            GTEST_SKIP()
                << "another allocator than glibc's serves this program; it takes none of the settings";
    }
};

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

TEST_F(ImageBufferReuseTest, aFreedPageSizedBufferIsReusedWithoutFreshPages) {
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
}

// Resident pages of the whole pages inside [block, block + bytes); an unmapped range has none.
[[maybe_unused]] long residentPages(const char* block, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(block) + page - 1) / page * page;
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(block) + bytes) / page * page;
    std::vector<unsigned char> flags((to - from) / page);
    if (mincore(reinterpret_cast<void*>(from), to - from, flags.data()) != 0)
        return 0;
    long resident = 0;
    for (unsigned char f : flags)
        resident += f & 1;
    return resident;
}

// With the settings taken before any thread started, a page-sized block asked for on a thread
// comes from the one main heap, not from a mapping or a heap of the thread's own.
TEST_F(ImageBufferReuseTest, aThreadsPageSizedBlockComesFromTheOneMainHeap) {
    ASSERT_TRUE(ImageBufferReuse::enable());
    test::HeapService seen;
    std::thread decoding([&] { seen = test::serviceOf(std::size_t{1600} * 2263 * 4); });
    decoding.join();
    EXPECT_FALSE(seen.mapped) << "a mapping of its own, given back at every free";
    EXPECT_TRUE(seen.inGlibcHeap);
    EXPECT_TRUE(seen.belowBreak) << "a heap of the thread's own";
}

// Pages decoded on a decoding thread and let go stay in that thread's heap for the next decode;
// the release hands them back to the system, so closed books cost no memory.
TEST_F(ImageBufferReuseTest, freedPagesKeptInADecodingThreadsHeapLeaveOnRelease) {
    ASSERT_TRUE(ImageBufferReuse::enable());
    constexpr std::size_t kPage = std::size_t{1600} * 2263 * 4;
    std::vector<char*> blocks;
    std::thread decoding([&] {
        for (int i = 0; i < 3; ++i)
            blocks.push_back(touched(kPage));
    });
    decoding.join();
    // Let go on another thread, as the reader's widgets let go of their pages.
    for (char* block : blocks)
        std::free(block);
    long kept = 0;
    for (char* block : blocks)
        kept += residentPages(block, kPage);
    EXPECT_GT(kept, long(kPage / 4096)) << "the heap keeps freed pages for reuse";

    ImageBufferReuse::releaseKept();
    long left = 0;
    for (char* block : blocks)
        left += residentPages(block, kPage);
    EXPECT_LT(left, 64) << left << " of " << 3 * kPage / 4096 << " freed pages still resident";
}

// The reader asks for a release when it closes; it comes once, after the pages' last holders
// have had time to let go, however often it was asked meanwhile.
TEST_F(ImageBufferReuseTest, aReleaseAskedForRunsOnceAfterTheSettleTime) {
    ASSERT_TRUE(ImageBufferReuse::enable());
    FakeClock clock;
    ScopedOverride<Clock> clockOverride(clock);
    const int before = ImageBufferReuse::releasesDone();
    for (int i = 0; i < 3; ++i)
        ImageHeapRelease::soon();
    clock.advance(std::chrono::milliseconds(ImageHeapRelease::kSettleMs - 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(ImageBufferReuse::releasesDone(), before);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::spinUntil([&] { return ImageBufferReuse::releasesDone() == before + 1; }));
    ImageHeapRelease::soon();
    EXPECT_EQ(clock.pendingSleepers(), 1) << "a later close asks for a release of its own";
    clock.advance(std::chrono::milliseconds(ImageHeapRelease::kSettleMs));
    ASSERT_TRUE(test::spinUntil([&] { return ImageBufferReuse::releasesDone() == before + 2; }));
}

// A book opening while a release waits for its time drops it: the book asks for the memory the
// release would hand back. The next close asks for a release of its own.
TEST_F(ImageBufferReuseTest, aReleaseStillWaitingIsDroppedWhenABookOpens) {
    ASSERT_TRUE(ImageBufferReuse::enable());
    FakeClock clock;
    ScopedOverride<Clock> clockOverride(clock);
    const int before = ImageBufferReuse::releasesDone();
    ImageHeapRelease::soon();
    ASSERT_TRUE(ImageHeapRelease::isPending());
    ImageHeapRelease::cancelPending();
    EXPECT_FALSE(ImageHeapRelease::isPending());
    clock.advance(std::chrono::milliseconds(ImageHeapRelease::kSettleMs));
    test::spinUntil([] { return false; }, 50);
    EXPECT_EQ(ImageBufferReuse::releasesDone(), before) << "the dropped release did not run";

    ImageHeapRelease::soon();
    EXPECT_TRUE(ImageHeapRelease::isPending());
    clock.advance(std::chrono::milliseconds(ImageHeapRelease::kSettleMs));
    ASSERT_TRUE(test::spinUntil([&] { return ImageBufferReuse::releasesDone() == before + 1; }));
}

// Dropping the decoded pages (the reader closing a book) is what asks for the release.
TEST_F(ImageBufferReuseTest, clearingTheDecodedImagesReleasesTheHeapSoonAfter) {
    NetworkImageLoader loader;
    FakeClock clock;
    ScopedOverride<Clock> clockOverride(clock);
    const int before = ImageBufferReuse::releasesDone();
    loader.clearMemory();
    clock.advance(std::chrono::milliseconds(ImageHeapRelease::kSettleMs));
    ASSERT_TRUE(test::spinUntil([&] { return ImageBufferReuse::releasesDone() == before + 1; }));
}

} // namespace
} // namespace lumaret
