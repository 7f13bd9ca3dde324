/*
 * Drives BookMediaController end to end against fake players, fake downloads and a fake clock, so
 * each timing rule can be stepped one millisecond at a time. Each test writes media bytes into
 * FakeBookFiles, starts a play or an autoplay sequence, and then spins the event loop until the
 * fakes record the expected effect. A play is started through start(), which returns a result that
 * stays empty until the play ends. The result then holds a MediaPlayOutcome: finished, stopped,
 * failed or resumed. Timers run only when the test advances the clock, so the delays are checked
 * exactly. These are the 300 ms video start delay, the 500 ms release after a video ends, and
 * kInitializeLimit.
 */
#include "media_fakes.h"

#include "modules/shelf/presentation/controllers/book_media_controller.h"
#include "platform/async/fake_clock.h"

#include "tests/support/await.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

using namespace std::chrono_literals;
using test::FakeAudioPlayer;
using test::FakeBookFiles;
using test::FakeVideoPlayer;
using test::section;
using test::start;
using test::VideoLog;

// Every fixture test starts with a fresh controller that has autoplay on; the fakes record plays,
// stops, made and disposed players, and fetched names for the assertions.
class BookMediaControllerTest : public ::testing::Test {
protected:
    void SetUp() override { makeController(true); }
    // The controller is destroyed first, and the loop is then spun briefly, so the players it
    // released can finish going away before the fakes are torn down.
    void TearDown() override {
        controller.reset();
        test::spinUntil([] { return false; }, 20); // let released players go
    }

    // Rebuilds the controller as a new opening of the book; the old one is destroyed before the
    // new one is made, so at most one controller acts on the shared fakes.
    void makeController(bool autoplay) {
        controller.reset();
        controller =
            std::make_unique<BookMediaController>(test::fakeDependencies(files, audio, videos, autoplay));
        controller->onInit();
    }
    // Returns false if the condition did not become true within the wait, which the callers turn
    // into a failed ASSERT with their own message.
    bool spin(const std::function<bool()>& done) { return test::spinUntil(done, 3000); }
    // A play result is pending while its optional is empty; has_value means the play reported an
    // outcome.
    static bool ended(const test::PlayResult& r) { return r->has_value(); }
    // Returns null when no video player has been made yet, so callers that only spin on it must
    // check it first.
    FakeVideoPlayer* lastVideo() const { return videos.made.empty() ? nullptr : videos.made.back().data(); }

    // The controller reads time only through Clock, so with this override its timers fire only on
    // clock.advance.
    FakeClock clock;
    ScopedOverride<Clock> clockOverride{clock};
    FakeBookFiles files;
    // Starts null and is read through only after makeController has passed it to fakeDependencies,
    // so any reassignment there reaches the tests.
    FakeAudioPlayer* audio = nullptr;
    VideoLog videos;
    // Declared last, so it is destroyed before the fakes, the clock override and the clock it
    // still uses.
    std::unique_ptr<BookMediaController> controller;
};

