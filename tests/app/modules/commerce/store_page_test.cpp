// The store page's grid rules and cells, over placeholder books (no service is reachable).
#include "modules/commerce/commerce_module.h"
#include "modules/commerce/presentation/controllers/store_controller.h"
#include "modules/commerce/presentation/pages/store_page.h"
#include "modules/commerce/presentation/widgets/store_search_bar.h"
#include "shared/widgets/qr_scanner_page.h"

#include "tests/app/core/api/test_session.h"
#include "tests/app/support/signed_out_app.h"
#include "tests/support/await.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// Boundaries are tested on both sides. Widths above 900 give four columns, 601 to 900 give three,
// and 600 or less give two with a taller 0.65 aspect instead of 0.75.
TEST(StorePageRules, columnsAndProportionsFollowTheGridWidth) {
    struct Case {
        int width;
        int columns;
        double aspect;
    };
    const Case cases[] = {{1000, 4, 0.75}, {901, 4, 0.75}, {900, 3, 0.75},
                          {601, 3, 0.75},  {600, 2, 0.65}, {320, 2, 0.65}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const BookGridView::Layout layout = StorePage::gridLayout(c.width);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_DOUBLE_EQ(layout.aspect, c.aspect);
    }
}

// A missing price or a numeric zero, int or double, is free. Text counts as free only as exactly
// "0", so "0.0" as text is not, and neither is 199 in either form.
TEST(StorePageRules, freeBadgeRule) {
    struct Case {
        const char* name;
        QJsonValue price;
        bool free;
    };
    const Case cases[] = {{"missing", QJsonValue(QJsonValue::Undefined), true},
                          {"0", QJsonValue(0), true},
                          {"0.0", QJsonValue(0.0), true},
                          {"text 0", QJsonValue("0"), true},
                          {"text 0.0", QJsonValue("0.0"), false},
                          {"199", QJsonValue(199), false},
                          {"text 199", QJsonValue("199"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StorePage::isFree(c.price), c.free);
    }
}

TEST(StorePageRules, cellTextsAndCover) {
    // The image server URL is needed for the cover path, and the placeholder URL for books without
    // a code.
    test::TestSettings settings{QJsonObject{{"pageImageServerUrl", "https://images.example"},
                                            {"placeholderImageUrl", "https://placeholder.example/140x190"}}};
    // Worked case: the title is trimmed to Moon, and the author comes from f04 inside q58t040. The
    // code EB 1/2 is percent-encoded into the file name (the slash as %2F, the blank as %20) under
    // book_cover on the image server. A price of 10 is not free.
    const BookGridItem titled = StorePage::gridItem(QJsonObject{
        {"f10", "EB 1/2"}, {"f04", "  Moon  "}, {"q58t040", QJsonObject{{"f04", "Ann"}}}, {"f21", 10}});
    EXPECT_EQ(titled.title, "Moon");
    EXPECT_EQ(titled.author, "Ann");
    EXPECT_EQ(titled.coverUrl.toString(QUrl::FullyEncoded),
              "https://images.example/book_cover/cover_EB%201%2F2.jpg");
    EXPECT_FALSE(titled.free);

    // An empty code falls back to the placeholder image, and the missing title and author fall
    // back to fixed texts. The missing price makes the book free.
    const BookGridItem bare = StorePage::gridItem(QJsonObject{{"f10", ""}});
    EXPECT_EQ(bare.title, QStringLiteral("ไม่ระบุชื่อ"));
    EXPECT_EQ(bare.author, QStringLiteral("ไม่ระบุผู้แต่ง"));
    EXPECT_EQ(bare.coverUrl.toString(), "https://placeholder.example/140x190");
    EXPECT_TRUE(bare.free);
}

class StorePageTest : public ::testing::Test {
protected:
    // Opens the store as a signed-out user in a 1280 by 720 window. It then waits for the first
    // load to end, so every test starts from a settled grid.
    void SetUp() override {
        // The first route CommerceModule lists is the store page used here.
        RouteEntry store = CommerceModule::routes().front();
        app.navigate({store});
        root.resize(1280, 720);
        root.show();
        NavigationService::current().toNamed("/store");
        // qobject_cast gives null if a page of another type is current, which the assertion
        // catches.
        page = qobject_cast<StorePage*>(NavigationService::current().currentPage());
        ASSERT_NE(page, nullptr);
        controller = &registered<StoreController>();
        // The first load fails against port 9 and fills the grid with the ten placeholders.
        ASSERT_TRUE(test::spinUntil([this] { return !controller->isLoading.value(); }));
    }

    // Nothing listens on port 9: every list call fails and the placeholders stand in.
    test::TestSettings settings{QJsonObject{{"baseUrlLumaret", "http://127.0.0.1:9"},
                                            {"storeSearchUrl", "http://127.0.0.1:9"},
                                            {"pageImageServerUrl", "http://127.0.0.1:9"}}};
    // Members initialize in declaration order, so the settings above are in place before app and
    // session are built, and they are destroyed after them.
    test::SignedOutApp app;
    test::TestSession session;
    // A reference into app, valid only as long as app is.
    QWidget& root = app.root;
    StorePage* page = nullptr;
    StoreController* controller = nullptr;
};

TEST_F(StorePageTest, unreachableStoreShowsThePlaceholderBooksInFourColumns) {
    // The ten cells are the placeholder books. The first is paid, so it has no free badge.
    ASSERT_EQ(page->grid()->cells().size(), 10);
    EXPECT_FALSE(page->isShowingProgress());
    EXPECT_EQ(page->grid()->cells().at(0)->item().title, "Book Title #0");
    EXPECT_FALSE(page->grid()->cells().at(0)->hasFreeBadge());
    // The window is 1280 wide, but the capped body still lies above the 900 boundary, hence four
    // columns.
    EXPECT_EQ(page->grid()->currentLayout().columns, 4) << "the body is capped at 1000";
    EXPECT_LE(page->searchBar()->width(), StorePage::kMaxBodyWidth);
}

TEST_F(StorePageTest, submittingTheFieldSearchesWithItsText) {
    // setText does not emit textEdited, so the test emits it by hand to reach the controller the
    // way typing would.
    page->searchBar()->field()->setText(QStringLiteral("moon"));
    emit page->searchBar()->field()->textEdited(QStringLiteral("moon"));
    EXPECT_EQ(controller->searchText.value(), "moon");
    // Return starts the search at once: loading and progress are set before any event runs.
    emit page->searchBar()->field()->returnPressed();
    EXPECT_TRUE(controller->isLoading.value());
    EXPECT_TRUE(page->isShowingProgress());
    ASSERT_TRUE(test::spinUntil([this] { return !controller->isLoading.value(); }));
    // The search host is unreachable too, so the placeholders come back.
    EXPECT_EQ(page->grid()->cells().size(), 10);
}

TEST_F(StorePageTest, whileAScannedOrderIsCheckedTheScannerStaysShutAndProgressShows) {
    QWidget* checking = page->findChild<QWidget*>("orderCheckProgress");
    ASSERT_NE(checking, nullptr);
    EXPECT_FALSE(checking->isVisible());
    // The check runs as a task. Until it is awaited, the controller reports checking, which shows
    // the bar and disables the scan button.
    auto check = controller->checkOrderFromQr(QStringLiteral("ORDPAID0001"));
    ASSERT_TRUE(controller->isCheckingOrder.value());
    EXPECT_TRUE(checking->isVisible());
    EXPECT_FALSE(page->searchBar()->qrButton()->isEnabled());
    // A click on a disabled button does nothing. Processing events afterwards gives any queued
    // navigation a chance to show before the checks.
    QTest::mouseClick(page->searchBar()->qrButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(NavigationService::current().currentPage(), page) << "no second scanner opens";
    EXPECT_EQ(root.findChildren<QRScannerPage*>().size(), 0);
    // Awaiting the check ends it, after which the bar hides and the button works again.
    test::await(std::move(check));
    EXPECT_FALSE(checking->isVisible());
    EXPECT_TRUE(page->searchBar()->qrButton()->isEnabled());
}

// The check's bar lies in the gap between the search bar and the grid: it moves nothing.
TEST_F(StorePageTest, theOrderChecksBarLiesInTheGapUnderTheSearchBarAndMovesNothing) {
    QWidget* checking = page->findChild<QWidget*>("orderCheckProgress");
    ASSERT_NE(checking, nullptr);
    // Flushing events lets pending layout settle, so the geometries read below are final.
    QCoreApplication::processEvents();
    const QRect gridBefore = page->grid()->geometry();
    const QRect searchBefore = page->searchBar()->geometry();
    auto check = controller->checkOrderFromQr(QStringLiteral("ORDPAID0001"));
    ASSERT_TRUE(checking->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(page->grid()->geometry(), gridBefore);
    EXPECT_EQ(page->searchBar()->geometry(), searchBefore);
    const QRect bar = checking->geometry();
    // The bar is exactly kOrderCheckHeight tall and matches the search bar's left edge and width.
    EXPECT_EQ(bar.height(), StorePage::kOrderCheckHeight);
    EXPECT_EQ(bar.left(), searchBefore.left());
    EXPECT_EQ(bar.width(), searchBefore.width());
    EXPECT_GT(bar.top(), searchBefore.bottom());
    // The grid's geometry is in its parent's coordinates. Mapping its top-left into the bar's
    // parent puts both rectangles in one frame; mapTo needs that widget to be an ancestor of the
    // grid's parent.
    const QRect gridInBody(
        page->grid()->parentWidget()->mapTo(checking->parentWidget(), gridBefore.topLeft()),
        gridBefore.size());
    EXPECT_LT(bar.bottom(), gridInBody.top());
    test::await(std::move(check));
    QCoreApplication::processEvents();
    // Hiding the bar again must leave the grid where it was.
    EXPECT_EQ(page->grid()->geometry(), gridBefore);
}

TEST_F(StorePageTest, closingTheStoreRemovesItsController) {
    // A second route with a bare widget gives somewhere to go that is not the store.
    RouteEntry other;
    other.name = "/shelf";
    other.page = [](const RouteSettings&) { return new QWidget(); };
    RouteEntry store = CommerceModule::routes().front();
    app.navigate({store, other});
    NavigationService::current().toNamed("/store");
    ASSERT_TRUE(Registry::instance().isRegistered<StoreController>());
    // offAllNamed clears the stack, closing the store page, and the controller's registration goes
    // with it.
    NavigationService::current().offAllNamed("/shelf");
    EXPECT_FALSE(Registry::instance().isRegistered<StoreController>());
}

} // namespace
} // namespace lumaret
