/*
 * Tests fetchMyBooks, which reads the shelf list (kShelf), adds owned books not yet shelved
 * (kAdd), sleeps 1000 ms on the fake clock and reads the list again, keeping the result sorted by
 * book code. Calls made during a run fold into one more run, and a controller removed mid-run or
 * during the sleep sends nothing further. When the shelf answer cannot be read, the signed-in
 * user's rows from the cached-books database are shown instead, marked digital. setMisbehaviour
 * shapes each path's answer, and count() reads back how often a path was asked.
 */
#include "modules/shelf/presentation/controllers/shelf_sync.h"

#include "core/constants/app_config.h"

#include "tests/app/modules/shelf/presentation/controllers/shelf_test_app.h"

#include <gtest/gtest.h>

namespace lumaret {
namespace {

const QString kShelf = QStringLiteral("/q58/v1/q58i075-my-shelf");
const QString kEbooks = QStringLiteral("/q58/v1/q58i075-my-ebooks");
const QString kAdd = QStringLiteral("/q58/v1/q58i075-add-to-shelf");

class ShelfSyncTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(env.service.isRunning()) << env.service.errorString().toStdString(); }

    // Gives the shelf list GET a fixed JSON body; `count` is passed straight into the
    // misbehaviour.
    void answerShelf(const QByteArray& body, int count = 0) {
        ASSERT_TRUE(
            env.service.setMisbehaviour({kShelf, QStringLiteral("body"), 0, count, 200, QStringLiteral("GET"),
                                         QString(), body, QStringLiteral("application/json")}));
    }
    int count(const QString& path) const { return static_cast<int>(env.requests(path).size()); }
    // Book codes in list order, so tests can check both membership and order.
    static QStringList codes(const QList<ShelfItem>& items) {
        QStringList out;
        for (const ShelfItem& item : items)
            out << item.bookCode();
        return out;
    }

    test::ShelfTestApp env;
};

// The demo account owns 8 books, 3 of them on its shelf.
TEST_F(ShelfSyncTest, ownedBooksAreShelvedAndTheListIsFetchedOnceMoreASecondLater) {
    ShelfController& shelf = env.makeController();
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        auto sync = shelf.fetchMyBooks();
        co_await std::move(sync);
        done = true;
    };
    auto task = run();
    // Runs until the sync is parked in its sleep; by then the five unshelved books (8 owned minus
    // 3 shelved) have been added.
    ASSERT_TRUE(test::spinUntil([&] { return env.clock.pendingSleepers() == 1; }));
    EXPECT_EQ(count(kAdd), 5);
    EXPECT_EQ(count(kShelf), 1);
    // The first answer (3 books) is not shown: the shelf is about to change.
    EXPECT_TRUE(shelf.myBooks.value().isEmpty());
    EXPECT_FALSE(shelf.isLoadingMyBooks.value());
    // The sleep the sync asked for is 1000 ms.
    EXPECT_EQ(env.clock.sleeps().value(0), 1000);

    // Releasing the sleep lets the second read run; it shows all 8 books sorted by code, and no
    // book is added again.
    env.clock.advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    EXPECT_EQ(count(kShelf), 2);
    EXPECT_EQ(count(kAdd), 5);
    EXPECT_EQ(shelf.myBooks.value().size(), 8);
    QStringList sorted = codes(shelf.myBooks.value());
    QStringList expected = sorted;
    expected.sort();
    EXPECT_EQ(sorted, expected);
    EXPECT_FALSE(shelf.isLoadingMyBooks.value());
}

// Regression: a service that answers every add but never shelves was asked again every second.
TEST_F(ShelfSyncTest, shelfTotalThatNeverGrowsIsAddedToOncePerSync) {
    // Every add answers success, but the shelf total stays at 3 because the service never shelves.
    ASSERT_TRUE(env.service.setMisbehaviour({kAdd, QStringLiteral("body"), 0, 0, 200, QStringLiteral("POST"),
                                             QString(), R"({"status":"success"})", "application/json"}));
    // Sleeps pass on their own, so the one-second wait needs no manual advance.
    env.clock.setAutoAdvance(true);
    ShelfController& shelf = env.makeController();
    test::await(shelf.fetchMyBooks());
    // One round only: 5 adds and 2 reads, the second read still showing 3 books.
    EXPECT_EQ(count(kAdd), 5);
    EXPECT_EQ(count(kShelf), 2);
    EXPECT_EQ(shelf.myBooks.value().size(), 3);
    // Twenty more rounds of events bring no further add or read.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(count(kAdd), 5);
    EXPECT_EQ(count(kShelf), 2);
}