// Traced from the cases: a .mp3 or .wav name is audio whatever its mode, matched
// case-insensitively (bird.MP3 under VIDEO). SOUND and VOICE are always audio. An AUTOPLAY area is
// audio only when both sides are below 0.15, so 0.1x0.2 and 0.15x0.1 are not. The mode match is
// case-sensitive, so lowercase autoplay and an empty mode are not audio.
TEST(BookMediaControllerRules, IsAudioMediaByNameModeAndSize) {
    const struct {
        const char* name;
        const char* mode;
        double w, h;
        bool audio;
    } cases[] = {
        {"bird.MP3", "VIDEO", 0.5, 0.5, true}, {"song.wav", "AUTOPLAY", 0.9, 0.9, true},
        {"clip", "SOUND", 0.9, 0.9, true},     {"voice", "VOICE", 0.9, 0.9, true},
        {"a1", "AUTOPLAY", 0.1, 0.1, true},    {"a1", "AUTOPLAY", 0.1, 0.2, false},
        {"a1", "AUTOPLAY", 0.15, 0.1, false},  {"clip1.mp4", "AUTOPLAY", 0.7, 0.65, false},
        {"clip", "autoplay", 0.1, 0.1, false}, {"clip", "", 0.1, 0.1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BookMediaController::isAudioMedia(section(c.name, c.mode, c.w, c.h)), c.audio)
            << c.name << " " << c.mode << " " << c.w << "x" << c.h;
}

// Only the last suffix of the file name is swapped, so a .fdata in a folder name or earlier in the
// name stays. For example, tcontents.a.fdata.fdata with .mp4 becomes tcontents.a.fdata.mp4.
TEST(BookMediaControllerRules, PlayableCopyReplacesOnlyTheFileNamesSuffix) {
    EXPECT_EQ(BookMediaController::playableCopyPath("/c/x.fdata/EB1/tcontents.a.fdata.fdata", ".mp4"),
              "/c/x.fdata/EB1/tcontents.a.fdata.mp4");
    EXPECT_EQ(BookMediaController::playableCopyPath("/cache/EB1/tcontents.clip1.mp4.fdata", ".mp4"),
              "/cache/EB1/tcontents.clip1.mp4.mp4");
    // soundExtension lowercases the name's extension, and falls back to .mp3 when the name has
    // none, as with bird.
    EXPECT_EQ(BookMediaController::soundExtension("Intro.WAV"), ".wav");
    EXPECT_EQ(BookMediaController::soundExtension("voice.Mp4"), ".mp4");
    EXPECT_EQ(BookMediaController::soundExtension("bird"), ".mp3");
    // mediaKey joins page and name with an underscore; loadingMedia, videoControllers and
    // controlsControllers are all looked up by this key.
    EXPECT_EQ(BookMediaController::mediaKey(12, "clip3"), "12_clip3");
}

// The copy handed to the player is the download with its suffix swapped for soundExtension, here
// .wav, giving tcontents.bell.wav.wav under the book's folder.
TEST_F(BookMediaControllerTest, SoundPlaysItsCopyAndEndsWithThePlayersEnd) {
    files.writeMedia("bell.wav", FakeBookFiles::sound());
    auto result = start(controller->playAudio(2, section("bell.wav", "SOUND"), "EB1"));
    ASSERT_TRUE(spin([&] { return audio->plays.size() == 1; }));
    EXPECT_TRUE(audio->plays.front().endsWith("/EB1/tcontents.bell.wav.wav"))
        << audio->plays.front().toStdString();
    // Once the player has the file, the loading flag for 2_bell.wav is off, and page 2 shows
    // bell.wav as active.
    EXPECT_FALSE(controller->loadingMedia.value().value("2_bell.wav"));
    EXPECT_EQ(controller->activeMedia.value().value(2), "bell.wav");
    EXPECT_FALSE(ended(result));
    // Only the player's end completes the play's wait, with finished.
    audio->finish();
    ASSERT_TRUE(spin([&] { return ended(result); }));
    EXPECT_EQ(**result, MediaPlayOutcome::finished);
}

// A second sound on the same page stops the first, whose wait ends as stopped. The later finish()
// must then complete only the second wait, not the stale first one.
TEST_F(BookMediaControllerTest, AStoppedSoundNeverCompletesALaterWait) {
    files.writeMedia("a.wav", FakeBookFiles::sound());
    files.writeMedia("b.wav", FakeBookFiles::sound());
    auto first = start(controller->playAudio(1, section("a.wav", "SOUND"), "EB1"));
    ASSERT_TRUE(spin([&] { return audio->plays.size() == 1; }));
    auto second = start(controller->playAudio(1, section("b.wav", "SOUND"), "EB1"));
    ASSERT_TRUE(spin([&] { return ended(first); }));
    EXPECT_EQ(**first, MediaPlayOutcome::stopped);
    ASSERT_TRUE(spin([&] { return audio->plays.size() == 2; }));
    EXPECT_FALSE(ended(second)) << "the second sound has not ended yet";
    audio->finish();
    ASSERT_TRUE(spin([&] { return ended(second); }));
    EXPECT_EQ(**second, MediaPlayOutcome::finished);
}

// Both files are rejected before the player. A 1023-byte file is too short, and its download is
// kept. An HTML page is rejected, and its download is deleted so that the next tap fetches it
// again.
TEST_F(BookMediaControllerTest, SoundFilesThatAreNoSoundNeverReachThePlayer) {
    const QByteArray html = "<!DOCTYPE html><html>" + QByteArray(2000, ' ') + "</html>";
    const struct {
        const char* name;
        QByteArray bytes;
        bool deleted;
    } cases[] = {
        {"short.wav", FakeBookFiles::sound().left(1023), false},
        {"page.wav", html, true},
    };
    for (const auto& c : cases) {
        const QString download = files.writeMedia(c.name, c.bytes);
        auto result = start(controller->playAudio(1, section(c.name, "SOUND"), "EB1"));
        ASSERT_TRUE(spin([&] { return ended(result); })) << c.name;
        EXPECT_EQ(**result, MediaPlayOutcome::failed) << c.name;
        EXPECT_EQ(QFile::exists(download), !c.deleted) << c.name;
        // Whatever the rejection, the loading spinner for the area is turned off.
        EXPECT_FALSE(controller->loadingMedia.value().value(BookMediaController::mediaKey(1, c.name)))
            << c.name;
    }
    EXPECT_TRUE(audio->plays.isEmpty());
}

// The controller does no format sniffing of its own for sounds. Ogg, WebM-signed and unrecognised
// bytes all reach the player, and the download stays for later taps.
TEST_F(BookMediaControllerTest, TheSoundPlayerDecidesWhatItCanPlay) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"song.ogg", "OggS" + QByteArray(4096, '\x02')},
        {"song.webm", QByteArray("\x1a\x45\xdf\xa3", 4) + QByteArray(4096, '\x03')},
        {"unknown", QByteArray(4096, 'x')},
    };
    for (const auto& c : cases) {
        const QString download = files.writeMedia(c.name, c.bytes);
        auto result = start(controller->playAudio(1, section(c.name, "SOUND"), "EB1"));
        ASSERT_TRUE(spin([&] { return audio->plays.size() == 1; })) << c.name;
        EXPECT_TRUE(QFile::exists(download)) << c.name << ": not fetched again at the next tap";
        // Clearing plays lets the next case wait for exactly one new play.
        audio->plays.clear();
        audio->finish();
        ASSERT_TRUE(spin([&] { return ended(result); })) << c.name;
    }
}

