// The free-list page's rules, its states and the detail page it opens with the EPUB controller.
#include "modules/video_player/presentation/controllers/freebook_controller.h"
#include "modules/video_player/presentation/controllers/ziduvar_az_uve_rod_controller.h"
#include "modules/video_player/video_module.h"
#include "modules/video_player/video_page.h"

#include "tests/app/modules/commerce/commerce_fixture.h"
#include "tests/app/modules/video_player/temporary_home.h"
#include "tests/support/await.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollBar>
#include <QWheelEvent>

namespace lumaret {
namespace {

// At width 601 the grid has 3 columns at aspect 0.7, and at 600 it has 2 columns at 0.6. A price
// counts as free when it is missing, empty, zero as a number, or zero as text with spaces around
// it. A price of 99 is not free, whether number or text.
TEST(VideoPageRules, gridAndBadge) {
    EXPECT_EQ(VideoPage::gridLayout(601).columns, 3);
    EXPECT_DOUBLE_EQ(VideoPage::gridLayout(601).aspect, 0.7);
    EXPECT_EQ(VideoPage::gridLayout(600).columns, 2);
    EXPECT_DOUBLE_EQ(VideoPage::gridLayout(600).aspect, 0.6);
    struct Case {
        const char* name;
        QJsonValue price;
        bool free;
    };
    const Case cases[] = {{"missing", QJsonValue(QJsonValue::Undefined), true},
                          {"empty text", QJsonValue(""), true},
                          {"spaced 0", QJsonValue(" 0 "), true},
                          {"0.0", QJsonValue(0.0), true},
                          {"99", QJsonValue(99), false},
                          {"text 99", QJsonValue("99"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VideoPage::isFree(c.price), c.free);
    }
    // Titles are shown as given, spaces included. A title of spaces alone is replaced by a fixed
    // default text.
    EXPECT_EQ(VideoPage::gridItem(QJsonObject{{"f04", "  Sun "}}).title, "  Sun ") << "shown untrimmed";
    EXPECT_EQ(VideoPage::gridItem(QJsonObject{{"f04", "   "}}).title, QStringLiteral("ไม่ระบุชื่อ"));
}

class VideoPageTest : public test::CommerceFixture {
protected:
    // Opens /video through the module's routes and takes the page and the FreeBookController
    // registered for it. It then waits for the first load, so every test starts with the free list
    // in place.
    void SetUp() override {
        CommerceFixture::SetUp();
        app.navigate(VideoModule::routes());
        root.show();
        NavigationService::current().toNamed("/video");
        page = qobject_cast<VideoPage*>(NavigationService::current().currentPage());
        ASSERT_NE(page, nullptr);
        controller = &registered<FreeBookController>();
        ASSERT_TRUE(test::spinUntil([this] { return !controller->isLoading.value(); }));
    }

    // Built with the fixture, before SetUp opens the page. Any home location used during the test
    // therefore lies in a temporary folder, and the previous environment returns when the fixture
    // is destroyed.
    test::TemporaryHome home;
    VideoPage* page = nullptr;
    FreeBookController* controller = nullptr;
};

// listState() is expected to be 2 with books shown and 1 after a search with no matches.
TEST_F(VideoPageTest, theFreeBooksFillTheGrid) {
    EXPECT_EQ(page->listState(), 2);
    ASSERT_EQ(page->grid()->cells().size(), controller->books.value().size());
    for (BookGridCell* cell : page->grid()->cells())
        EXPECT_TRUE(cell->hasFreeBadge());
    // Three columns mean the grid is wider than 600, following gridLayout's rule.
    EXPECT_EQ(page->grid()->currentLayout().columns, 3);
}

TEST_F(VideoPageTest, aSearchWithoutMatchesShowsTheEmptyText) {
    controller->searchText.set("no such title at all");
    test::await(controller->loadBooks());
    QCoreApplication::processEvents();
    EXPECT_EQ(page->listState(), 1);
}

// Tapping registers ZiduvarAzUveRodController with the tapped book and pushes its page. Going back
// and deleting that page removes the registration.
TEST_F(VideoPageTest, tappingABookOpensItsPageWithTheEpubControllerForAsLongAsItIsOpen) {
    ASSERT_FALSE(page->grid()->cells().isEmpty());
    emit page->grid()->cells().first()->tapped();
    ASSERT_TRUE(Registry::instance().isRegistered<ZiduvarAzUveRodController>());
    EXPECT_EQ(registered<ZiduvarAzUveRodController>().book, controller->books.value().first().toObject());
    EXPECT_EQ(NavigationService::current().stack().size(), 2);
    NavigationService::current().back();
    // Runs pending deferred deletions, so the closed page is destroyed before the registration is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Registry::instance().isRegistered<ZiduvarAzUveRodController>());
}

// Regression: a further page that came back empty rebuilt the grid and threw the list (or the
// search results) back to the top.
TEST_F(VideoPageTest, anEmptyFurtherPageKeepsTheGridWhereTheUserScrolledIt) {
    const struct {
        const char* name;
        QString search;
        QString path;
    } cases[] = {
        {"the free list", QString(), QStringLiteral("/q58/v1/ebookfree")},
        {"search results", QStringLiteral("Free"), QStringLiteral("/search/q58/v1/q58i050")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clearMisbehaviour();
        service.clearRequests();
        QJsonArray items;
        for (int i = 0; i < FreeBookController::kPageSize; ++i)
            items.append(QJsonObject{{"f10", QString("F%1").arg(i)}, {"f04", QString("Free %1").arg(i)}});
        // The rules match the query text "page=1&" or "page=2&". Page 1 gets a full page and page
        // 2 gets an empty list.
        test::SampleMisbehaviour full{c.path, "body", 0, 1, 200, "GET", "page=1&", {}, "application/json"};
        full.body = QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact);
        ASSERT_TRUE(service.setMisbehaviour(full));
        ASSERT_TRUE(service.setMisbehaviour(
            {c.path, "body", 0, 1, 200, "GET", "page=2&", R"({"items": []})", "application/json"}));
        controller->searchText.set(c.search);
        test::await(controller->loadBooks());
        QCoreApplication::processEvents();
        ASSERT_EQ(page->grid()->cells().size(), FreeBookController::kPageSize);
        const QList<BookGridCell*> shown = page->grid()->cells();
        QScrollBar* bar = page->grid()->verticalScrollBar();
        // The 30 cells must overflow the viewport, or the wheel cannot move the bar.
        ASSERT_GT(bar->maximum(), 0);
        QWidget* viewport = page->grid()->viewport();
        const QPointF inside(viewport->width() / 2.0, viewport->height() / 2.0);
        const auto wheel = [&](int delta) {
            QWheelEvent event(inside, viewport->mapToGlobal(inside), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &event);
        };
        // A positive delta scrolls up, so the bar goes to the top first and then down to the
        // bottom. The 200-turn limit stops the loop if the bar never moves.
        for (int i = 0; i < 200 && bar->value() > 0; ++i)
            wheel(120);
        for (int i = 0; i < 200 && bar->value() < bar->maximum(); ++i)
            wheel(-120);
        ASSERT_EQ(bar->value(), bar->maximum());
        // Waits until page 2 has been asked for and that further page has finished.
        ASSERT_TRUE(test::spinUntil([&] {
            for (const test::SampleRequest& r : service.requests(c.path))
                if (r.query.value("page").toString() == "2")
                    return !controller->isLoadingMore();
            return false;
        }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(controller->hasMore());
        // The same cell objects mean the grid was not rebuilt, and the bar staying at its maximum
        // shows the position was kept.
        EXPECT_EQ(page->grid()->cells(), shown) << "the cells shown stay";
        EXPECT_GT(bar->value(), 0);
        EXPECT_EQ(bar->value(), bar->maximum()) << "the grid stays where it was scrolled";
    }
}

// Regression: a further page that failed (500) was not asked again while the user stayed at the
// bottom, where a wheel turn no longer moves the scroll bar: the list ended at 30 of 64 books, 150
// more wheel turns sent nothing, and nothing said why. The next scroll at the end asks again,
// and the page says that the page failed.
TEST_F(VideoPageTest, aFailedFurtherPageIsAskedAgainOnTheNextScrollAtTheEndAndSaysSo) {
    const QString path = QStringLiteral("/q58/v1/ebookfree");
    // 30 + 30 + 4; the short page 3 ends the list.
    constexpr int total = 64; // two full pages and 4 books
    // Gives items from..from+count-1 for the page text. For example, ("page=3&", 60, 4) gives F60
    // to F63.
    const auto answer = [&](const char* page, int from, int count) {
        QJsonArray items;
        for (int i = from; i < from + count; ++i)
            items.append(QJsonObject{{"f10", QString("F%1").arg(i)}, {"f04", QString("Free %1").arg(i)}});
        test::SampleMisbehaviour rule{path, "body", 0, 0, 200, "GET", page, {}, "application/json"};
        rule.body = QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact);
        return service.setMisbehaviour(rule);
    };
    // Page 2 fails once, then answers.
    ASSERT_TRUE(service.setMisbehaviour({path, "status", 0, 1, 500, "GET", "page=2&"}));
    ASSERT_TRUE(answer("page=1&", 0, 30));
    ASSERT_TRUE(answer("page=2&", 30, 30));
    ASSERT_TRUE(answer("page=3&", 60, 4));
    test::await(controller->loadBooks());
    QCoreApplication::processEvents();
    ASSERT_EQ(controller->books.value().size(), FreeBookController::kPageSize);
    // Clears the first load's request, so asked() counts only the requests made by paging.
    service.clearRequests();
    const auto asked = [&](int page) {
        int count = 0;
        for (const test::SampleRequest& r : service.requests(path))
            if (r.query.value("page").toString() == QString::number(page))
                ++count;
        return count;
    };
    QScrollBar* bar = page->grid()->verticalScrollBar();
    QWidget* viewport = page->grid()->viewport();
    const QPointF inside(viewport->width() / 2.0, viewport->height() / 2.0);
    const auto wheelDown = [&] {
        QWheelEvent event(inside, viewport->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
    };
    const auto settled = [&] { return !controller->isLoadingMore() && !controller->isLoading.value(); };
    QLabel* failed = page->furtherPageFailedText();
    ASSERT_NE(failed, nullptr);
    // The failure text stays hidden until a further page fails.
    EXPECT_FALSE(failed->isVisibleTo(page));

    for (int i = 0; i < 200 && bar->value() < bar->maximum(); ++i)
        wheelDown();
    ASSERT_EQ(bar->value(), bar->maximum());
    // Page 2 is asked once and fails: the list stays at 30 and the failure text appears with this
    // exact wording.
    ASSERT_TRUE(test::spinUntil([&] { return asked(2) == 1 && settled(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->books.value().size(), FreeBookController::kPageSize);
    EXPECT_TRUE(failed->isVisibleTo(page)) << "the user sees that the page failed";
    EXPECT_EQ(failed->text(), QStringLiteral("โหลดหนังสือเพิ่มเติมไม่สำเร็จ เลื่อนลงเพื่อลองใหม่อีกครั้ง"));

    // At the bottom already: the wheel no longer moves the bar, and the page is asked again.
    wheelDown();
    // This time page 2 answers, so 60 books are shown and the text is hidden again.
    ASSERT_TRUE(test::spinUntil([&] { return asked(2) == 2 && settled(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->books.value().size(), 2 * FreeBookController::kPageSize);
    EXPECT_FALSE(failed->isVisibleTo(page));

    // Keeps turning until hasMore is false. Page 3 brings the last 4 books, and since it is short
    // it ends the list after a single request.
    for (int i = 0; i < 200 && controller->hasMore(); ++i) {
        wheelDown();
        test::spinUntil(settled);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(controller->books.value().size(), total);
    EXPECT_EQ(page->grid()->cells().size(), total);
    EXPECT_EQ(asked(3), 1);
    EXPECT_FALSE(failed->isVisibleTo(page));
}

} // namespace
} // namespace lumaret
