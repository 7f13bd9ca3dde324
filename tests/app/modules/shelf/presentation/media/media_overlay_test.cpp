/*
 * Tests the overlay's pure helpers: where an area lands on a page image, which areas are dropped
 * or shrunk to sound, which records count as digital books, how areas are clipped and bordered,
 * and where the play button sits. Box results are in pixels of the page widget. Without a known
 * ratio, one unit is the page width; with a ratio, the vertical unit is the page height times the
 * ratio. For digital books with portrait images, the section's coordinates cover a two-page
 * spread. It also checks the staggered fade-in timing on a fake clock and the video control bar's
 * mapping from design coordinates.
 */
#include "media_fakes.h"

#include "modules/shelf/presentation/widgets/media_overlay_geometry.h"
#include "modules/shelf/presentation/widgets/media_painters.h"
#include "modules/shelf/presentation/widgets/staggered_media_entrance.h"
#include "platform/async/fake_clock.h"
#include "platform/media/video_controls_view.h"

#include "tests/support/await.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace lumaret {
namespace {

using namespace std::chrono_literals;
using Geometry = MediaOverlayGeometry;

// A sound section named "a" whose box is set exactly; the outline stays the unit square.
MediaSection area(double left, double top, double width, double height) {
    MediaSection s = test::section("a", "SOUND", width, height);
    s.left = left;
    s.top = top;
    return s;
}

TEST(MediaOverlayGeometryTest, AreasLandWhereThePageImageDrawsThem) {
    const struct {
        const char* what;
        MediaSection section;
        int page;
        QSizeF pageSize;
        std::optional<double> ratio;
        bool digital;
        QRectF expected;
    } cases[] = {
        {"ratio unknown: one unit is the width",
         area(0.1, 0.2, 0.3, 0.4),
         0,
         {500, 800},
         std::nullopt,
         false,
         {50, 100, 150, 200}},
        {"portrait 1000x1414 in 500x707",
         area(0, 1.0, 0.2, 0.1),
         0,
         {500, 707},
         1000.0 / 1414.0,
         false,
         {0, 500, 100, 50}},
        {"digital, odd page: the right half of the spread",
         area(0.6, 0.1, 0.1, 0.05),
         3,
         {500, 707},
         1000.0 / 1414.0,
         true,
         {100, 100, 100, 50}},
        {"digital, even page: the same area lies outside",
         area(0.6, 0.1, 0.1, 0.05),
         2,
         {500, 707},
         1000.0 / 1414.0,
         true,
         {600, 100, 100, 50}},
        {"digital with a landscape image: no remap",
         area(0.6, 0.1, 0.1, 0.05),
         3,
         {800, 500},
         1.6,
         true,
         {480, 80, 80, 40}},
    };
    for (const auto& c : cases) {
        const std::optional<QRectF> box =
            Geometry::areaBox(c.section, c.page, c.pageSize, c.ratio, c.digital);
        ASSERT_TRUE(box) << c.what;
        EXPECT_NEAR(box->left(), c.expected.left(), 0.01) << c.what;
        // Top and height get a wider tolerance because 707 × 1000 / 1414 is not exactly 500.
        EXPECT_NEAR(box->top(), c.expected.top(), 0.5) << c.what;
        EXPECT_NEAR(box->width(), c.expected.width(), 0.01) << c.what;
        EXPECT_NEAR(box->height(), c.expected.height(), 0.5) << c.what;
    }
    // The even page's box starts beyond the page's right edge: it is not seen.
    EXPECT_GE(Geometry::areaBox(area(0.6, 0.1, 0.1, 0.05), 2, {500, 707}, 0.707, true)->left(), 500);
}

TEST(MediaOverlayGeometryTest, AreasWithoutAUsableBoxAreDroppedBeforeTheyBecomeGeometry) {
    MediaSection noPoints = area(0.1, 0.1, 0.2, 0.2);
    noPoints.points.clear();
    MediaSection infinite = area(0.1, 0.1, INFINITY, 0.2);
    MediaSection nan = area(NAN, 0.1, 0.2, 0.2);
    // An empty outline, an infinite size and a NaN position each give no box at all.
    for (const MediaSection& s : {noPoints, infinite, nan})
        EXPECT_FALSE(Geometry::areaBox(s, 0, {500, 700}, std::nullopt, false));
}

TEST(MediaOverlayGeometryTest, SmallAndThinAreasShowLessAndPlayAsSound) {
    using Look = Geometry::Look;
    using Tap = Geometry::Tap;
    const struct {
        QSizeF box;
        bool audio;
        Look look;
        Tap tap;
    } cases[] = {
        {{50, 100}, false, Look::nothing, Tap::playAudio},     // thin video
        {{50, 50}, false, Look::smallSpeaker, Tap::playAudio}, // small video
        {{200, 100}, false, Look::video, Tap::playVideo},
        {{100, 40}, true, Look::nothing, Tap::playAudio}, // thin sound
        {{80, 80}, true, Look::speaker, Tap::playAudio},
    };
    for (const auto& c : cases) {
        const Geometry::SizeClass size = Geometry::sizeClass(c.box);
        EXPECT_EQ(Geometry::look(false, c.audio, size), c.look) << c.box.width() << "x" << c.box.height();
        EXPECT_EQ(Geometry::tap(c.audio, size), c.tap) << c.box.width() << "x" << c.box.height();
        // While loading, every size and kind shows the spinner.
        EXPECT_EQ(Geometry::look(true, c.audio, size), Look::spinner);
    }
    EXPECT_EQ(Geometry::entranceDelay(2), 300ms);
    // A 0.4 × 0.3 area gets a 1000 × 750 design size, the same 4:3 shape.
    EXPECT_EQ(Geometry::videoDesignSize(area(0, 0, 0.4, 0.3)), QSizeF(1000, 750));
    EXPECT_FALSE(Geometry::showsPlayIcon(true, true, false));
    EXPECT_TRUE(Geometry::showsPlayIcon(true, true, true));
    EXPECT_TRUE(Geometry::showsPlayIcon(false, false, false));
}

TEST(MediaOverlayGeometryTest, DigitalBooksAreTheConfigurationsAndThoseWhoseOwnNameSaysSo) {
    const struct {
        const char* json;
        bool digital;
    } cases[] = {
        {R"({"q58t030":{"f02":"Digital Book"}})", true},
        {R"({"q58t030":{"f01":107}})", true},
        // The overlays also take the record's own "f02" as the mark of a spread book.
        {R"({"f02":"Digital Book"})", true},
        {R"({"f02":"Digital Books"})", false},
        {R"({"f02":"digital book"})", false},
        {R"({"f02":107})", false},
        {R"({"f04":"A story"})", false},
    };
    for (const auto& c : cases) {
        const QJsonObject record = QJsonDocument::fromJson(c.json).object();
        EXPECT_EQ(Geometry::isDigitalBook(BookRecord(record)), c.digital) << c.json;
    }
}

TEST(MediaOverlayGeometryTest, ABookNamedDigitalByItsOwnRecordMapsAreasOntoItsSpreadHalf) {
    // Portrait page images of such a book are halves of a spread: an area at 0.6 of the spread
    // lies at 0.2 of the right-hand page and outside the left-hand one.
    const bool digital = Geometry::isDigitalBook(BookRecord(QJsonObject{{"f02", "Digital Book"}}));
    const MediaSection section = area(0.6, 0.1, 0.1, 0.1);
    const std::optional<QRectF> right = Geometry::areaBox(section, 3, QSizeF(500, 707), 0.707, digital);
    ASSERT_TRUE(right);
    EXPECT_NEAR(right->left(), 100, 1e-9);
    const std::optional<QRectF> left = Geometry::areaBox(section, 2, QSizeF(500, 707), 0.707, digital);
    ASSERT_TRUE(left);
    EXPECT_GE(left->left(), 500);
}

TEST(MediaPaintersTest, SoundAreasAreClippedToTheirPolygon) {
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const MediaPolygonClipper clipper{{QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)}, false};
    {
        QPainter painter(&image);
        // The clip path is the outline scaled to 100 × 100, here the triangle (0,0), (100,0),
        // (0,100); (10,10) lies inside it and (90,90) outside.
        painter.setClipPath(clipper.getClip(QSizeF(100, 100)));
        painter.fillRect(image.rect(), Qt::red);
    }
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(90, 90).alpha(), 0) << "outside the triangle";

    // Set to true, the same triangle clips to the whole box.
    const MediaPolygonClipper video{clipper.points, true};
    EXPECT_EQ(video.getClip(QSizeF(100, 100)).boundingRect(), QRectF(0, 0, 100, 100));
    // A clipper with no points clips to the whole box.
    EXPECT_EQ(MediaPolygonClipper{}.getClip(QSizeF(40, 30)).boundingRect(), QRectF(0, 0, 40, 30));
}