// The queue goes through two identical rounds on page 4. autoplayFinishedPage is published only
// after the third finish of a round. The count reaching 2 shows that a second publication of the
// same page still notifies subscribers.
TEST_F(BookMediaControllerTest, AutoplayQueuePlaysInOrderAndPublishesThePageAfterTheLast) {
    for (const char* name : {"a1.wav", "a2.wav", "a3.wav"})
        files.writeMedia(name, FakeBookFiles::sound());
    int finishedNotices = 0;
    QObject context;
    // context scopes the subscription to this test, so the callback cannot outlive the counter it
    // captures.
    controller->autoplayFinishedPage.subscribe(&context,
                                               [&](const std::optional<int>&) { ++finishedNotices; });
    for (int round = 1; round <= 2; ++round) {
        controller->startAutoplaySequence(
            4, {section("a1.wav", "AUTOPLAY"), section("a2.wav", "AUTOPLAY"), section("a3.wav", "AUTOPLAY")},
            "EB1");
        for (int i = 1; i <= 3; ++i) {
            // Plays accumulate across rounds, so the i-th play of a round is the 3*(round-1)+i-th
            // overall; for example, round 2, step 1 waits for the fourth play.
            ASSERT_TRUE(spin([&] { return audio->plays.size() == 3 * (round - 1) + i; }))
                << round << "/" << i;
            EXPECT_TRUE(audio->plays.back().contains(QStringLiteral("a%1.wav").arg(i)));
            EXPECT_EQ(finishedNotices, round - 1) << "published before the last area ended";
            audio->finish();
        }
        // The same page finishing again is told again.
        ASSERT_TRUE(spin([&] { return finishedNotices == round; }));
        EXPECT_EQ(controller->autoplayFinishedPage.value(), 4);
    }
}

// Starting page 2's sequence while a from page 1 plays replaces the queue. The end of c must then
// advance only the new queue, so b never plays and only three plays occur.
TEST_F(BookMediaControllerTest, ANewSequenceDuringASoundNeverRunsTwoQueueSteps) {
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"})
        files.writeMedia(name, FakeBookFiles::sound());
    controller->startAutoplaySequence(1, {section("a.wav", "AUTOPLAY"), section("b.wav", "AUTOPLAY")}, "EB1");
    ASSERT_TRUE(spin([&] { return audio->plays.size() == 1; }));
    controller->startAutoplaySequence(2, {section("c.wav", "AUTOPLAY"), section("d.wav", "AUTOPLAY")}, "EB1");
    ASSERT_TRUE(spin([&] { return audio->plays.size() == 2; }));
    EXPECT_TRUE(audio->plays[1].contains("c.wav"));
    audio->finish(); // c ends: only d follows, b never plays
    ASSERT_TRUE(spin([&] { return audio->plays.size() == 3; }));
    // A short idle spin gives any stray extra queue step a chance to show up before the count is
    // checked.
    test::spinUntil([] { return false; }, 50);
    ASSERT_EQ(audio->plays.size(), 3);
    EXPECT_TRUE(audio->plays[2].contains("d.wav"));
    audio->finish();
    ASSERT_TRUE(spin([&] { return controller->autoplayFinishedPage.value() == 2; }));
}

// stopAll empties the queue at once. The stopped sound's late end must neither start b nor publish
// a finished page.
TEST_F(BookMediaControllerTest, StoppingMidSoundEndsTheSequence) {
    files.writeMedia("a.wav", FakeBookFiles::sound());
    files.writeMedia("b.wav", FakeBookFiles::sound());
    controller->startAutoplaySequence(1, {section("a.wav", "AUTOPLAY"), section("b.wav", "AUTOPLAY")}, "EB1");
    ASSERT_TRUE(spin([&] { return audio->plays.size() == 1; }));
    controller->stopAll();
    EXPECT_TRUE(controller->autoplayQueue().isEmpty());
    audio->finish(); // a late end of the stopped sound
    test::spinUntil([] { return false; }, 50);
    EXPECT_EQ(audio->plays.size(), 1);
    EXPECT_FALSE(controller->autoplayFinishedPage.value().has_value());
}

