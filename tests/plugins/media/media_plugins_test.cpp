/*
 * Tests for the audio and video player plug-ins, driven through PluginAudioPlayer,
 * PluginVideoPlayer and raw MethodChannel calls. One engine, messenger, texture registrar and
 * folder of media files are built once in SetUpTestSuite and torn down in TearDownTestSuite. Each
 * test holds ScopedOverride objects over the shared messenger and textures from SetUp to TearDown.
 * The media come from MediaFactory and from gst-launch-1.0 pipelines, with has flags recording
 * what could be made, so video tests skip or fail instead of crashing. test::await and
 * test::spinUntil turn the asynchronous calls into waits.
 */
#include "audio_player_plugin.h"
#include "video_player_plugin.h"

#include "lumaret/plugins/audio_player_channel.h"
#include "lumaret/plugins/video_player_channel.h"
#include "media_factory.h"
#include "platform/channels/app_messenger.h"
#include "platform/channels/method_channel.h"
#include "platform/channels/missing_plugin_exception.h"
#include "platform/channels/platform_exception.h"
#include "platform/media/app_textures.h"
#include "platform/media/plugin_audio_player.h"
#include "platform/media/plugin_video_player.h"

#include "tests/engine/engine_project.h"
#include "tests/support/await.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <optional>

namespace lumaret {
namespace {

// Encodes a short clip with gst-launch-1.0 (`pipeline` ends in a muxer); false when it cannot.
bool encode(const QStringList& pipeline, const QString& path) {
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    // Without gst-launch-1.0 on PATH, encode reports false and starts nothing.
    if (launcher.isEmpty())
        return false;
    QProcess process;
    // The caller's pipeline ends in a muxer, and filesink is appended to write its output to path.
    process.start(launcher, QStringList{"-q"} + pipeline +
                                QStringList{"!", "filesink", QStringLiteral("location=") + path});
    // A run that takes over 30 s, exits non-zero or leaves 1024 bytes or fewer counts as a
    // failure.
    return process.waitForFinished(30000) && process.exitCode() == 0 && QFile(path).size() > 1024;
}

// An engine with the two media plug-ins registered as the host registers them, and the
// application side pointed at it. No sound card is needed: Qt Multimedia plays to its null
// output when the system has none.
class MediaPluginsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LumaretEngineProjectRef project = test::makeProject(LUMARET_TEST_MODULE, "lumaret_test_quiet_entry");
        controller = LumaretViewControllerCreate(320, 200, project);
        // The project is destroyed as soon as the controller has been created from it.
        LumaretEngineProjectDestroy(project);
        // An ASSERT here returns from SetUpTestSuite early, leaving the later members at their
        // defaults.
        ASSERT_NE(controller, nullptr) << LumaretEngineLastError();
        LumaretEngineRef engine = LumaretViewControllerGetEngine(controller);
        LumaretAudioPlayerPluginRegister(LumaretEngineGetPluginRegistrar(engine, "audio_player"));
        LumaretVideoPlayerPluginRegister(LumaretEngineGetPluginRegistrar(engine, "video_player"));
        // The suite owns these raw pointers and deletes them in TearDownTestSuite.
        messenger = new AppMessenger(LumaretEngineGetAppMessenger(engine));
        textures = new AppTextures(LumaretEngineGetTextureRegistrar(engine));
        folder = new QTemporaryDir();
        QFile wav(folder->filePath("tone.wav"));
        ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
        wav.write(sample::MediaFactory::toneWav(660, 300));
        wav.close();
        QFile longWav(folder->filePath("long.wav"));
        ASSERT_TRUE(longWav.open(QIODevice::WriteOnly));
        // long.wav is the longer tone, long enough to be stopped while it still plays.
        longWav.write(sample::MediaFactory::toneWav(440, 4000));
        longWav.close();
        QString error;
        hasVideo = sample::MediaFactory::writeVideo(folder->filePath("clip.mp4"), &error);
        // The error is kept so the video tests can show it when they skip.
        videoError = error;
        // Ten frames of a test picture at 160x120, ending in "!" so an encoder can follow.
        const QStringList picture{"videotestsrc",
                                  "num-buffers=10",
                                  "!",
                                  "video/x-raw,width=160,height=120,framerate=10/1",
                                  "!",
                                  "videoconvert",
                                  "!"};
        // Other containers under the playable copy's name: the decoder goes by the content.
        hasOgg = encode(picture + QStringList{"theoraenc", "!", "oggmux"}, path("theora.mp4"));
        hasWebm = encode(picture + QStringList{"vp8enc", "deadline=1", "!", "webmmux"}, path("vp8.mp4"));
        // A test sound encoded to Vorbis in Ogg, with no picture track.
        hasSoundOnly = encode({"audiotestsrc", "num-buffers=20", "!", "vorbisenc", "!", "oggmux"},
                              path("sound-only.mp4"));
    }
    static void TearDownTestSuite() {
        LumaretViewControllerDestroy(controller);
        delete messenger;
        delete textures;
        delete folder;
    }
    void SetUp() override {
        _messengerOverride.emplace(*messenger);
        _texturesOverride.emplace(*textures);
    }
    void TearDown() override {
        // The predicate never holds, so this always waits the full 50 ms before the overrides are
        // reset.
        test::spinUntil([] { return false; }, 50);
        _texturesOverride.reset();
        _messengerOverride.reset();
    }
    static QString path(const char* name) { return folder->filePath(QString::fromLatin1(name)); }
    // Makes a MethodChannel for each call and waits for its answer. The plug-in's errors reach the
    // caller as exceptions, which the tests catch as PlatformException and MissingPluginException.
    QVariant invoke(const char* channel, const char* method, QVariantMap arguments = {}) {
        MethodChannel c(QString::fromLatin1(channel));
        return test::await(c.invokeMethod(QString::fromLatin1(method), arguments));
    }

