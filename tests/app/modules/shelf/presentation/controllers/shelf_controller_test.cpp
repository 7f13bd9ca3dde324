/*
 * Drives ShelfController's home search, paging, see-all section, shelf filter and home lists
 * against the sample service that ShelfTestApp starts. Debounced searches go through
 * homeSearchController while the fake clock is advanced by hand; direct ones call searchHome or
 * fetchMoreSearchHome and await the task. setMisbehaviour shapes the service's answer for a path
 * and query fragment: a fixed body, a delay or a failing status. searches() reads back only the
 * search requests the service recorded. Tests that type into the box or attach a scroll bar use
 * registerController, whose controller starts as a route starts it; the rest use makeController.
 */
#include "modules/shelf/presentation/controllers/shelf_controller.h"

#include "tests/app/modules/shelf/presentation/controllers/shelf_test_app.h"

#include "platform/navigation/navigation_service.h"

#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace lumaret {
namespace {

// Smallest catalogue entry the search list shows: f10 is "S<n>" and f04 "Search hit <n>", so n =
// 100 gives "S100", the first code of a search's page 1.
QJsonObject catalogueEntry(int n) {
    return QJsonObject{{"f10", QStringLiteral("S%1").arg(n)},
                       {"f04", QStringLiteral("Search hit %1").arg(n)}};
}

// Builds a page of `count` entries numbered from `first`, e.g. (100, 3) gives S100, S101, S102.
// The total is pinned at 999, so the paging tests show the list ending on a short page although
// the total claims more.
QByteArray pageOf(int first, int count) {
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(catalogueEntry(first + i));
    return test::jsonBytes(QJsonObject{{"items", items}, {"total", 999}});
}

class ShelfControllerTest : public ::testing::Test {
protected:
    // Stops the test at once when the sample service could not start, printing its error, instead
    // of letting every request fail later.
    void SetUp() override { ASSERT_TRUE(env.service.isRunning()) << env.service.errorString().toStdString(); }

    // Answers search page `page` of `query` with `count` entries.
    void answerSearchPage(const QString& query, int page, int count) {
        // Answers only requests whose query holds this pname and page, with status 200 and the
        // body pageOf(page * 100, count): page 1 yields S100 onwards and page 2 S200 onwards, so
        // two pages never share a code.
        ASSERT_TRUE(env.service.setMisbehaviour(
            {QStringLiteral("/q58/v1/q58i050"), QStringLiteral("body"), 0, 1, 200, QStringLiteral("GET"),
             QStringLiteral("pname=%1&page=%2&").arg(query).arg(page), pageOf(page * 100, count),
             QStringLiteral("application/json")}));
    }
    // The search path also serves the home lists (page=1&limit=100 has no pname), so only requests
    // carrying pname count as searches.
    QList<test::SampleRequest> searches() const {
        QList<test::SampleRequest> out;
        for (const test::SampleRequest& r : env.requests(QStringLiteral("/q58/v1/q58i050")))
            if (r.query.contains(QStringLiteral("pname")))
                out << r;
        return out;
    }

    test::ShelfTestApp env;
};

TEST_F(ShelfControllerTest, typingThenClearingWithinTheDebounceSendsNoSearch) {
    ShelfController& shelf = env.registerController();
    shelf.homeSearchController.set(QStringLiteral("abc"));
    // Text typed, then cleared 300 ms later: the first value never stays for the whole debounce,
    // so it must not be sent.
    env.clock.advance(std::chrono::milliseconds(300));
    shelf.homeSearchController.set(QString());
    // 499 ms after clearing the debounce has not fired yet; the next 1 ms completes 500 ms.
    env.clock.advance(std::chrono::milliseconds(499));
    EXPECT_TRUE(shelf.isSearchMode.value() == false);
    env.clock.advance(std::chrono::milliseconds(1));
    // Lets the timer's callback run; an empty box sends nothing and leaves search mode off.
    QCoreApplication::processEvents();
    EXPECT_TRUE(searches().isEmpty());
    EXPECT_FALSE(shelf.isSearchMode.value());
    EXPECT_TRUE(shelf.searchResults.value().isEmpty());

    // Padded text: at 499 ms nothing is sent, at 500 ms one search goes out with the trimmed text
    // as page 1 of 30.
    shelf.homeSearchController.set(QStringLiteral("  Digital "));
    env.clock.advance(std::chrono::milliseconds(499));
    EXPECT_TRUE(searches().isEmpty());
    env.clock.advance(std::chrono::milliseconds(1));
    // Waits for the request to be recorded and for the search to finish, so results and flags are
    // final.
    ASSERT_TRUE(test::spinUntil([&] { return !shelf.isSearching.value() && !searches().isEmpty(); }));
    const QList<test::SampleRequest> sent = searches();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].query.value("pname").toString(), "Digital");
    EXPECT_EQ(sent[0].query.value("page").toString(), "1");
    EXPECT_EQ(sent[0].query.value("limit").toString(), "30");
    EXPECT_TRUE(shelf.isSearchMode.value());
    EXPECT_FALSE(shelf.searchResults.value().isEmpty());
    // Fewer than 30 came: no further page.
    EXPECT_FALSE(shelf.hasMoreSearchResults.value());
}

