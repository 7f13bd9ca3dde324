// The home banner: the shipped banner found or not, the 4 s advance through the clock (counting
// from the page shown), the dots, the tap and the month in the UI language.
#include "modules/shelf/presentation/widgets/banner_slider.h"
#include "shared/widgets/progress_ring.h"

#include "core/localization/localization_controller.h"
#include "platform/async/fake_clock.h"

#include "tests/app/modules/shelf/presentation/widgets/launcher_recorder.h"
#include "tests/app/support/signed_out_app.h"
#include "tests/support/await.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>

namespace lumaret {
namespace {

using namespace std::chrono_literals;

// The program looks for its assets in data/ beside itself; the test program's folder gets a copy
// of the shipped banner (or none) for the time of one test.
class ShippedBanner {
public:
    // Any earlier copy is removed first, so a case built with false sees no banner even if a
    // crashed run left one behind.
    explicit ShippedBanner(bool present) {
        _target = QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets/banner/banner.png");
        QFile::remove(_target);
        if (present) {
            QDir().mkpath(QFileInfo(_target).path());
            const QString shipped =
                qEnvironmentVariable("LUMARET_SOURCE_DIR") + QStringLiteral("/assets/banner/banner.png");
            // The copy fails when LUMARET_SOURCE_DIR is unset or wrong; tests that need the banner
            // check copied() before going on.
            _copied = QFile::copy(shipped, _target);
        }
    }
    // Removing the file again keeps the banner from leaking into the next test.
    ~ShippedBanner() { QFile::remove(_target); }
    bool copied() const { return _copied; }

private:
    QString _target;
    bool _copied = false;
};

class BannerSliderTest : public ::testing::Test {
protected:
    void SetUp() override { app.navigate({}); }

    // Width 1280 for wide or 400 for narrow, keeping the slider's own height; it returns only
    // after the banner check has answered.
    std::unique_ptr<BannerSlider> loaded(bool wide) {
        auto slider = std::make_unique<BannerSlider>(wide);
        slider->resize(wide ? 1280 : 400, slider->height());
        BannerSlider* raw = slider.get();
        EXPECT_TRUE(test::spinUntil([raw] { return !raw->isLoading(); }));
        return slider;
    }

    // The fake clock starts in December, the month the card tests expect to see.
    FakeClock clock{QDateTime(QDate(2026, 12, 15), QTime(9, 0)).toMSecsSinceEpoch()};
    // Declared after clock, so the override points at a clock that is already built and is undone
    // before that clock is destroyed.
    ScopedOverride<Clock> clockInPlace{clock};
    test::SignedOutApp app;
    test::LauncherRecorder launcher;
};

TEST_F(BannerSliderTest, withTheBannerTwoPagesAdvanceEveryFourSecondsAndWrapAround) {
    ShippedBanner banner(true);
    ASSERT_TRUE(banner.copied());
    auto slider = loaded(true);
    EXPECT_EQ(slider->availableBanners(), QStringList{"assets/banner/banner.png"});
    EXPECT_EQ(slider->pageCount(), 2);
    EXPECT_TRUE(slider->showsDots());
    EXPECT_EQ(slider->height(), 260 + 16) << "the page view and, 8 px below it, the 8 px dots";
    EXPECT_EQ(slider->currentIndex(), 0);
    // At 3999 ms nothing happens; 1 ms more reaches 4000 ms and moves to page 1; with two pages,
    // the next 4 s wraps back to 0.
    clock.advance(3999ms);
    EXPECT_EQ(slider->currentIndex(), 0);
    clock.advance(1ms);
    EXPECT_EQ(slider->currentIndex(), 1) << "the banner after 4 s";
    clock.advance(4s);
    EXPECT_EQ(slider->currentIndex(), 0) << "the card again after 8 s";
}

TEST_F(BannerSliderTest, whileLoadingATurningRingStandsInTheMiddleAndGoesWithTheLoad) {
    ShippedBanner banner(false);
    // The workers are kept busy until the ring has been looked at: a check of a missing file can
    // otherwise answer before the slider is even shown.
    // The count is read once: each task waits for one release, and a pool whose limit moved
    // meanwhile would leave one of them waiting for ever, and the program's exit with it.
    QThreadPool* workers = QThreadPool::globalInstance();
    const int count = workers->maxThreadCount();
    QSemaphore started;
    QSemaphore release;
    for (int i = 0; i < count; ++i)
        workers->start([&] {
            started.release();
            release.acquire();
        });
    // Blocks until every worker holds a thread, so the slider's check, queued after this, cannot
    // run yet.
    started.acquire(count);
    auto slider = std::make_unique<BannerSlider>(true);
    slider->resize(1280, slider->height());
    slider->show();
    auto* ring = slider->findChild<ProgressRing*>();
    // Read while the workers are still held, so the answer cannot already have arrived.
    const bool loading = slider->isLoading();
    // The workers are freed before any ASSERT, because an early return would otherwise leave them
    // blocked.
    release.release(count);
    ASSERT_NE(ring, nullptr);
    ASSERT_TRUE(loading) << "the banner check answers later";
    EXPECT_FALSE(ring->isHidden());
    // QRect's centre of an even-width rect falls half a pixel left, e.g. a 48 px ring at x 616
    // spans 616–663, giving a centre of 639.
    EXPECT_EQ(ring->geometry().center().x(), 640 - 1) << "centred";
    EXPECT_TRUE(test::spinUntil([&slider] { return !slider->isLoading(); }));
    EXPECT_TRUE(ring->isHidden()) << "the ring goes once the banners are known";
}

TEST_F(BannerSliderTest, aSwipeMovesThePageAndTheNextTickCountsFromThere) {
    ShippedBanner banner(true);
    ASSERT_TRUE(banner.copied());
    auto slider = loaded(false);
    // A 150 px drag to the left on the 400 px narrow slider turns to the next page.
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(300, 70));
    QTest::mouseMove(slider.get(), QPoint(150, 70));
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(150, 70));
    EXPECT_EQ(slider->currentIndex(), 1);
    EXPECT_TRUE(launcher.calls.isEmpty()) << "a swipe is no tap";
    // 4 s after the swipe the timer fires, so the count restarted at the swipe, not at load.
    clock.advance(4s);
    EXPECT_EQ(slider->currentIndex(), 0);
}