TEST(MediaPaintersTest, BorderPainterStrokesOnlyWithPointsAndRepaintsOnChange) {
    QImage image(50, 50, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // With no points nothing is drawn, even for a video area.
        PolygonBorderPainter{{}, Qt::blue, true}.paint(painter, QSizeF(50, 50));
    }
    EXPECT_EQ(image.pixelColor(0, 25).alpha(), 0);
    {
        QPainter painter(&image);
        // The pixel at x 0, y 25 lies on the box's left edge, so a stroke there shows the box was
        // drawn and not the diagonal line.
        PolygonBorderPainter{{QPointF(0, 0), QPointF(1, 1)}, Qt::blue, true}.paint(painter, QSizeF(50, 50));
    }
    EXPECT_GT(image.pixelColor(0, 25).alpha(), 0) << "a video area's border is its box";
    const PolygonBorderPainter a{{QPointF(0, 0)}, Qt::transparent, false};
    // A change of colour alone does not ask for a repaint; a change in the flag or the points
    // does.
    EXPECT_FALSE(a.shouldRepaint(PolygonBorderPainter{{QPointF(0, 0)}, Qt::red, false}));
    EXPECT_TRUE(a.shouldRepaint(PolygonBorderPainter{{QPointF(0, 0)}, Qt::transparent, true}));
    EXPECT_TRUE(a.shouldRepaint(PolygonBorderPainter{{QPointF(1, 0)}, Qt::transparent, false}));
}