    static inline LumaretViewControllerRef controller = nullptr;
    static inline AppMessenger* messenger = nullptr;
    static inline AppTextures* textures = nullptr;
    static inline QTemporaryDir* folder = nullptr;
    static inline bool hasVideo = false;
    static inline QString videoError;
    static inline bool hasOgg = false;
    static inline bool hasWebm = false;
    static inline bool hasSoundOnly = false;
    // optional, so SetUp and TearDown decide exactly when each override begins and ends.
    std::optional<ScopedOverride<AppMessenger>> _messengerOverride;
    std::optional<ScopedOverride<AppTextures>> _texturesOverride;
};

// The player tells the sound's length once it has loaded it (the reader's sign that the player
// answered), then its end.
TEST_F(MediaPluginsTest, ASoundPlaysToItsEnd) {
    PluginAudioPlayer player;
    QSignalSpy completed(&player, &AudioPlayer::completed);
    QSignalSpy length(&player, &AudioPlayer::durationKnown);
    // The audio context is set before the first play.
    test::await(player.setAudioContext());
    test::await(player.play(path("tone.wav")));
    ASSERT_TRUE(test::spinUntil([&] { return completed.count() == 1; }, 15000));
    EXPECT_EQ(player.state(), AudioPlayer::State::completed);
    ASSERT_GE(length.count(), 1);
    // The first durationKnown signal carries the length in its first argument, and it must be
    // positive.
    EXPECT_GT(length.first().first().toLongLong(), 0);
    test::await(player.dispose());
}

TEST_F(MediaPluginsTest, AStoppedSoundsEndIsNeverTakenForTheNextOnes) {
    PluginAudioPlayer player;
    QSignalSpy completed(&player, &AudioPlayer::completed);
    test::await(player.play(path("long.wav")));
    // Waiting for playing makes the stop below interrupt a sound that has really started.
    ASSERT_TRUE(test::spinUntil([&] { return player.state() == AudioPlayer::State::playing; }, 5000));
    test::await(player.stop());
    test::await(player.play(path("tone.wav")));
    ASSERT_TRUE(test::spinUntil([&] { return completed.count() >= 1; }, 15000));
    // The predicate never holds, so this waits 300 ms more for any late completion of the stopped
    // sound before counting.
    test::spinUntil([] { return false; }, 300);
    EXPECT_EQ(completed.count(), 1);
    test::await(player.dispose());
}