TEST_F(ShelfControllerTest, pagesOfThirtyEndAtTheFirstShortOrEmptyPage) {
    // Each case gives the entries on page 2, the list size after it and the searchPage expected.
    // An empty page 2 keeps 30 results on page 1; 12 entries make 42 on page 2. Either way paging
    // stops.
    const struct {
        int secondPage;
        int results;
        int page;
    } cases[] = {{0, 30, 1}, {12, 42, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondPage);
        // A fresh controller per case replaces the previous one, and clearing the recorded
        // requests makes the count at the end per case.
        ShelfController& shelf = env.makeController();
        env.service.clearRequests();
        answerSearchPage("novel", 1, 30);
        test::await(shelf.searchHome(QStringLiteral("novel")));
        // A full page of 30 leaves hasMoreSearchResults on.
        EXPECT_EQ(shelf.searchResults.value().size(), 30);
        EXPECT_TRUE(shelf.hasMoreSearchResults.value());
        answerSearchPage("novel", 2, c.secondPage);
        test::await(shelf.fetchMoreSearchHome());
        EXPECT_EQ(shelf.searchResults.value().size(), c.results);
        EXPECT_EQ(shelf.searchPage.value(), c.page);
        EXPECT_FALSE(shelf.hasMoreSearchResults.value());
        EXPECT_FALSE(shelf.isLoadingMoreSearch.value());
        // Once paging has stopped, another call sends nothing: two search requests in all.
        test::await(shelf.fetchMoreSearchHome());
        EXPECT_EQ(searches().size(), 2);
    }
}

// The box said "  novel " when the search started; the next page asks for the search's own text.
TEST_F(ShelfControllerTest, furtherPagesUseTheCurrentSearchsTrimmedText) {
    ShelfController& shelf = env.makeController();
    shelf.homeSearchText.set(QStringLiteral("  novel "));
    answerSearchPage("novel", 1, 30);
    test::await(shelf.searchHome(QStringLiteral("novel")));
    // Page 1 came back full, so this call goes out as page 2.
    test::await(shelf.fetchMoreSearchHome());
    const QList<test::SampleRequest> sent = searches();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].query.value("pname").toString(), "novel");
    EXPECT_EQ(sent[1].query.value("page").toString(), "2");
}

TEST_F(ShelfControllerTest, staleSearchAnswerArrivingLateIsDropped) {
    ShelfController& shelf = env.makeController();
    // Holds back the service's answer to the pname=old request by 600, so the newer search
    // completes first.
    ASSERT_TRUE(env.service.setMisbehaviour({QStringLiteral("/q58/v1/q58i050"), QStringLiteral("delay"), 600,
                                             1, 0, QStringLiteral("GET"), QStringLiteral("pname=old&")}));
    bool oldDone = false;
    // Runs the old search as its own task and records when it ends, so the test can start another
    // search while it is in flight.
    auto old = [&]() -> QCoro::Task<> {
        auto search = shelf.searchHome(QStringLiteral("old"));
        co_await std::move(search);
        oldDone = true;
    };
    auto oldTask = old();
    // Waits until the old request has reached the service before starting the new one.
    ASSERT_TRUE(test::spinUntil([&] { return searches().size() == 1; }));
    // The new search gets 3 entries, S100 to S102.
    answerSearchPage("new", 1, 3);
    test::await(shelf.searchHome(QStringLiteral("new")));
    ASSERT_EQ(shelf.searchResults.value().size(), 3);
    // Once the late answer has been handled, the list must still be the new search's 3 entries and
    // the searching flag must be off.
    ASSERT_TRUE(test::spinUntil([&] { return oldDone; }));
    EXPECT_EQ(shelf.searchResults.value().size(), 3);
    EXPECT_EQ(shelf.searchResults.value().first().value("f10").toString(), "S100");
    EXPECT_FALSE(shelf.isSearching.value());
}

