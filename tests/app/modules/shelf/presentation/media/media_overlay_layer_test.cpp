/*
 * Builds a 500 × 700 overlay on page 3 of the fake book with a controller over fake players, then
 * checks where the areas land, what each tap starts, how a failed video shows itself again and how
 * the areas fade in. Each test reaches an area by its key: the page number, an underscore and the
 * area name. The areas appear one after another on the fake clock, so tests that tap first advance
 * the clock 300 ms to show all of them. Teardown destroys the layer before the controller, which
 * the layer holds by pointer.
 */
#include "media_fakes.h"

#include "modules/shelf/presentation/widgets/media_area_view.h"
#include "modules/shelf/presentation/widgets/media_overlay_layer.h"
#include "modules/shelf/presentation/widgets/staggered_media_entrance.h"
#include "platform/async/fake_clock.h"

#include "tests/support/await.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace lumaret {
namespace {

using namespace std::chrono_literals;
using test::FakeBookFiles;
using test::section;

// Copies the section and moves it, since `section` always places areas at 0.1, 0.1.
MediaSection at(MediaSection s, double left, double top) {
    s.left = left;
    s.top = top;
    return s;
}

// A page of 500 × 700 with a sound area, a video area and a small video area.
class MediaOverlayLayerTest : public ::testing::Test {
protected:
    MediaOverlayLayerTest() {
        controller = std::make_unique<BookMediaController>(test::fakeDependencies(files, audio, videos));
        controller->onInit();
        // The media files are written after the controller is set up but before the layer asks for
        // anything.
        files.writeMedia("bird.wav", FakeBookFiles::sound());
        files.writeMedia("clip", FakeBookFiles::mp4());
        files.writeMedia("tiny", FakeBookFiles::mp4());
        layer = std::make_unique<MediaOverlayLayer>(controller.get(), 3, "EB1", false);
        layer->resize(500, 700);
        layer->setSections({at(section("bird.wav", "SOUND", 0.2, 0.2), 0.1, 0.1),
                            at(section("clip", "VIDEO", 0.6, 0.4), 0.2, 0.5),
                            at(section("tiny", "VIDEO", 0.08, 0.08), 0.8, 0.05)});
        layer->show();
    }
    ~MediaOverlayLayerTest() override {
        // The layer goes first because it uses the controller, then the event loop runs so
        // leftover work can finish.
        layer.reset();
        controller.reset();
        test::spinUntil([] { return false; }, 20);
    }
    MediaAreaView* area(const QString& key) const {
        // Null when the entrance holds a widget that is not a MediaAreaView.
        return qobject_cast<MediaAreaView*>(layer->entranceOf(key)->child());
    }
    void tap(const QString& key) {
        QWidget* target = area(key);
        // Clicks the centre of the area view itself, not its entrance.
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    }