// An error while the video plays ends its wait, so the autoplay queue moves on to the next area
// instead of stalling.
TEST_F(BookMediaControllerTest, AnErrorMidVideoCompletesTheWaitAndTheQueueGoesOn) {
    files.writeMedia("clip", FakeBookFiles::mp4());
    files.writeMedia("after.wav", FakeBookFiles::sound());
    controller->startAutoplaySequence(3, {section("clip", "AUTOPLAY"), section("after.wav", "AUTOPLAY")},
                                      "EB1");
    ASSERT_TRUE(spin([&] { return controller->videoControllers.value().contains("3_clip"); }));
    lastVideo()->breakOff();
    ASSERT_TRUE(spin([&] { return audio->plays.size() == 1; }));
    EXPECT_TRUE(audio->plays.front().contains("after.wav"));
}

// The player is registered under 5_clip with both a video and a controls controller, and its
// spinner is off, before playback starts. Playback starts exactly at 300 ms: 299 ms is not enough,
// and one more millisecond is. After the end, the player stays for 499 ms. At 500 ms it leaves
// videoControllers and activeMedia and is disposed once.
TEST_F(BookMediaControllerTest, AutoplayedVideoStartsAfter300msAndIsReleased500msAfterItsEnd) {
    files.writeMedia("clip", FakeBookFiles::mp4());
    auto result = start(controller->playVideo(5, section("clip", "AUTOPLAY"), "EB1", true));
    ASSERT_TRUE(spin([&] { return controller->videoControllers.value().contains("5_clip"); }));
    FakeVideoPlayer* player = lastVideo();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(controller->controlsControllers.value().contains("5_clip"));
    EXPECT_FALSE(controller->loadingMedia.value().value("5_clip"));
    clock.advance(299ms);
    test::spinUntil([] { return false; }, 20);
    EXPECT_FALSE(player->value().isPlaying);
    clock.advance(1ms);
    ASSERT_TRUE(spin([&] { return player->value().isPlaying; }));

    player->reachEnd();
    ASSERT_TRUE(spin([&] { return ended(result); }));
    EXPECT_EQ(**result, MediaPlayOutcome::finished);
    clock.advance(499ms);
    test::spinUntil([] { return false; }, 20);
    EXPECT_TRUE(controller->videoControllers.value().contains("5_clip"));
    clock.advance(1ms);
    ASSERT_TRUE(spin([&] { return !controller->videoControllers.value().contains("5_clip"); }));
    EXPECT_FALSE(controller->activeMedia.value().contains(5));
    ASSERT_TRUE(spin([&] { return videos.disposed == 1; }));
}

// Playing the ended video again before the 500 ms release cancels that release, so the player is
// still registered afterwards.
TEST_F(BookMediaControllerTest, ReplayedBeforeTheReleaseKeepsThePlayer) {
    files.writeMedia("clip", FakeBookFiles::mp4());
    auto result = start(controller->playVideo(5, section("clip", "AUTOPLAY"), "EB1"));
    ASSERT_TRUE(spin([&] { return lastVideo() && lastVideo()->value().isInitialized; }));
    FakeVideoPlayer* player = lastVideo();
    player->reachEnd();
    ASSERT_TRUE(spin([&] { return ended(result); }));
    test::await(player->play());
    clock.advance(500ms);
    test::spinUntil([] { return false; }, 20);
    EXPECT_TRUE(controller->videoControllers.value().contains("5_clip"));
}

// A video download is checked before any player exists. It must be at least 1024 bytes and not
// HTML, whether the doctype is in lower or upper case. A rejected file loses both its copy and its
// download, and no player is made. An accepted file, whatever its format, reaches a new player as
// the .mp4 copy.
TEST_F(BookMediaControllerTest, VideoCopiesAreCheckedBeforeAPlayerIsMade) {
    const QByteArray html = "<!DOCTYPE HTML PUBLIC><html><body>Not found" + QByteArray(2000, ' ');
    const struct {
        const char* name;
        QByteArray bytes;
        bool reachesPlayer;
    } cases[] = {
        {"c1023", FakeBookFiles::mp4(1023), false},
        {"c1024", FakeBookFiles::mp4(1024), true},
        {"cHtml", html, false},
        // What the file holds is the player's to judge: an Ogg, WebM or MPEG-TS file is handed on.
        {"cOgg", "OggS" + QByteArray(4096, '\x02'), true},
        {"cJunk", QByteArray(4096, 'z'), true},
    };
    for (const auto& c : cases) {
        // Players accumulate across cases, so each case compares against the count it started
        // with.
        const size_t before = videos.made.size();
        const QString download = files.writeMedia(c.name, c.bytes);
        const QString copy = BookMediaController::playableCopyPath(download, ".mp4");
        auto result = start(controller->playVideo(1, section(c.name, "VIDEO"), "EB1"));
        if (c.reachesPlayer) {
            ASSERT_TRUE(spin([&] { return videos.made.size() == before + 1; })) << c.name;
            EXPECT_EQ(videos.paths.back(), copy);
        } else {
            ASSERT_TRUE(spin([&] { return ended(result); })) << c.name;
            EXPECT_EQ(**result, MediaPlayOutcome::failed);
            EXPECT_EQ(videos.made.size(), before) << c.name;
            EXPECT_FALSE(QFile::exists(copy)) << c.name;
            EXPECT_FALSE(QFile::exists(download)) << c.name << ": the next tap must download again";
            EXPECT_FALSE(controller->loadingMedia.value().value(BookMediaController::mediaKey(1, c.name)));
        }
    }
}