// Regression: clearing the box while a search ran left the searching ring on for the next search.
TEST_F(ShelfControllerTest, clearingTheBoxWhileASearchRunsEndsTheSearchState) {
    // Registered, started as a route starts it, since this test types into the box.
    ShelfController& shelf = env.registerController();
    // The pname=slow answer is delayed by 600, keeping the search running while the box is
    // cleared.
    ASSERT_TRUE(env.service.setMisbehaviour({QStringLiteral("/q58/v1/q58i050"), QStringLiteral("delay"), 600,
                                             1, 0, QStringLiteral("GET"), QStringLiteral("pname=slow&")}));
    shelf.homeSearchController.set(QStringLiteral("slow"));
    // Advancing exactly kSearchDebounce is enough to send the search.
    env.clock.advance(ShelfController::kSearchDebounce);
    ASSERT_TRUE(test::spinUntil([&] { return searches().size() == 1; }));
    ASSERT_TRUE(shelf.isSearching.value());
    // Clearing the box and letting its debounce pass must end search mode and both loading flags
    // at once, before the slow answer arrives.
    shelf.homeSearchController.set(QString());
    env.clock.advance(ShelfController::kSearchDebounce);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shelf.isSearching.value());
    EXPECT_FALSE(shelf.isLoadingMoreSearch.value());
    EXPECT_FALSE(shelf.isSearchMode.value());
    // The cleared search's late answer brings nothing back.
    for (int i = 0; i < 100; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // By now about a second of events has passed, long enough for the delayed answer; it must
    // neither turn the flag back on nor fill the list.
    EXPECT_FALSE(shelf.isSearching.value());
    EXPECT_TRUE(shelf.searchResults.value().isEmpty());
}

TEST_F(ShelfControllerTest, scrollingNearTheEndLoadsTheNextPageOnce) {
    ShelfController& shelf = env.registerController();
    answerSearchPage("novel", 1, 30);
    test::await(shelf.searchHome(QStringLiteral("novel")));
    ASSERT_TRUE(shelf.hasMoreSearchResults.value());
    // Page 2 is delayed by 300, so the loading flag can be seen on and a further scroll lands
    // while it runs.
    ASSERT_TRUE(env.service.setMisbehaviour({QStringLiteral("/q58/v1/q58i050"), QStringLiteral("delay"), 300,
                                             1, 0, QStringLiteral("GET"), QStringLiteral("page=2&")}));
    QScrollBar bar(Qt::Vertical);
    // On a 0 to 1000 range, 599 does not load more and 600 does.
    bar.setRange(0, 1000);
    shelf.mainScrollController.attach(&bar);
    bar.setValue(599);
    QCoreApplication::processEvents();
    EXPECT_EQ(searches().size(), 1);
    bar.setValue(600);
    ASSERT_TRUE(test::spinUntil([&] { return searches().size() == 2; }));
    EXPECT_TRUE(shelf.isLoadingMoreSearch.value());
    // Scrolling further while page 2 loads must not send a second request.
    bar.setValue(700);
    ASSERT_TRUE(test::spinUntil([&] { return !shelf.isLoadingMoreSearch.value(); }));
    EXPECT_EQ(searches().size(), 2);

    // Opening a see-all section jumps the attached scroll bar back to 0; hiding it leaves see-all
    // mode and empties its book list.
    shelf.showSeeAllSection(QStringLiteral("Best sellers"), {catalogueEntry(1)});
    EXPECT_EQ(bar.value(), 0);
    EXPECT_TRUE(shelf.isSeeAllMode.value());
    shelf.hideSeeAllSection();
    EXPECT_FALSE(shelf.isSeeAllMode.value());
    EXPECT_TRUE(shelf.seeAllBooks.value().isEmpty());
}

TEST_F(ShelfControllerTest, shelfFilterKeepsTheTabsKindAndTitleMatches) {
    ShelfController& shelf = env.makeController();
    const QJsonObject digital = test::shelfEntry("DB1", "Atlas", 1, true);
    const QJsonObject ebook = test::shelfEntry("EB1", "xABCx", 2);
    const QJsonObject plain = test::shelfEntry("EB2", "Other", 3);
    // An entry with no q58t050 record; its top-level f04 contains "abc", yet it matches only the
    // empty query, so the title match does not read the top-level f04.
    const QJsonObject bare{{"f04", "abc without record"}};
    shelf.myBooks.set({ShelfItem(digital), ShelfItem(ebook), ShelfItem(plain), ShelfItem(bare)});
    // Tab 1 keeps entries with the q58t030 digital marker, tab 0 the rest, the bare entry
    // included. The query ignores case: "abc" finds "xABCx" on tab 0 and nothing on tab 1, whose
    // only book is "Atlas".
    const struct {
        int tab;
        const char* query;
        QList<QJsonObject> expected;
    } cases[] = {
        {1, "", {digital}},
        {0, "", {ebook, plain, bare}},
        {0, "abc", {ebook}},
        {1, "abc", {}},
    };
    for (const auto& c : cases) {
        shelf.shelfTab.set(c.tab);
        shelf.shelfSearchQuery.set(QString::fromUtf8(c.query));
        // Recomputes filteredBooks from the current tab, query and myBooks before it is read.
        shelf._filterBooks();
        QList<QJsonObject> got;
        for (const ShelfItem& item : shelf.filteredBooks.value())
            got << item.json();
        EXPECT_EQ(got, c.expected) << c.tab << " " << c.query;
    }
}

