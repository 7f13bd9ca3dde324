/*
 * Tests MediaAutoplayCoordinator: it turns a page's sections file into published MediaSections
 * and, for autoplay areas, a queue on a real BookMediaController backed by the shared fakes. The
 * coordinator is given a file fetcher, the controller, the book id, a lookup from page and key to
 * file name, a publish callback and an isActive check. A scan finds the page's fsections entry,
 * fetches and parses the file, and publishes the sections sorted by id. It then hands the autoplay
 * areas to the controller, checking isActive between steps.
 */
#include "media_fakes.h"

#include "modules/shelf/presentation/managers/media_autoplay_coordinator.h"

#include "tests/support/await.h"

#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

using test::FakeAudioPlayer;
using test::FakeBookFiles;
using test::VideoLog;

class MediaAutoplayCoordinatorTest : public ::testing::Test {
protected:
    // The controller is built with the fakeDependencies default, and onInit runs before any
    // coordinator uses it.
    MediaAutoplayCoordinatorTest() {
        controller = std::make_unique<BookMediaController>(test::fakeDependencies(files, audio, videos));
        controller->onInit();
    }
    // The controller is destroyed first, and a brief spin then lets released players finish going
    // away before the fakes go.
    ~MediaAutoplayCoordinatorTest() override {
        controller.reset();
        test::spinUntil([] { return false; }, 20);
    }

    // Without an isActive check, the coordinator always counts as mounted. Each call makes a new
    // coordinator bound to the same controller, files and maps.
    std::unique_ptr<MediaAutoplayCoordinator> coordinator(std::function<bool()> isActive = {}) {
        if (!isActive)
            isActive = [] { return true; };
        FakeBookFiles* f = &files;
        return std::make_unique<MediaAutoplayCoordinator>(
            [f](QString, QString name) { return test::answerFrom(f, std::move(name)); }, controller.get(),
            "EB1",
            [this](int page, const QString& key) -> std::optional<QString> {
                // An unknown page or a missing key both give nullopt, which the coordinator must
                // treat as having no file.
                if (!pages.contains(page) || !pages[page].contains(key))
                    return std::nullopt;
                return pages[page].value(key);
            },
            [this](int page, const QList<MediaSection>& sections) { published.insert(page, sections); },
            std::move(isActive));
    }

    FakeBookFiles files;
    FakeAudioPlayer* audio = nullptr;
    VideoLog videos;
    std::unique_ptr<BookMediaController> controller;
    QMap<int, QMap<QString, QString>> pages;
    QMap<int, QList<MediaSection>> published;
};

// A page with no fsections key, one with an empty fsections value and a page with no entry all
// publish nothing and fetch nothing.
TEST_F(MediaAutoplayCoordinatorTest, APageWithoutSectionsFilePublishesNothing) {
    pages[0] = {{"fpage", ".0001_B.jpg"}};
    pages[1] = {{"fsections", ""}};
    auto c = coordinator();
    test::await(c->scanMediaForPage(0));
    test::await(c->scanMediaForPage(1));
    test::await(c->scanMediaForPage(7)); // no entry at all
    EXPECT_TRUE(published.isEmpty());
    EXPECT_TRUE(files.fetched.isEmpty());
}

TEST_F(MediaAutoplayCoordinatorTest, SoundOnlyPagesPublishAndStartNoAutoplay) {
    pages[2] = {{"fsections", ".0002.fsections"}};
    // Each line is id:name:mode, then points joined by #. Published sections are ordered by id, so
    // bell.wav (id 1) comes before chime.wav (id 2).
    files.write(".0002.fsections",
                "2:chime.wav:VOICE:500,100#700,100#700,300\n1:bell.wav:SOUND:100,100#300,300\n");
    auto c = coordinator();
    test::await(c->scanMediaForPage(2));
    ASSERT_TRUE(published.contains(2));
    ASSERT_EQ(published[2].size(), 2);
    EXPECT_EQ(published[2][0].name, "bell.wav") << "sorted by id";
    // SOUND and VOICE areas are only published; without an AUTOPLAY area no queue or autoplay page
    // is set.
    EXPECT_TRUE(controller->autoplayQueue().isEmpty());
    EXPECT_FALSE(controller->autoplayPage().has_value());
}