// The stale copy is 1500 bytes and the download is 2048. The differing length makes the controller
// rewrite the copy from the download before the player opens it.
TEST_F(BookMediaControllerTest, AVideoCopyIsRenewedWhenItsDownloadChangedLength) {
    const QString download = files.writeMedia("clip", FakeBookFiles::mp4(2048));
    const QString copy = BookMediaController::playableCopyPath(download, ".mp4");
    files.write(QFileInfo(copy).fileName(), FakeBookFiles::mp4(1500)); // a stale copy
    auto result = start(controller->playVideo(1, section("clip", "VIDEO"), "EB1"));
    ASSERT_TRUE(spin([&] { return videos.made.size() == 1; }));
    EXPECT_EQ(QFileInfo(copy).size(), 2048);
}

// When the player cannot initialise, the play fails, the .mp4 copy is removed, the spinner goes,
// the area loses its active entry and no video controller is left registered.
TEST_F(BookMediaControllerTest, AVideoThatCannotBeDecodedLosesItsCopyAndShowsIdle) {
    files.writeMedia("clip", FakeBookFiles::mp4());
    videos.failInitialize = true;
    auto result = start(controller->playVideo(1, section("clip", "VIDEO"), "EB1"));
    ASSERT_TRUE(spin([&] { return ended(result); }));
    EXPECT_EQ(**result, MediaPlayOutcome::failed);
    EXPECT_FALSE(QFile::exists(files.folder() + "/tcontents.clip.mp4"));
    EXPECT_FALSE(controller->loadingMedia.value().value("1_clip"));
    EXPECT_FALSE(controller->activeMedia.value().contains(1)) << "the area shows its idle look again";
    EXPECT_TRUE(controller->videoControllers.value().isEmpty());
}

// A video the decoder never answers: after the limit the area shows its idle look again, the
// player is released and the autoplay queue goes on with the next area.
TEST_F(BookMediaControllerTest, AVideoTheDecoderNeverAnswersGivesUpAfterTheLimitAndTheQueueGoesOn) {
    // hangInitialize makes the player never answer, so only the limit timer can end this area.
    files.writeMedia("clip", FakeBookFiles::mp4());
    files.writeMedia("after.wav", FakeBookFiles::sound());
    videos.hangInitialize = true;
    controller->startAutoplaySequence(3, {section("clip", "AUTOPLAY"), section("after.wav", "AUTOPLAY")},
                                      "EB1");
    ASSERT_TRUE(spin([&] { return videos.made.size() == 1; }));
    // One millisecond short of the limit, the area is still loading and the queue has not moved.
    clock.advance(BookMediaController::kInitializeLimit - 1ms);
    test::spinUntil([] { return false; }, 20);
    EXPECT_TRUE(controller->loadingMedia.value().value("3_clip")) << "still waiting for the decoder";
    EXPECT_TRUE(audio->plays.isEmpty());

    clock.advance(1ms);
    ASSERT_TRUE(spin([&] { return audio->plays.size() == 1; })) << "the queue goes on";
    EXPECT_TRUE(audio->plays.front().contains("after.wav"));
    EXPECT_FALSE(controller->loadingMedia.value().value("3_clip")) << "the spinner goes";
    EXPECT_TRUE(controller->videoControllers.value().isEmpty());
    ASSERT_TRUE(spin([&] { return videos.disposed == 1; }));
    EXPECT_FALSE(QFile::exists(files.folder() + "/tcontents.clip.mp4"));
}

// The same for a tapped video: the play ends as failed and the area is idle again.
TEST_F(BookMediaControllerTest, ATappedVideoWithoutAnAnswerEndsAsFailed) {
    files.writeMedia("clip", FakeBookFiles::mp4());
    videos.hangInitialize = true;
    auto result = start(controller->playVideo(1, section("clip", "VIDEO"), "EB1"));
    ASSERT_TRUE(spin([&] { return videos.made.size() == 1; }));
    clock.advance(BookMediaController::kInitializeLimit);
    ASSERT_TRUE(spin([&] { return ended(result); }));
    EXPECT_EQ(**result, MediaPlayOutcome::failed);
    EXPECT_FALSE(controller->activeMedia.value().contains(1)) << "the area shows its idle look again";
    EXPECT_FALSE(controller->loadingMedia.value().value("1_clip"));
}