TEST_F(MediaPluginsTest, TheChannelsAnswerBadCallsWithClearErrors) {
    const struct {
        const char* channel;
        const char* method;
        QVariantMap arguments;
        const char* code;
    } cases[] = {
        {audio_player::kChannel,
         audio_player::kPlay,
         {{"playerId", 999}, {"path", "/x.wav"}},
         audio_player::kErrorUnknownPlayer},
        {audio_player::kChannel, audio_player::kPause, {}, audio_player::kErrorBadArguments},
        {video_player::kChannel, video_player::kCreate, {}, video_player::kErrorBadArguments},
        {video_player::kChannel, video_player::kPlay, {{"playerId", 999}}, video_player::kErrorUnknownPlayer},
    };
    // Each call must fail with the plug-in's own code and a non-empty message. Id 999 names no
    // created player, and empty arguments are refused as bad arguments.
    for (const auto& c : cases) {
        try {
            invoke(c.channel, c.method, c.arguments);
            ADD_FAILURE() << c.method << " succeeded";
        } catch (const PlatformException& e) {
            EXPECT_EQ(e.code(), QString::fromLatin1(c.code)) << c.method;
            EXPECT_FALSE(e.message().isEmpty()) << c.method;
        }
    }
    // A method the channel does not know gives MissingPluginException, not a PlatformException.
    EXPECT_THROW(invoke(audio_player::kChannel, "nope"), MissingPluginException);
    // Releasing twice is harmless.
    const qint64 id = invoke(audio_player::kChannel, audio_player::kCreate).toLongLong();
    invoke(audio_player::kChannel, audio_player::kRelease, {{"playerId", id}});
    // The second release of the same id must not throw.
    EXPECT_NO_THROW(invoke(audio_player::kChannel, audio_player::kRelease, {{"playerId", id}}));
    try {
        const qint64 other = invoke(audio_player::kChannel, audio_player::kCreate).toLongLong();
        invoke(audio_player::kChannel, audio_player::kPlay,
               {{"playerId", other}, {"path", path("missing.wav")}});
        ADD_FAILURE() << "a missing file played";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), QString::fromLatin1(audio_player::kErrorNotAvailable));
    }
}

TEST_F(MediaPluginsTest, AVideosFramesReachTheAppThroughTheTextureRegistry) {
    if (!hasVideo)
        GTEST_SKIP() << videoError.toStdString();
    PluginVideoPlayer player(path("clip.mp4"));
    test::await(player.initialize());
    EXPECT_TRUE(player.value().isInitialized);
    EXPECT_GT(player.value().durationMs, 0);
    // A non-zero id shows the player registered a texture.
    EXPECT_NE(player.textureId(), 0);
    test::await(player.play());
    // framesReceived rises only when a frame reaches the app side.
    ASSERT_TRUE(test::spinUntil([&] { return player.framesReceived() > 0; }, 15000));
    EXPECT_EQ(player.currentFrame().size(), QSize(320, 240));
    // The last position can arrive a moment before the end is announced: the video has stopped
    // once both have come.
    EXPECT_TRUE(test::spinUntil([&] { return player.value().isAtEnd() && !player.value().isPlaying; }, 20000))
        << "at end " << player.value().isAtEnd() << ", playing " << player.value().isPlaying;
    test::await(player.dispose());
}