TEST_F(BannerSliderTest, withoutTheBannerOnlyTheCardShowsWithoutDotsAndTheTimerDoesNothing) {
    ShippedBanner banner(false);
    auto slider = loaded(true);
    EXPECT_TRUE(slider->availableBanners().isEmpty());
    EXPECT_EQ(slider->pageCount(), 1);
    EXPECT_FALSE(slider->showsDots());
    EXPECT_EQ(slider->height(), 260);
    // Three full intervals pass and the single page stays put.
    clock.advance(12s);
    EXPECT_EQ(slider->currentIndex(), 0);
}

TEST_F(BannerSliderTest, aTapOnAPageOpensTheDigitalBookSite) {
    ShippedBanner banner(false);
    auto slider = loaded(false);
    QTest::mouseClick(slider.get(), Qt::LeftButton, {}, QPoint(100, 60));
    // The launch is awaited because it is recorded asynchronously; calls read as "launch <url>
    // <mode>".
    ASSERT_TRUE(test::spinUntil([this] { return !launcher.calls.isEmpty(); }));
    ASSERT_EQ(launcher.calls.size(), 1);
    EXPECT_TRUE(launcher.calls[0].startsWith("launch https://")) << launcher.calls[0].toStdString();
    EXPECT_TRUE(launcher.calls[0].endsWith(" externalApplication"));
}

TEST_F(BannerSliderTest, theCardNamesTheMonthInTheUiLanguageAtTheSizeOfTheWindow) {
    struct Case {
        const char* language;
        bool wide;
        QString line;
        int title;
        int month;
        int height;
    };
    const Case cases[] = {
        {"th", true, QStringLiteral("หนังสือใหม่ - ธันวาคม"), 32, 18, 260},
        {"en", true, QStringLiteral("New Books - December"), 32, 18, 260},
        {"en", false, QStringLiteral("New Books - December"), 22, 14, 145},
        {"th", false, QStringLiteral("หนังสือใหม่ - ธันวาคม"), 22, 14, 145},
    };
    ShippedBanner banner(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.wide ? " wide" : " narrow"));
        // Each case switches the UI language before it builds a fresh slider, so the card is laid
        // out in that language.
        test::await(registered<LocalizationController>().changeLanguage(QString::fromLatin1(c.language)));
        auto slider = loaded(c.wide);
        EXPECT_EQ(slider->monthLine(), c.line);
        EXPECT_EQ(slider->titlePixelSize(), c.title);
        EXPECT_EQ(slider->monthPixelSize(), c.month);
        EXPECT_EQ(slider->height(), c.height);
    }
    // monthName is also checked directly, with a date other than the clock's.
    EXPECT_EQ(BannerSlider::monthName(QStringLiteral("th"), QDate(2026, 3, 1)), QStringLiteral("มีนาคม"));
    EXPECT_EQ(BannerSlider::monthName(QStringLiteral("en"), QDate(2026, 3, 1)), QStringLiteral("March"));
}

} // namespace
} // namespace lumaret