// A sound the player never says a word about (no length, no end, no error), or whose play call
// is never answered, gives up after the video's limit the way a refused sound does: the play ends
// as failed, the area shows its idle look, the player is stopped, and the copy goes with its
// download. A player that told the sound's length is never cut short, however long it plays.
TEST_F(BookMediaControllerTest, ATappedSoundThePlayerNeverAnswersGivesUpAfterTheVideosLimit) {
    const struct {
        const char* why;
        bool silent;
        bool hangPlay;
        bool givesUp;
    } cases[] = {
        {"a player that never answers", true, false, true},
        {"a play call never answered", false, true, true},
        {"a player that told the length", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        makeController(true);
        audio->silent = c.silent;
        audio->hangPlay = c.hangPlay;
        const QString download = files.writeMedia("bell.wav", FakeBookFiles::sound());
        const QString copy = BookMediaController::playableCopyPath(download, ".wav");
        auto result = start(controller->playAudio(2, section("bell.wav", "SOUND"), "EB1"));
        ASSERT_TRUE(spin([&] { return audio->plays.size() == 1; }));
        // stops is snapshotted here so that the later check can see a stop caused by giving up,
        // not an earlier one.
        const int stopsBefore = audio->stops;
        clock.advance(BookMediaController::kInitializeLimit - 1ms);
        test::spinUntil([] { return false; }, 20);
        EXPECT_FALSE(ended(result)) << "within the limit";

        clock.advance(1ms);
        if (!c.givesUp) {
            // A full extra minute past the limit shows that a sound that reported its length is
            // never cut off by the timer.
            clock.advance(std::chrono::minutes(1));
            test::spinUntil([] { return false; }, 20);
            EXPECT_FALSE(ended(result)) << "a sound that answered plays on";
            EXPECT_EQ(controller->activeMedia.value().value(2), "bell.wav");
            audio->finish();
            ASSERT_TRUE(spin([&] { return ended(result); }));
            EXPECT_EQ(**result, MediaPlayOutcome::finished);
            EXPECT_TRUE(QFile::exists(download));
            continue;
        }
        ASSERT_TRUE(spin([&] { return ended(result); }));
        EXPECT_EQ(**result, MediaPlayOutcome::failed);
        EXPECT_FALSE(controller->loadingMedia.value().value("2_bell.wav")) << "the spinner goes";
        EXPECT_FALSE(controller->activeMedia.value().contains(2)) << "the area shows its idle look again";
        EXPECT_TRUE(spin([&] { return audio->stops > stopsBefore; })) << "the player is told to stop";
        EXPECT_FALSE(QFile::exists(copy));
        EXPECT_FALSE(QFile::exists(download)) << "the next tap downloads it again";
        // A later answer of the abandoned play changes nothing.
        audio->finish();
        test::spinUntil([] { return false; }, 20);
        EXPECT_EQ(**result, MediaPlayOutcome::failed);
    }
}

// In an autoplay queue the silent sound holds the next area back only until the limit.
TEST_F(BookMediaControllerTest, AnAutoplayedSoundThePlayerNeverAnswersLetsTheQueueGoOnAfterTheLimit) {
    // The areas are given as 0.1x0.1, so both AUTOPLAY areas count as sound under the size rule.
    files.writeMedia("silent.wav", FakeBookFiles::sound());
    files.writeMedia("after.wav", FakeBookFiles::sound());
    audio->silent = true;
    controller->startAutoplaySequence(
        3, {section("silent.wav", "AUTOPLAY", 0.1, 0.1), section("after.wav", "AUTOPLAY", 0.1, 0.1)}, "EB1");
    ASSERT_TRUE(spin([&] { return audio->plays.size() == 1; }));
    clock.advance(BookMediaController::kInitializeLimit - 1ms);
    test::spinUntil([] { return false; }, 20);
    EXPECT_EQ(audio->plays.size(), 1) << "the queue waits within the limit";

    // The fake speaks again before the limit passes, so after.wav is played and answered normally,
    // and the page can finish.
    audio->silent = false;
    clock.advance(1ms);
    ASSERT_TRUE(spin([&] { return audio->plays.size() == 2; })) << "the queue goes on";
    EXPECT_TRUE(audio->plays.back().contains("after.wav"));
    // The page is not published as finished while after.wav is still playing.
    EXPECT_FALSE(controller->autoplayFinishedPage.value().has_value());
    audio->finish();
    ASSERT_TRUE(spin([&] { return controller->autoplayFinishedPage.value() == 3; }));
}

// A copy of 1 KB or more that is neither HTML nor media (an error text the server sent) passes
// the checks; once the player refuses it, it goes with its download, so the next tap downloads
// it again. Only once an opening: a file that truly cannot play is not fetched on every tap.
TEST_F(BookMediaControllerTest, ARefusedCopyGoesWithItsDownloadOnceAnOpening) {
    // The text is padded past 1024 bytes and is not HTML, so it passes the pre-player checks and
    // only the player's refusal rejects it.
    const QByteArray errorText = "{\"error\": \"file not available\"}" + QByteArray(2000, ' ');
    const struct {
        const char* name;
        const char* mode;
    } cases[] = {{"clip", "VIDEO"}, {"bell", "SOUND"}};
    videos.failInitialize = true;
    audio->failPlay = true;
    // value_or(resumed) turns a still-pending result into a mismatch instead of dereferencing an
    // empty optional.
    const auto play = [&](const auto& c) {
        auto result = BookMediaController::isAudioMedia(section(c.name, c.mode))
                          ? start(controller->playAudio(1, section(c.name, c.mode), "EB1"))
                          : start(controller->playVideo(1, section(c.name, c.mode), "EB1"));
        EXPECT_TRUE(spin([&] { return ended(result); })) << c.name;
        EXPECT_EQ(result->value_or(MediaPlayOutcome::resumed), MediaPlayOutcome::failed) << c.name;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString download = files.writeMedia(c.name, errorText);
        // A sound named bell has no extension, so its copy takes the .mp3 fallback; the video copy
        // takes .mp4.
        const QString copy = BookMediaController::playableCopyPath(
            download, BookMediaController::isAudioMedia(section(c.name, c.mode)) ? ".mp3" : ".mp4");
        play(c);
        EXPECT_FALSE(QFile::exists(copy));
        EXPECT_FALSE(QFile::exists(download)) << "the next tap downloads it again";

        // The new download is the same text: refused again, it stays for this opening.
        files.writeMedia(c.name, errorText);
        play(c);
        EXPECT_FALSE(QFile::exists(copy));
        EXPECT_TRUE(QFile::exists(download));

        // The next opening of the book tries a fresh download once more.
        makeController(true);
        videos.failInitialize = true;
        audio->failPlay = true;
        play(c);
        EXPECT_FALSE(QFile::exists(download));
    }
}

// A second tap on an area whose player exists ends at once as resumed. It makes no new player and
// sets the existing one playing. The first tap's wait stays pending until that player ends.
TEST_F(BookMediaControllerTest, ASecondTapResumesTheExistingPlayer) {
    files.writeMedia("clip", FakeBookFiles::mp4());
    auto first = start(controller->playVideo(1, section("clip", "VIDEO"), "EB1"));
    ASSERT_TRUE(spin([&] { return controller->videoControllers.value().contains("1_clip"); }));
    auto second = start(controller->playVideo(1, section("clip", "VIDEO"), "EB1"));
    ASSERT_TRUE(spin([&] { return ended(second); }));
    EXPECT_EQ(**second, MediaPlayOutcome::resumed);
    EXPECT_EQ(videos.made.size(), 1u);
    EXPECT_TRUE(lastVideo()->value().isPlaying);
    EXPECT_FALSE(ended(first));
}

// Starting a video on another page stops the earlier one, whose wait ends as stopped. That player
// is unregistered and disposed, and only 4_v4 stays.
TEST_F(BookMediaControllerTest, StartingAVideoOnPage4ReleasesTheOneOfPage3) {
    files.writeMedia("v3", FakeBookFiles::mp4());
    files.writeMedia("v4", FakeBookFiles::mp4());
    auto third = start(controller->playVideo(3, section("v3", "VIDEO"), "EB1"));
    ASSERT_TRUE(spin([&] { return controller->videoControllers.value().contains("3_v3"); }));
    QPointer<FakeVideoPlayer> old = lastVideo();
    auto fourth = start(controller->playVideo(4, section("v4", "VIDEO"), "EB1"));
    ASSERT_TRUE(spin([&] { return ended(third); }));
    EXPECT_EQ(**third, MediaPlayOutcome::stopped);
    ASSERT_TRUE(spin([&] { return controller->videoControllers.value().contains("4_v4"); }));
    EXPECT_FALSE(controller->videoControllers.value().contains("3_v3"));
    ASSERT_TRUE(spin([&] { return videos.disposed == 1; }));
}

// With autoplay switched off, both entry points do nothing: the sequence queues nothing, and the
// current page's videos are neither fetched into players nor marked as loading.
TEST_F(BookMediaControllerTest, WithTheSwitchOffNothingAutoplays) {
    makeController(false);
    files.writeMedia("a.wav", FakeBookFiles::sound());
    files.writeMedia("v", FakeBookFiles::mp4());
    controller->startAutoplaySequence(1, {section("a.wav", "AUTOPLAY")}, "EB1");
    EXPECT_TRUE(controller->autoplayQueue().isEmpty());
    // The reader source gives the controller three callbacks: the current page, the sections of a
    // page, and the book id.
    controller->setReaderSource({[] { return 1; },
                                 [](int) { return QList<MediaSection>{section("v", "VIDEO")}; },
                                 [] { return QStringLiteral("EB1"); }});
    controller->playCurrentPageVideos();
    test::spinUntil([] { return false; }, 50);
    EXPECT_TRUE(audio->plays.isEmpty());
    EXPECT_TRUE(videos.made.empty());
    EXPECT_TRUE(controller->loadingMedia.value().isEmpty());
}

// Two video areas on one page both get fetched, but only the second ends up with a player. The key
// list holding only 6_v2 and a single made player show that the first never coexists with it.
TEST_F(BookMediaControllerTest, TwoVideoAreasOnAPageEndWithOnlyTheSecondPlaying) {
    files.writeMedia("v1", FakeBookFiles::mp4());
    files.writeMedia("v2", FakeBookFiles::mp4());
    controller->setReaderSource(
        {[] { return 6; },
         [](int) {
             return QList<MediaSection>{section("v1", "VIDEO"), section("v2", "VIDEO", 0.5, 0.5, 2)};
         },
         [] { return QString(); }});
    controller->playCurrentPageVideos();
    ASSERT_TRUE(spin([&] { return controller->videoControllers.value().contains("6_v2"); }));
    // The 300 ms start delay has to pass before the remaining player is playing.
    clock.advance(300ms);
    ASSERT_TRUE(spin([&] { return lastVideo()->value().isPlaying; }));
    test::spinUntil([] { return false; }, 50);
    EXPECT_EQ(controller->videoControllers.value().keys(), QStringList{"6_v2"});
    EXPECT_EQ(videos.made.size(), 1u);
    EXPECT_TRUE(files.fetched.contains("tcontents.v1.fdata"));
}

// pauseAllMedia and resumeAllMedia restore only what was playing at the pause. A player the user
// had already paused stays paused, and no sound is resumed when none played.
TEST_F(BookMediaControllerTest, ResumingAfterTheWindowWasInactivePlaysOnlyWhatWasPlaying) {
    files.writeMedia("clip", FakeBookFiles::mp4());
    auto result = start(controller->playVideo(1, section("clip", "VIDEO"), "EB1"));
    ASSERT_TRUE(spin([&] { return controller->videoControllers.value().contains("1_clip"); }));
    FakeVideoPlayer* player = lastVideo();

    // Paused by the user: stays paused through the window's pause and resume.
    controller->pauseAllMedia();
    controller->resumeAllMedia();
    test::spinUntil([] { return false; }, 20);
    EXPECT_FALSE(player->value().isPlaying);
    EXPECT_EQ(audio->resumes, 0) << "no sound was playing";

    test::await(player->play());
    controller->pauseAllMedia();
    ASSERT_TRUE(spin([&] { return !player->value().isPlaying; }));
    controller->resumeAllMedia();
    ASSERT_TRUE(spin([&] { return player->value().isPlaying; }));
}

// Names with .. or a forward or back slash, and a book id of .., are refused before any download
// or play is asked for, so they cannot form a path outside one folder segment.
TEST_F(BookMediaControllerTest, MediaNamesBecomePathsOnlyAsOneSafeSegment) {
    for (const char* name : {"../../escape.wav", "a/b.wav", "a\\b"}) {
        auto sound = start(controller->playAudio(1, section(name, "SOUND"), "EB1"));
        auto video = start(controller->playVideo(2, section(name, "VIDEO"), "EB1"));
        ASSERT_TRUE(spin([&] { return ended(sound) && ended(video); })) << name;
        EXPECT_EQ(**sound, MediaPlayOutcome::failed) << name;
        EXPECT_EQ(**video, MediaPlayOutcome::failed) << name;
    }
    auto badBook = start(controller->playAudio(1, section("bell.wav", "SOUND"), ".."));
    ASSERT_TRUE(spin([&] { return ended(badBook); }));
    EXPECT_EQ(**badBook, MediaPlayOutcome::failed);
    EXPECT_TRUE(files.fetched.isEmpty()) << "nothing was asked of the download queue";
    EXPECT_TRUE(audio->plays.isEmpty());
}

// With lowEndMode set, the autoplay video area is skipped without making a player. The sound still
// plays, and the page is still published as finished.
TEST_F(BookMediaControllerTest, LowEndModeSkipsAutoplayVideosButPlaysSounds) {
    controller->lowEndMode = true;
    files.writeMedia("clip", FakeBookFiles::mp4());
    files.writeMedia("s.wav", FakeBookFiles::sound());
    controller->startAutoplaySequence(2, {section("clip", "AUTOPLAY"), section("s.wav", "AUTOPLAY")}, "EB1");
    ASSERT_TRUE(spin([&] { return audio->plays.size() == 1; }));
    EXPECT_TRUE(videos.made.empty());
    audio->finish();
    ASSERT_TRUE(spin([&] { return controller->autoplayFinishedPage.value() == 2; }));
}

// onClose ends a pending sound wait as stopped and clears every active area.
TEST_F(BookMediaControllerTest, ClosingStopsEverythingAndEndsPendingWaits) {
    files.writeMedia("a.wav", FakeBookFiles::sound());
    auto sound = start(controller->playAudio(1, section("a.wav", "SOUND"), "EB1"));
    ASSERT_TRUE(spin([&] { return audio->plays.size() == 1; }));
    controller->onClose();
    ASSERT_TRUE(spin([&] { return ended(sound); }));
    EXPECT_EQ(**sound, MediaPlayOutcome::stopped);
    EXPECT_TRUE(controller->activeMedia.value().isEmpty());
}

} // namespace
} // namespace lumaret
