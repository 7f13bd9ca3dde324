/*
 * Drives ImageMemoryCache through insert, find, contains and setLimits and checks which keys
 * survive eviction and how many bytes the cache counts. Every entry is the same 10x10 ARGB32 tile
 * of 400 bytes, so a byte limit turns into a count: 800 bytes hold two entries and 300 bytes hold
 * none. Each row of the eviction table runs its steps on a fresh cache and then checks the kept
 * and evicted keys.
 */
#include "platform/images/image_memory_cache.h"

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// 10x10 ARGB32: 400 bytes each.
QImage tile() {
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

struct EvictionCase {
    const char* name;
    int maxImages;
    qint64 maxBytes;
    QStringList steps; // "+k" inserts k, "?k" looks k up
    QStringList kept;
    QStringList evicted;
};

TEST(ImageMemoryCache, evictsLeastRecentlyUsedByCountAndBytes) {
    const std::vector<EvictionCase> cases = {
        {"count limit", 2, 1 << 20, {"+a", "+b", "+c"}, {"b", "c"}, {"a"}},
        {"byte limit", 100, 800, {"+a", "+b", "+c"}, {"b", "c"}, {"a"}},
        {"a look-up renews", 2, 1 << 20, {"+a", "+b", "?a", "+c"}, {"a", "c"}, {"b"}},
        {"re-insert renews", 100, 800, {"+a", "+b", "+a", "+c"}, {"a", "c"}, {"b"}},
        {"larger than the budget", 100, 300, {"+a"}, {}, {"a"}},
    };
    for (const auto& c : cases) {
        ImageMemoryCache cache(c.maxImages, c.maxBytes);
        for (const QString& step : c.steps) {
            if (step.startsWith('+'))
                cache.insert(step.mid(1), tile());
            else
                cache.find(step.mid(1));
        }
        for (const QString& k : c.kept)
            EXPECT_TRUE(cache.contains(k)) << c.name << ": " << k.toStdString();
        for (const QString& k : c.evicted)
            EXPECT_FALSE(cache.contains(k)) << c.name << ": " << k.toStdString();
        // The byte count follows the kept keys alone: in "byte limit" the third insert pushes the
        // total to 1200 over 800, a goes, and b and c leave 800 bytes; in "larger than the budget"
        // the single 400-byte tile is refused and the count stays 0.
        EXPECT_EQ(cache.bytes(), 400 * c.kept.size()) << c.name;
    }
}

TEST(ImageMemoryCache, shrinkingTheLimitsTrimsAtOnce) {
    ImageMemoryCache cache(10, 1 << 20);
    for (const char* k : {"a", "b", "c", "d"})
        cache.insert(k, tile());
    // With four tiles of 400 bytes, 800 bytes leaves room for two, trimmed as soon as the limit is
    // set; d, the newest, must be one of them.
    cache.setLimits(10, 800);
    EXPECT_EQ(cache.count(), 2);
    EXPECT_TRUE(cache.contains("d"));
    cache.setLimits(1, 800);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.bytes(), 400);
}

TEST(ImageMemoryCache, evictingKeepsAHoldersCopyIntact) {
    ImageMemoryCache cache(1, 1 << 20);
    cache.insert("a", tile());
    // held is taken before the eviction; the pixel check after it shows that dropping the entry
    // leaves this copy readable and red.
    const QImage held = cache.find("a");
    cache.insert("b", tile());
    EXPECT_FALSE(cache.contains("a"));
    EXPECT_EQ(held.pixelColor(5, 5), QColor(Qt::red));
}

} // namespace
} // namespace lumaret
