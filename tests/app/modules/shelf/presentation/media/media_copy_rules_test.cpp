/*
 * Checks what a book video becomes once it comes through the real download service instead of the
 * fake file source: a playable copy, a kept download, or a failure that leaves no files behind.
 * The suite starts one sample service and points the app settings at it, and every test then
 * builds a fresh controller over an emptied cache. The `play` helper starts a video play and waits
 * for either an outcome or a created player. `answerInsteadOfTheVideo` makes the service replace
 * the video download with chosen bytes or an error page.
 */
#include "media_fakes.h"

#include "core/constants/app_settings.h"
#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/shelf/data/services/book_download_service.h"
#include "platform/async/fake_clock.h"

#include "tests/support/await.h"
#include "tests/support/sample_service.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

using test::FakeAudioPlayer;
using test::FakeBookFiles;
using test::VideoLog;

// The playable-copy rules on files that came through the real download queue from the sample
// service, with the sample service told to answer in place of the video what a broken server
// sends.
class MediaCopyRulesTest : public ::testing::Test {
protected:
    // Runs once for all tests: the sample service must be running before its base URL can go into
    // the settings file, and a failed ASSERT here returns early and leaves the suite without
    // settings.
    static void SetUpTestSuite() {
        server = new test::SampleService();
        ASSERT_TRUE(server->isRunning()) << server->errorString().toStdString();
        settingsDir = new QTemporaryDir();
        const QString path = settingsDir->filePath(QStringLiteral("settings.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QString base = server->baseUrl();
        // The three server URLs all point into the one sample service, so each download in these
        // tests goes to it.
        file.write(QJsonDocument(QJsonObject{{"fileServerUrl", base + "/files"},
                                             {"pageImageServerUrl", base + "/images"},
                                             {"archiveServerUrl", base + "/archive"}})
                       .toJson());
        file.close();
        // The environment variable must be set before the reload, because the reload is what makes
        // AppSettings read the new file.
        qputenv("LUMARET_SETTINGS", path.toUtf8());
        AppSettings::reload();
    }
    static void TearDownTestSuite() {
        delete server;
        delete settingsDir;
        // Unsets the variable before reloading so the settings no longer name the deleted file or
        // the stopped service.
        qunsetenv("LUMARET_SETTINGS");
        AppSettings::reload();
    }

    void SetUp() override {
        // Auto-advance lets any wait on the fake clock finish at once instead of stalling the
        // download or the play.
        clock.setAutoAdvance(true);
        server->clearMisbehaviour();
        // Deletes and recreates the cache folder so each test starts with no earlier download or
        // copy.
        QDir(BookCacheLocation::directory()).removeRecursively();
        QDir().mkpath(BookCacheLocation::directory());
        BookMediaController::Dependencies deps = test::fakeDependencies(unused, audio, videos);
        // Only fetching and the base path are swapped for the real download service; the players,
        // the video log and the autoplay settings stay the fakes from `fakeDependencies`.
        deps.fetch = service.fileSource();
        deps.basePath = [] { return BookDownloadService::basePath(); };
        controller = std::make_unique<BookMediaController>(std::move(deps));
        controller->onInit();
    }
    void TearDown() override {
        controller.reset();
        // The predicate is never true, so this just runs the event loop for the short timeout and
        // lets work left by the destroyed controller finish before the next test.
        test::spinUntil([] { return false; }, 20);
    }

    MediaPlayOutcome play(const QString& name) {
        // Page 2 of book "EB1001", with an AUTOPLAY area 0.7 wide and 0.65 high.
        auto result =
            test::start(controller->playVideo(2, test::section(name, "AUTOPLAY", 0.7, 0.65), "EB1001"));
        // Stops waiting as soon as a player exists, because a play that reached a player may not
        // end by itself.
        test::spinUntil([&] { return result->has_value() || !videos.made.empty(); }, 20000);
        // An empty result means a player was made while the play was still running, and the tests
        // count that as `resumed`.
        return result->value_or(MediaPlayOutcome::resumed);
    }
    void answerInsteadOfTheVideo(const QString& mode, const QByteArray& body) {
        test::SampleMisbehaviour rule;
        rule.path = "/files";
        rule.mode = mode;
        // Only requests whose path holds the video's download name are answered wrongly; the other
        // files still come back as served.
        rule.contains = "tcontents.clip1.mp4.fdata";
        rule.count = 0;
        rule.body = body;
        rule.contentType = "application/octet-stream";
        ASSERT_TRUE(server->setMisbehaviour(rule));
    }
    // Dereferences the returned optional, so this assumes the cache location always gives a path
    // for these names.
    static QString cached(const QString& name) { return *BookCacheLocation::filePath("EB1001", name); }

    static inline test::SampleService* server = nullptr;
    static inline QTemporaryDir* settingsDir = nullptr;
    FakeClock clock;
    // Declared after `clock`, so the override is made after the fake clock and removed before it
    // is destroyed.
    ScopedOverride<Clock> useClock{clock};
    // The two sources give the download service a fixed number and a fixed device name for every
    // request.
    BookDownloadService service{
        BookDownloadService::Sources{[]() -> QCoro::Task<qint64> { co_return 0; },
                                     []() -> QCoro::Task<QString> { co_return QStringLiteral("dev-1"); }}};
    FakeBookFiles unused;
    // Filled in by the audio factory in `fakeDependencies` when the controller makes its player.
    FakeAudioPlayer* audio = nullptr;
    VideoLog videos;
    std::unique_ptr<BookMediaController> controller;
};

TEST_F(MediaCopyRulesTest, TheServedVideoBecomesAPlayableCopy) {
    EXPECT_EQ(play("clip1.mp4"), MediaPlayOutcome::resumed) << "the video must reach a player";
    ASSERT_EQ(videos.made.size(), 1u);
    // The player gets the ".mp4" copy, not the ".fdata" download.
    EXPECT_EQ(videos.paths.front(), cached("tcontents.clip1.mp4.mp4"));
    // Equal sizes show the copy holds the whole download.
    EXPECT_EQ(QFileInfo(cached("tcontents.clip1.mp4.mp4")).size(),
              QFileInfo(cached("tcontents.clip1.mp4.fdata")).size());
}

TEST_F(MediaCopyRulesTest, ContainersBeyondMp4ReachThePlayerAndStayCached) {
    // 20 blocks of 188 bytes, each starting with the same byte: 3760 bytes in all.
    const QByteArray ts = [] {
        QByteArray bytes;
        for (int i = 0; i < 20; ++i)
            bytes += '\x47' + QByteArray(187, '\x10');
        return bytes;
    }();
    const struct {
        const char* what;
        QByteArray body;
    } cases[] = {
        {"Ogg", "OggS" + QByteArray(3000, '\x02')},
        {"WebM", QByteArray("\x1a\x45\xdf\xa3", 4) + QByteArray(3000, '\x03')},
        {"MPEG-TS", ts},
        {"anything the decoder may know", QByteArray(3000, 'x')},
    };
    // Each case ends by stopping the play and removing both files and the misbehaviour, so the
    // next case downloads again from nothing.
    for (const auto& c : cases) {
        answerInsteadOfTheVideo("body", c.body);
        EXPECT_EQ(play("clip1.mp4"), MediaPlayOutcome::resumed) << c.what << ": the player decides";
        ASSERT_EQ(videos.made.size(), 1u) << c.what;
        // The download stays in the cache after a successful play.
        EXPECT_TRUE(QFile::exists(cached("tcontents.clip1.mp4.fdata"))) << c.what << ": not fetched again";
        controller->stopAll();
        videos.made.clear();
        videos.paths.clear();
        QFile::remove(cached("tcontents.clip1.mp4.fdata"));
        QFile::remove(cached("tcontents.clip1.mp4.mp4"));
        server->clearMisbehaviour();
    }
}

TEST_F(MediaCopyRulesTest, BrokenAnswersInPlaceOfTheVideoNeverReachAPlayer) {
    const struct {
        const char* what;
        const char* mode;
        QByteArray body;
    } cases[] = {
        {"a 500-byte file", "body", QByteArray(500, 'x')},
        {"an HTML error page", "html", {}},
    };
    for (const auto& c : cases) {
        answerInsteadOfTheVideo(c.mode, c.body);
        EXPECT_EQ(play("clip1.mp4"), MediaPlayOutcome::failed) << c.what;
        EXPECT_TRUE(videos.made.empty()) << c.what;
        // With the bad download deleted, the next play of this video has to fetch it again.
        EXPECT_FALSE(QFile::exists(cached("tcontents.clip1.mp4.fdata")))
            << c.what << ": fetched again next time";
        EXPECT_FALSE(QFile::exists(cached("tcontents.clip1.mp4.mp4"))) << c.what;
        server->clearMisbehaviour();
    }
}

} // namespace
} // namespace lumaret