TEST_F(ShelfControllerTest, homeListsFillFromTheServiceAndAFailureKeepsThePreviousList) {
    ShelfController& shelf = env.makeController();
    test::await(shelf.fetchBestSellers());
    // The sample service's own answer holds 8 best sellers, asked for with limit=20.
    EXPECT_EQ(shelf.bestSellers.value().size(), 8);
    EXPECT_EQ(env.requests(QStringLiteral("/q58/v1/ebook/bestseller")).value(0).rawQuery, "limit=20");
    // Makes the best-seller path fail by status: the 8 earlier entries stay and the loading flag
    // is cleared.
    ASSERT_TRUE(
        env.service.setMisbehaviour({QStringLiteral("/q58/v1/ebook/bestseller"), QStringLiteral("status")}));
    test::await(shelf.fetchBestSellers());
    EXPECT_EQ(shelf.bestSellers.value().size(), 8);
    EXPECT_FALSE(shelf.isLoadingBestSellers.value());

    test::await(shelf.fetchCategories());
    EXPECT_FALSE(shelf.categories.value().isEmpty());
    EXPECT_FALSE(shelf.selectedCategoryName.value().isEmpty());

    test::await(shelf.fetchDigitalBooks());
    ASSERT_FALSE(shelf.digitalBooks.value().isEmpty());
    // Every digital-book entry passes the controller's own digital test; they all came from a
    // single page=1&limit=100 catalogue request.
    for (const QJsonObject& entry : shelf.digitalBooks.value())
        EXPECT_TRUE(ShelfController::_isHomeDigitalBook(entry));
    EXPECT_EQ(env.requests(QStringLiteral("/q58/v1/q58i050")).value(0).rawQuery, "page=1&limit=100");

    test::await(shelf.fetchAllCourses());
    EXPECT_FALSE(shelf.allCourses.value().isEmpty());
    EXPECT_FALSE(shelf.isLoadingAllCourses.value());
}

TEST_F(ShelfControllerTest, homeGridLimitFollowsTheWindowNotTheMonitor) {
    ShelfController& shelf = env.makeController();
    // Widths above 600 ask for 80 entries, 600 and below for 40, and no attached window also asks
    // for 40; 601 and 600 pin the boundary.
    struct Case {
        int windowWidth; // 0: no window up yet
        const char* limit;
    };
    for (const Case c :
         {Case{1280, "80"}, Case{601, "80"}, Case{600, "40"}, Case{480, "40"}, Case{0, "40"}}) {
        // A fresh NavigationService for each case, so a previous case's window is no longer
        // attached.
        ScopedOverride<NavigationService> navigation(std::make_unique<NavigationService>());
        QWidget window;
        window.resize(std::max(c.windowWidth, 1), 720);
        if (c.windowWidth > 0)
            NavigationService::current().attach(&window);
        test::await(shelf.fetchAllCourses());
        // The last request of each call shows the limit chosen for that width.
        EXPECT_EQ(env.requests(QStringLiteral("/q58/v1/q58i050")).last().rawQuery,
                  QStringLiteral("page=1&limit=") + c.limit)
            << "window " << c.windowWidth;
    }
}

TEST_F(ShelfControllerTest, noDigitalEntryInTheCatalogueAsksCategory107) {
    ShelfController& shelf = env.makeController();
    // Answers the limit=100 catalogue request with 5 entries, none carrying the q58t030 digital
    // marker.
    ASSERT_TRUE(env.service.setMisbehaviour({QStringLiteral("/q58/v1/q58i050"), QStringLiteral("body"), 0, 1,
                                             200, QStringLiteral("GET"), QStringLiteral("limit=100"),
                                             pageOf(1, 5), QStringLiteral("application/json")}));
    test::await(shelf.fetchDigitalBooks());
    const QList<test::SampleRequest> sent = env.requests(QStringLiteral("/q58/v1/q58i050"));
    // With no digital entry found, a second request asks for page 1 of cid=107 with limit 20, and
    // at most 20 books are kept.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].rawQuery, "page=1&limit=20&cid=107");
    ASSERT_FALSE(shelf.digitalBooks.value().isEmpty());
    EXPECT_LE(shelf.digitalBooks.value().size(), 20);
}

} // namespace
} // namespace lumaret
