// The loading ring turns with the clock: a quarter second is a quarter turn.
#include "shared/widgets/progress_ring.h"

#include "platform/async/fake_clock.h"

#include <QImage>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

using namespace std::chrono_literals;

QImage drawn(ProgressRing& ring) {
    return ring.grab().toImage();
}

TEST(ProgressRingTest, TurnsOnceASecondWithTheClock) {
    FakeClock clock(0);
    ScopedOverride<Clock> useClock(clock);
    ProgressRing ring(36, 4, Qt::blue);
    EXPECT_EQ(ring.size(), QSize(36, 36));
    EXPECT_EQ(ring.angle(), 0);
    const QImage start = drawn(ring);
    clock.advance(250ms);
    EXPECT_EQ(ring.angle(), 90);
    const QImage quarter = drawn(ring);
    EXPECT_NE(quarter, start) << "the arc moved";
    // The top of the ring is drawn at the start (the arc runs from twelve o'clock), and a quarter
    // turn later the gap stands there instead.
    EXPECT_GT(qAlpha(start.pixel(18, 2)), 0);
    clock.advance(750ms);
    EXPECT_EQ(ring.angle(), 0);
    EXPECT_EQ(drawn(ring), start) << "a whole turn later it looks as it did";
}

} // namespace
} // namespace lumaret