    FakeClock clock;
    ScopedOverride<Clock> useClock{clock};
    FakeBookFiles files;
    test::FakeAudioPlayer* audio = nullptr;
    test::VideoLog videos;
    std::unique_ptr<BookMediaController> controller;
    std::unique_ptr<MediaOverlayLayer> layer;
};

TEST_F(MediaOverlayLayerTest, AreasArePlacedOnThePageAndMoveWhenTheRatioArrives) {
    ASSERT_EQ(layer->areaCount(), 3);
    EXPECT_EQ(layer->entranceOf("3_bird.wav")->geometry(), QRect(50, 50, 100, 100)) << "ratio unknown: V = W";
    layer->setAspectRatio(0.5); // V = 700 × 0.5 = 350
    EXPECT_EQ(layer->entranceOf("3_bird.wav")->geometry(), QRect(50, 35, 100, 70));
    // The clip lies at 0.2, 0.5 with size 0.6 × 0.4: left 0.2 × 500 = 100, top 0.5 × 350 = 175,
    // width 0.6 × 500 = 300, height 0.4 × 350 = 140.
    EXPECT_EQ(layer->entranceOf("3_clip")->geometry(), QRect(100, 175, 300, 140));
}

TEST_F(MediaOverlayLayerTest, TapsHandEachAreaToTheRightPlay) {
    // 300 ms is the delay of the third area, so after it all three areas are shown and can be
    // tapped.
    clock.advance(300ms);
    test::spinUntil([] { return false; }, 20);
    EXPECT_EQ(area("3_bird.wav")->look(), MediaOverlayGeometry::Look::speaker);
    // "tiny" is 0.08 × 500 = 40 pixels square, small enough to show a small speaker and to play as
    // sound.
    EXPECT_EQ(area("3_tiny")->look(), MediaOverlayGeometry::Look::smallSpeaker);
    EXPECT_EQ(area("3_clip")->look(), MediaOverlayGeometry::Look::video);

    tap("3_bird.wav");
    ASSERT_TRUE(test::spinUntil([&] { return audio->plays.size() == 1; }));
    EXPECT_TRUE(audio->plays.back().contains("bird.wav"));

    tap("3_tiny"); // a small video area plays as sound
    ASSERT_TRUE(test::spinUntil([&] { return audio->plays.size() == 2; }));
    EXPECT_TRUE(audio->plays.back().contains("tiny"));
    EXPECT_TRUE(videos.made.empty());

    tap("3_clip"); // prepares the video; the view appears with its player
    ASSERT_TRUE(test::spinUntil([&] { return area("3_clip")->videoView() != nullptr; }));
    EXPECT_EQ(videos.made.size(), 1u);
    EXPECT_TRUE(area("3_clip")->showsPlayPauseButton());
    EXPECT_TRUE(area("3_clip")->showsPlayIcon()) << "not playing yet";
    tap("3_clip"); // a later tap plays the existing player
    ASSERT_TRUE(test::spinUntil([&] { return videos.made.back()->value().isPlaying; }));
    EXPECT_FALSE(area("3_clip")->showsPlayIcon());
    EXPECT_EQ(videos.made.size(), 1u);
}

TEST_F(MediaOverlayLayerTest, AVideoThatFailsLosesItsSpinnerAndShowsItsIdleLookAgain) {
    const struct {
        const char* why;
        std::function<void()> arrange;
    } cases[] = {
        {"no download", [&] { QFile::remove(files.folder() + "/tcontents.clip.fdata"); }},
        {"cannot be decoded", [&] { videos.failInitialize = true; }},
        {"no duration", [&] { videos.duration = 0; }},
    };
    clock.advance(300ms);
    for (const auto& c : cases) {
        files.writeMedia("clip", FakeBookFiles::mp4());
        videos.failInitialize = false;
        videos.duration = 2000;
        c.arrange();
        tap("3_clip");
        // Waits until the controller clears the area's loading flag, then runs the loop once more
        // so the view catches up.
        ASSERT_TRUE(test::spinUntil([&] { return !controller->loadingMedia.value().value("3_clip", false); }))
            << c.why;
        test::spinUntil([] { return false; }, 20);
        EXPECT_FALSE(area("3_clip")->showsSpinner()) << c.why;
        EXPECT_EQ(area("3_clip")->look(), MediaOverlayGeometry::Look::video) << c.why;
        EXPECT_EQ(area("3_clip")->videoView(), nullptr) << c.why;
        EXPECT_TRUE(area("3_clip")->showsPlayIcon()) << c.why << ": the idle look";
        // Page 3 must have no active media left after the failure.
        EXPECT_FALSE(controller->activeMedia.value().contains(3)) << c.why;
    }
}

TEST_F(MediaOverlayLayerTest, AVideoThatOnlySoundsShowsNoSpinnerWhilePlaying) {
    clock.advance(300ms);
    videos.hasPicture = false;
    tap("3_clip");
    ASSERT_TRUE(test::spinUntil([&] { return area("3_clip")->videoView() != nullptr; }));
    tap("3_clip");
    ASSERT_TRUE(test::spinUntil([&] { return videos.made.back()->value().isPlaying; }));
    EXPECT_FALSE(area("3_clip")->showsSpinner());
    // A player without a picture must not wait behind a placeholder.
    EXPECT_FALSE(area("3_clip")->videoView()->showsPlaceholder()) << "no frame will ever come";

    // A video with a picture waits for its first frame behind the placeholder.
    controller->stopAll();
    videos.hasPicture = true;
    tap("3_clip");
    ASSERT_TRUE(test::spinUntil([&] { return area("3_clip")->videoView() != nullptr; }));
    EXPECT_TRUE(area("3_clip")->videoView()->showsPlaceholder());
}

TEST_F(MediaOverlayLayerTest, AreasFadeInOneAfterAnotherAndStayOnRebuild) {
    // Only the first area has no delay, so without advancing the clock just it is shown.
    test::spinUntil([] { return false; }, 20);
    EXPECT_TRUE(layer->entranceOf("3_bird.wav")->isShown());
    EXPECT_FALSE(layer->entranceOf("3_tiny")->isShown());
    clock.advance(300ms);
    test::spinUntil([] { return false; }, 20);
    EXPECT_TRUE(layer->entranceOf("3_tiny")->isShown());
    StaggeredMediaEntrance* kept = layer->entranceOf("3_clip");
    // Rebuilding with one section of the same key keeps its entrance object and drops the other
    // two areas.
    layer->setSections({at(section("clip", "VIDEO", 0.6, 0.4), 0.2, 0.5)});
    EXPECT_EQ(layer->areaCount(), 1);
    EXPECT_EQ(layer->entranceOf("3_clip"), kept);
    EXPECT_TRUE(kept->isShown());
}

} // namespace
} // namespace lumaret