TEST_F(ShelfSyncTest, callsDuringARunFoldIntoOneMoreRun) {
    test::SampleService::Account full{QStringLiteral("fullshelf@lumaret.test"),
                                      QStringLiteral("Lumaret-Full-2568")};
    // Signs in as the full-shelf account, which owns nothing unshelved, so no add is sent.
    env.session.storedToken = env.service.accessToken(full);
    ASSERT_TRUE(
        env.service.setMisbehaviour({kShelf, QStringLiteral("delay"), 200, 1, 0, QStringLiteral("GET")}));
    ShelfController& shelf = env.makeController();
    auto first = shelf.fetchMyBooks();
    auto second = shelf.fetchMyBooks();
    auto third = shelf.fetchMyBooks();
    // Three calls make two reads: the two calls made during the first run share one extra run.
    ASSERT_TRUE(test::spinUntil([&] { return count(kShelf) == 2 && !shelf.isLoadingMyBooks.value(); }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(count(kShelf), 2);
    EXPECT_EQ(count(kAdd), 0);
    EXPECT_EQ(shelf.myBooks.value().size(), 12);
}

TEST_F(ShelfSyncTest, unreadableShelfShowsTheSignedInUsersCachedBooksAsDigital) {
    // An answer read as an empty shelf would shelve and wait for the re-run; let it fail, not hang.
    env.clock.setAutoAdvance(true);
    // Stored user with f01 9 and id 77; the cached rows taken are those whose user_id is "9", so
    // the match uses f01, not id.
    env.saveUser(QJsonObject{{"f01", 9}, {"id", 77}});
    test::await(env.database->insertOrUpdateBook({{"id", "MINE"},
                                                  {"title", "Mine"},
                                                  {"sizeMB", 0.0},
                                                  {"last_accessed", 3},
                                                  {"user_id", "9"},
                                                  {"coverUrl", "https://x.test/covers/MINE.jpg"}}));
    // Rows for another user, with no owner and with an empty owner are all left out; only MINE and
    // MINE2 remain.
    test::await(env.database->insertOrUpdateBook(
        {{"id", "THEIRS"}, {"title", "Theirs"}, {"sizeMB", 0.0}, {"last_accessed", 4}, {"user_id", "12"}}));
    test::await(env.database->insertOrUpdateBook(
        {{"id", "MINE2"}, {"title", "Mine too"}, {"sizeMB", 0.0}, {"last_accessed", 2}, {"user_id", "9"}}));
    // Rows without an owner (earlier versions wrote them) belong to no account's shelf.
    test::await(env.database->insertOrUpdateBook(
        {{"id", "NOBODY"}, {"title", "Nobody"}, {"sizeMB", 0.0}, {"last_accessed", 5}}));
    test::await(env.database->insertOrUpdateBook(
        {{"id", "BLANK"}, {"title", "Blank"}, {"sizeMB", 0.0}, {"last_accessed", 6}, {"user_id", ""}}));
    // Six answers the shelf cannot be read from; each must fall back to the same two cached books.
    const struct {
        const char* name;
        QString mode;
        QByteArray body;
    } cases[] = {
        {"non-integer total", QStringLiteral("body"), R"({"items": [], "total": 2.5})"},
        {"server error", QStringLiteral("status"), {}},
        // Regression: these gave an empty shelf and no fall-back.
        {"HTML page with status 200", QStringLiteral("html"), {}},
        {"items that are not a list", QStringLiteral("body"), R"({"items": {"f10": "X"}, "total": 1})"},
        {"data that is not a list", QStringLiteral("body"), R"({"data": "none", "total": 1})"},
        {"a body that is neither list nor object", QStringLiteral("body"), R"("shelf")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's answer before setting this one.
        env.service.clearMisbehaviour();
        // The status case answers 500, the others 200.
        ASSERT_TRUE(env.service.setMisbehaviour({kShelf, c.mode, 0, 1, c.mode == "status" ? 500 : 200,
                                                 QStringLiteral("GET"), QString(), c.body,
                                                 QStringLiteral("application/json")}));
        ShelfController& shelf = env.makeController();
        test::await(shelf.fetchMyBooks());
        // MINE (last_accessed 3) comes before MINE2 (last_accessed 2).
        ASSERT_EQ(codes(shelf.myBooks.value()), (QStringList{"MINE", "MINE2"}));
        const QJsonObject mine = shelf.myBooks.value()[0].json();
        // Each fallback book gets the same q58t030 digital marker that shelfEntry adds, and counts
        // as landscape-only.
        EXPECT_EQ(mine.value("q58t030").toObject(), (QJsonObject{{"f01", 107}, {"f02", "Digital Book"}}));
        // The cover file name is the last segment of coverUrl; MINE2 has no coverUrl and gets an
        // empty name.
        EXPECT_EQ(mine.value("q58t053").toArray()[0].toObject().value("f04").toString(), "MINE.jpg");
        EXPECT_EQ(
            shelf.myBooks.value()[1].json().value("q58t053").toArray()[0].toObject().value("f04").toString(),
            "");
        EXPECT_TRUE(AppConfig::isLandscapeOnlyBook(mine));
        // Shown on the digital shelf only.
        EXPECT_TRUE(shelf.filteredBooks.value().isEmpty());
        // With tab 0 selected nothing shows; switching to tab 1 and refiltering shows both books.
        shelf.shelfTab.set(1);
        shelf._filterBooks();
        EXPECT_EQ(shelf.filteredBooks.value().size(), 2);
        EXPECT_FALSE(shelf.isLoadingMyBooks.value());
    }
}

// Regression: with no stored user the offline shelf showed the books of every account.
TEST_F(ShelfSyncTest, withoutAStoredUserTheOfflineShelfShowsNoBook) {
    env.clock.setAutoAdvance(true);
    // Books for users 9 and 12 and one with an empty owner; with no user saved, none of them
    // belongs on the shelf.
    for (const char* user : {"9", "12", ""})
        test::await(env.database->insertOrUpdateBook({{"id", QStringLiteral("B%1").arg(user)},
                                                      {"title", "Book"},
                                                      {"sizeMB", 0.0},
                                                      {"last_accessed", 1},
                                                      {"user_id", user}}));
    ASSERT_TRUE(env.service.setMisbehaviour(
        {kShelf, QStringLiteral("status"), 0, 1, 500, QStringLiteral("GET"), QString(), {}, {}}));
    ShelfController& shelf = env.makeController();
    // An earlier list is set, so the test shows the failure replaces it with an empty one instead
    // of keeping it.
    shelf.myBooks.set({ShelfItem(test::shelfEntry("EARLIER", "Earlier", 1))});
    test::await(shelf.fetchMyBooks());
    EXPECT_TRUE(shelf.myBooks.value().isEmpty());
    EXPECT_FALSE(shelf.isLoadingMyBooks.value());
}

// Regression: a null total sent the shelf down the offline path, every book shown as digital.
TEST_F(ShelfSyncTest, aNullTotalIsAMissingOneAndTheServiceBooksShow) {
    // A cached row exists, so falling back offline would show it; it must not appear.
    test::await(env.database->insertOrUpdateBook(
        {{"id", "OFFLINE"}, {"title", "Offline"}, {"sizeMB", 0.0}, {"last_accessed", 1}}));
    answerShelf(test::jsonBytes(QJsonObject{
        {"items", QJsonArray{test::shelfEntry("EB2", "Two", 2), test::shelfEntry("EB1", "One", 1)}},
        {"total", QJsonValue(QJsonValue::Null)}}));
    // A null e-book total is 0 as well: nothing to shelve.
    ASSERT_TRUE(env.service.setMisbehaviour(
        {kEbooks, QStringLiteral("body"), 0, 1, 200, QStringLiteral("GET"), QString(),
         R"({"data": [], "total": null})", QStringLiteral("application/json")}));
    ShelfController& shelf = env.makeController();
    test::await(shelf.fetchMyBooks());
    // The service's two items show, sorted by code, and nothing is added, so the null total took
    // the normal path.
    EXPECT_EQ(codes(shelf.myBooks.value()), (QStringList{"EB1", "EB2"}));
    EXPECT_EQ(shelf.filteredBooks.value().size(), 2) << "e-books, on the e-book shelf";
    EXPECT_EQ(count(kAdd), 0);
}

TEST_F(ShelfSyncTest, anAnswerOfOneKindSwitchesTheTabAMixedOneLeavesIt) {
    const QJsonObject digital = test::shelfEntry("DB1", "Atlas", 1, true);
    const QJsonObject ebook = test::shelfEntry("EB1", "Novel", 2);
    // Items answered, tab before and tab after: only digital books move to tab 1, only e-books to
    // tab 0, and a mixed list keeps whichever tab was set.
    const struct {
        QJsonArray items;
        int tabBefore;
        int tabAfter;
    } cases[] = {
        {{digital}, 0, 1},
        {{ebook}, 1, 0},
        {{digital, ebook}, 1, 1},
        {{digital, ebook}, 0, 0},
    };
    for (const auto& c : cases) {
        env.service.clearMisbehaviour();
        // The total of 12 does not size the list; it holds just the answered items.
        answerShelf(test::jsonBytes(QJsonObject{{"items", c.items}, {"total", 12}}));
        ShelfController& shelf = env.makeController();
        shelf.shelfTab.set(c.tabBefore);
        test::await(shelf.fetchMyBooks());
        EXPECT_EQ(shelf.shelfTab.value(), c.tabAfter) << c.items.size() << " " << c.tabBefore;
        EXPECT_EQ(shelf.myBooks.value().size(), c.items.size());
    }
}

TEST_F(ShelfSyncTest, controllerDeletedMidSyncWritesNothingAfterwards) {
    // The first shelf read is delayed by 300, so the controller is removed while it is
    // outstanding.
    ASSERT_TRUE(
        env.service.setMisbehaviour({kShelf, QStringLiteral("delay"), 300, 1, 0, QStringLiteral("GET")}));
    env.registerController();
    ASSERT_TRUE(test::spinUntil([&] { return count(kShelf) == 1; }));
    // Removing it from the registry deletes it mid-sync.
    Registry::instance().remove<ShelfController>();
    for (int i = 0; i < 60; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Passes any one-second sleep; still no e-book, add or second shelf request follows.
    env.clock.advance(std::chrono::milliseconds(5000));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(count(kEbooks), 0);
    EXPECT_EQ(count(kAdd), 0);
    EXPECT_EQ(count(kShelf), 1);
}

TEST_F(ShelfSyncTest, pendingReRunIsCancelledWhenTheControllerCloses) {
    env.registerController();
    // Waits until the five adds are done and the sync is parked in its sleep.
    ASSERT_TRUE(test::spinUntil([&] { return count(kAdd) == 5 && env.clock.pendingSleepers() >= 1; }));
    Registry::instance().remove<ShelfController>();
    // The controller was removed before the sleep ended, so the re-run is cancelled and the shelf
    // is read only once.
    env.clock.advance(std::chrono::milliseconds(1000));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(count(kShelf), 1);
}

TEST_F(ShelfSyncTest, fullyDownloadedBookThatLostItsManifestIsReset) {
    // EB1001 is marked fully downloaded though the fixture emptied the cache directory, so none of
    // its files exist.
    test::await(env.database->insertOrUpdateBook(
        {{"id", "EB1001"}, {"title", "Gone"}, {"sizeMB", 0.0}, {"last_accessed", 1}}));
    test::await(env.database->markAsFullyDownloaded("EB1001", 8));
    ShelfController& shelf = env.makeController();
    // A stale id in the in-memory list must be dropped as well.
    shelf.fullyDownloadedIds.set({QStringLiteral("stale")});
    test::await(shelf.updateFullyDownloadedList());
    // After the update the list is empty and the database no longer marks EB1001 as fully
    // downloaded.
    EXPECT_TRUE(shelf.fullyDownloadedIds.value().isEmpty());
    EXPECT_FALSE(test::await(env.database->isBookFullyDownloaded("EB1001")));
}

} // namespace
} // namespace lumaret