TEST(MediaPaintersTest, PlayPauseButtonSitsEightPixelsFromTheLeftAndBottom) {
    // 32-pixel square: y = 200 − 8 − 32 = 160.
    EXPECT_EQ(MediaPainters::playPauseButtonRect(QSizeF(300, 200)), QRectF(8, 200 - 8 - 32, 32, 32));
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        MediaPainters::paintPlayPauseButton(painter, QSizeF(300, 200), false);
    }
    // (12, 176) lies inside the button's 32-pixel square at (8, 160).
    EXPECT_GT(image.pixelColor(12, 176).alpha(), 100) << "the dark circle";
    EXPECT_EQ(image.pixelColor(150, 100).alpha(), 0);
}

TEST(StaggeredMediaEntranceTest, TheThirdAreaAppears300msAfterTheFirst) {
    FakeClock clock;
    ScopedOverride<Clock> useClock(clock);
    QWidget page;
    std::vector<StaggeredMediaEntrance*> areas;
    // Delays come from `entranceDelay` for positions 0, 1 and 2; the page widget is the parent of
    // each entrance.
    for (int i = 0; i < 3; ++i)
        areas.push_back(
            new StaggeredMediaEntrance(new QWidget, MediaOverlayGeometry::entranceDelay(i), &page));
    test::spinUntil([] { return false; }, 20);
    EXPECT_TRUE(areas[0]->isShown());
    EXPECT_FALSE(areas[1]->isShown());
    areas[2]->setDelay(0ms); // a later delay is not applied
    // At 299 ms the second area's delay has passed but the third's 300 ms has not.
    clock.advance(299ms);
    test::spinUntil([] { return false; }, 20);
    EXPECT_TRUE(areas[1]->isShown());
    EXPECT_FALSE(areas[2]->isShown());
    EXPECT_EQ(areas[2]->targetOpacity(), 0.0);
    clock.advance(1ms);
    test::spinUntil([] { return false; }, 20);
    EXPECT_TRUE(areas[2]->isShown());
    EXPECT_EQ(areas[2]->targetOpacity(), 1.0);
    // A rebuilt child of a shown area is visible at once.
    auto* rebuilt = new QWidget;
    areas[2]->setChild(rebuilt);
    EXPECT_FALSE(rebuilt->isHidden());
}

} // namespace
} // namespace lumaret

namespace lumaret {
namespace {

// Drives the control bar with mouse clicks on a fake player whose duration comes from the default
// log: 2000 ms.
TEST(VideoControlsViewTest, TheBarPlaysPausesAndSeeksInDesignCoordinates) {
    test::VideoLog log;
    test::FakeVideoPlayer player("clip.mp4", &log);
    test::await(player.initialize());
    VideoControlsController::Options options;
    // The test initialises the player itself above, so the controller must not do it again.
    options.autoInitialize = false;
    VideoControlsController controller(&player, options);
    VideoControlsView::Style style;
    style.designSize = QSizeF(1000, 500);
    VideoControlsView view(&controller, style);
    // The 1000 × 500 design is drawn in 400 × 200, so design rectangles are mapped by a 0.4 scale
    // before clicking.
    view.resize(400, 200); // stretched: a design unit is 0.4 pixels
    EXPECT_TRUE(view.controlsShown()) << "a paused video shows its controls";

    const QTransform toWidget = QTransform::fromScale(0.4, 0.4);
    const QPointF play = toWidget.map(view.playButtonRect().center());
    QTest::mouseClick(&view, Qt::LeftButton, {}, play.toPoint());
    ASSERT_TRUE(test::spinUntil([&] { return player.value().isPlaying; }));

    const QRectF track = view.trackRect();
    const QPointF middle = toWidget.map(QPointF(track.left() + track.width() / 2, track.center().y()));
    // Pausing returns the player to the paused state in which the controls were seen shown.
    test::await(player.pause());
    QTest::mouseClick(&view, Qt::LeftButton, {}, middle.toPoint());
    ASSERT_TRUE(test::spinUntil([&] { return player.value().positionMs > 0; }));
    // The click at the track's middle asks for half of 2000 ms; the tolerance allows for rounding
    // from the pixel position.
    EXPECT_NEAR(double(player.value().positionMs), 1000.0, 30.0) << "half of the 2 s video";
    EXPECT_DOUBLE_EQ(view.style().thumbRadius, 6);
    EXPECT_DOUBLE_EQ(view.style().trackHeight, 3);
}

} // namespace
} // namespace lumaret