TEST_F(MediaPluginsTest, TheSampleVideoLastsTwoSecondsAndItsFramesKeepComing) {
    if (!hasVideo)
        GTEST_SKIP() << videoError.toStdString();
    PluginVideoPlayer player(path("clip.mp4"));
    test::await(player.initialize());
    // About 2 s, allowing 100 ms either way.
    EXPECT_NEAR(player.value().durationMs, 2000, 100);
    EXPECT_TRUE(player.value().hasPicture);
    // Where the play stood when each frame came, in the clip's own time (not the machine's).
    QList<qint64> frames;
    // Using player as the context object disconnects the lambda when player is destroyed.
    QObject::connect(&player, &VideoPlayer::frameReady, &player,
                     [&] { frames << player.value().positionMs; });
    test::await(player.play());
    ASSERT_TRUE(test::spinUntil([&] { return player.value().isAtEnd(); }, 20000));
    ASSERT_GE(frames.size(), 10) << "20 frames are encoded";
    // Frames come over the whole play, not in one burst at its start.
    EXPECT_GE(frames.back() - frames.front(), 1000) << frames.size() << " frames";
    test::await(player.dispose());
}

TEST_F(MediaPluginsTest, OggAndWebmVideosPlayWhateverTheirCopysName) {
    const struct {
        const char* file;
        bool made;
    } cases[] = {{"theora.mp4", hasOgg}, {"vp8.mp4", hasWebm}};
    for (const auto& c : cases) {
        if (!c.made) {
            // Here a missing encoder is a failure, not a skip, and the loop moves on to the next
            // file.
            ADD_FAILURE() << "gst-launch-1.0 could not make " << c.file;
            continue;
        }
        PluginVideoPlayer player(path(c.file));
        test::await(player.initialize());
        EXPECT_GT(player.value().durationMs, 0) << c.file;
        EXPECT_TRUE(player.value().hasPicture) << c.file;
        test::await(player.play());
        EXPECT_TRUE(test::spinUntil([&] { return player.framesReceived() > 0; }, 15000)) << c.file;
        test::await(player.dispose());
    }
}

TEST_F(MediaPluginsTest, AVideoThatOnlySoundsSaysSoAndPlaysToItsEnd) {
    ASSERT_TRUE(hasSoundOnly) << "gst-launch-1.0 could not make the sound-only file";
    PluginVideoPlayer player(path("sound-only.mp4"));
    test::await(player.initialize());
    EXPECT_FALSE(player.value().hasPicture);
    EXPECT_GT(player.value().durationMs, 0);
    test::await(player.play());
    ASSERT_TRUE(test::spinUntil([&] { return player.value().isAtEnd(); }, 20000));
    // A file with no picture track never delivers a frame.
    EXPECT_EQ(player.framesReceived(), 0);
    test::await(player.dispose());
}

TEST_F(MediaPluginsTest, AFileThatIsNoVideoFailsToInitialise) {
    QFile junk(path("junk.mp4"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 4096 repeated bytes with no container structure at all.
    junk.write(QByteArray(4096, 'j'));
    junk.close();
    PluginVideoPlayer player(path("junk.mp4"));
    EXPECT_THROW(test::await(player.initialize()), PlatformException);
    EXPECT_FALSE(player.value().isInitialized);
    if (hasVideo) {
        // A container whose only track no decoder knows.
        QFile clip(path("clip.mp4"));
        ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
        QByteArray bytes = clip.readAll();
        // A position of 0 or -1 would fail the check below, so the tag must be found after the
        // start of the file.
        const qsizetype codec = bytes.indexOf("jpeg");
        ASSERT_GT(codec, 0);
        // The container stays intact and only the codec name is replaced, so only decoding can
        // fail.
        bytes.replace(codec, 4, "zzzz");
        QFile unknown(path("unknown-codec.mp4"));
        ASSERT_TRUE(unknown.open(QIODevice::WriteOnly));
        unknown.write(bytes);
        unknown.close();
        PluginVideoPlayer refused(path("unknown-codec.mp4"));
        EXPECT_THROW(test::await(refused.initialize()), PlatformException);
    }
    // nowhere.mp4 is never written, so initialising must fail as well.
    PluginVideoPlayer missing(path("nowhere.mp4"));
    EXPECT_THROW(test::await(missing.initialize()), PlatformException);
}

} // namespace
} // namespace lumaret