TEST_F(MediaAutoplayCoordinatorTest, AutoplayAreasPlayInTheOrderOfTheirNumbers) {
    pages[3] = {{"fsections", ".0003.fsections"}};
    for (const char* name : {"a1", "a2", "a10"})
        files.writeMedia(QString::fromLatin1(name), FakeBookFiles::sound());
    // Small areas (below 0.15 of the page) play as sound. A malformed line is dropped.
    files.write(".0003.fsections", "1:a10:AUTOPLAY:10,10#20,20\n"
                                   "2:a2:AUTOPLAY:10,10#20,20\n"
                                   "3:broken line\n"
                                   "4:a1:AUTOPLAY:10,10#20,20\n");
    auto c = coordinator();
    // The malformed line is dropped, so 3 of the 4 lines are published. The play order a1, a2, a10
    // differs from the id order a10, a2, a1, so the queue follows the numbers in the names
    // compared as numbers, with a10 after a2.
    test::await(c->scanMediaForPage(3));
    ASSERT_EQ(published[3].size(), 3);
    QStringList order;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(test::spinUntil([&] { return audio->plays.size() == i + 1; })) << i;
        order << QFileInfo(audio->plays.back()).fileName();
        audio->finish();
    }
    // The names have no extension, so each copy takes the .mp3 fallback.
    EXPECT_EQ(order, (QStringList{"tcontents.a1.mp3", "tcontents.a2.mp3", "tcontents.a10.mp3"}));
    ASSERT_TRUE(test::spinUntil([&] { return controller->autoplayFinishedPage.value() == 3; }));
}

TEST_F(MediaAutoplayCoordinatorTest, ClosingDuringTheParsePublishesNothing) {
    pages[3] = {{"fsections", ".0003.fsections"}};
    files.write(".0003.fsections", "1:a1:AUTOPLAY:10,10#20,20\n");
    int checks = 0;
    // Mounted for the first two checks (before reading, before parsing), closed afterwards.
    auto c = coordinator([&] { return ++checks <= 2; });
    test::await(c->scanMediaForPage(3));
    EXPECT_TRUE(published.isEmpty());
    EXPECT_TRUE(controller->autoplayQueue().isEmpty());
    EXPECT_TRUE(audio->plays.isEmpty());
}

TEST_F(MediaAutoplayCoordinatorTest, AnUnreadableSectionsFileIsDeletedForTheNextScan) {
    pages[4] = {{"fsections", ".0004.fsections"}};
    // The length is given explicitly because the bytes after the valid line are not text the
    // parser can read.
    const QString path = files.write(".0004.fsections", QByteArray("1:a:SOUND:1,1#2,2\n\xff\xfe\xfd", 21));
    auto c = coordinator();
    test::await(c->scanMediaForPage(4));
    // The unreadable file is deleted so that a later scan fetches it anew, and nothing from it is
    // published.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(published.isEmpty());
}

TEST_F(MediaAutoplayCoordinatorTest, InDoublePageModeTheRightHandPageIsScannedToo) {
    for (int page : {4, 5, 7}) {
        const QString name = QStringLiteral(".%1.fsections").arg(page);
        pages[page] = {{"fsections", name}};
        files.write(name, "1:bell.wav:SOUND:100,100#300,300\n");
    }
    auto c = coordinator();
    // In double-page mode, page 4 also scans 5. Page 7 gets no partner. The single-page scan of 2
    // finds no entry, so only 4, 5 and 7 are published.
    test::await(c->scanReadingPage(4, true, 8));
    EXPECT_EQ(published.keys(), (QList<int>{4, 5}));
    test::await(c->scanReadingPage(7, true, 8)); // the last page has no partner
    test::await(c->scanReadingPage(2, false, 8));
    EXPECT_EQ(published.keys(), (QList<int>{4, 5, 7}));
}

TEST_F(MediaAutoplayCoordinatorTest, AScanOutlivesItsCoordinator) {
    pages[2] = {{"fsections", ".0002.fsections"}};
    files.write(".0002.fsections", "1:bell.wav:SOUND:100,100#300,300\n");
    auto c = coordinator();
    // The task is held while the coordinator is destroyed, and awaiting it afterwards still
    // publishes page 2's one section.
    auto task = c->scanMediaForPage(2);
    c.reset();
    test::await(std::move(task));
    EXPECT_EQ(published.value(2).size(), 1);
}

} // namespace
} // namespace lumaret
