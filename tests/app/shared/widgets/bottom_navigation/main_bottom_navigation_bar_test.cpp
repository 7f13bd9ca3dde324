/*
 * Tests the main bottom navigation bar over the shelf module's routes plus a placeholder profile
 * route, driving NavigationService and NavigationController the way the app does. SetUp installs
 * the route table, and open() resets the stack to a single route, then looks for the bar inside
 * the page that route built. The tests cover which items each route shows and which item is
 * selected, where bottom snack bars sit relative to the bar, how taps replace the stack and set
 * the controller's index, how claim items open an overlay, and how the controller is registered
 * once. The settings point the service URL at a closed loopback port, so the shelf pages' requests
 * fail quickly instead of hanging.
 */
#include "shared/widgets/main_bottom_navigation_bar.h"
#include "shared/widgets/main_page_placeholder.h"
#include "shared/widgets/navigation_controller.h"

#include "core/localization/app_translations.h"
#include "core/localization/localization_controller.h"
#include "core/localization/localization_service.h"
#include "modules/shelf/shelf_module.h"

#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include "core/storage/app_prefs.h"

#include "tests/app/core/api/test_session.h"
#include "tests/app/core/storage/fake_secure_storage.h"
#include "tests/app/support/signed_out_app.h"
#include "tests/support/await.h"

#include "platform/navigation/snackbar_view.h"

#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// The four main routes as the app declares them, each showing the bar.
class BottomNavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The shelf module supplies its own routes; the profile route is added here as a bare
        // placeholder page named after its route, giving the four main routes the bar can switch
        // to.
        std::vector<RouteEntry> routes = ShelfModule::routes();
        routes.push_back({QStringLiteral("/profile"),
                          [](const RouteSettings& s) -> QWidget* { return new MainPagePlaceholder(s.name); },
                          {},
                          {}});
        // Every test relies on this table being installed before open() or changePage() name a
        // route.
        app.navigate(std::move(routes));
    }

    // Returns null when no page is current or the page has no bar, so callers assert before using
    // the result.
    MainBottomNavigationBar* open(const QString& route) {
        // offAllNamed leaves the named route as the only entry on the stack, so each call starts
        // from a fresh page.
        NavigationService::current().offAllNamed(route);
        // The main screens each carry one bar at their bottom.
        QWidget* page = NavigationService::current().currentPage();
        return page ? page->findChild<MainBottomNavigationBar*>() : nullptr;
    }
    // Reads item texts in index order, so comparing lists checks both the count and the order of
    // the items.
    static QStringList labels(const MainBottomNavigationBar& bar) {
        QStringList texts;
        for (int i = 0; i < bar.itemCount(); ++i)
            texts << bar.itemButton(i)->text();
        return texts;
    }

    // The shelf routes' controller asks the service at once: a closed loopback port answers fast.
    test::TestSettings settings{QJsonObject{{"baseUrlLumaret", "http://127.0.0.1:9"}}};
    // Declared after settings, so settings is constructed before the app and destroyed after it.
    test::SignedOutApp app;
};

TEST_F(BottomNavigationTest, itemsDependOnTheRoute) {
    // Registers the controller before any page builds a bar; the registry test shows that none
    // exists when a test starts.
    NavigationController::to();
    MainBottomNavigationBar* bar = open(QStringLiteral("/digital_shelf"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(labels(*bar), (QStringList{"หน้าหลัก", "ดิจิตอล บุ๊ค", "รับหนังสือ ดิจิตอลบุ๊ค"}));
    // Only the digital shelf's second item carries a child label named newBadge; on /shelf the
    // same slot has none.
    EXPECT_NE(bar->itemButton(1)->findChild<QLabel*>(QStringLiteral("newBadge")), nullptr);

    bar = open(QStringLiteral("/shelf"));
    EXPECT_EQ(labels(*bar), (QStringList{"หน้าหลัก", "อีบุ๊ค", "รับหนังสือ อีบุ๊ค"}));
    EXPECT_EQ(bar->itemButton(1)->findChild<QLabel*>(QStringLiteral("newBadge")), nullptr);

    bar = open(QStringLiteral("/home"));
    EXPECT_EQ(labels(*bar), (QStringList{"หน้าหลัก", "ดิจิตอล บุ๊ค", "อีบุ๊ค", "ข้อมูลส่วนตัว"}));

    // The labels follow the UI language without a new page.
    test::await(LocalizationController::to().changeLanguage(QStringLiteral("en")));
    // The same bar object now reports English texts, so it retranslates in place when the language
    // changes.
    EXPECT_EQ(labels(*bar), (QStringList{"Home", "Digital Book", "My Shelf", "Profile"}));
}

TEST_F(BottomNavigationTest, selectedItemFollowsTheIndexAndTheRoute) {
    struct Case {
        const char* route;
        int currentIndex;
        int selected;
    };
    // Each row gives a route, the controller index, and the expected selected item. For example,
    // /digital_shelf with index 3 selects 1, /shelf with index 2 selects 1, and /home with 7 or -1
    // falls back to 0.
    const Case cases[] = {
        {"/digital_shelf", 0, 0},
        {"/digital_shelf", 1, 1},
        {"/digital_shelf", 3, 1},
        {"/shelf", 0, 0},
        {"/shelf", 2, 1},
        {"/shelf", 1, 1},
        {"/home", 0, 0},
        {"/home", 2, 2},
        {"/profile", 3, 3},
        {"/home", 7, 0},
        {"/home", -1, 0},
        // The store and the free books are none of the bar's items, whichever was visited last.
        {"/store", 2, -1},
        {"/store", 0, -1},
        {"/freebook", 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.route) + " index " + std::to_string(c.currentIndex));
        // The static mapping is checked first, and a bar built under the same index must then
        // agree with it.
        EXPECT_EQ(MainBottomNavigationBar::selectedItem(QString::fromLatin1(c.route), c.currentIndex),
                  c.selected);
        // The bar is constructed after this, so it reads the index as already set.
        NavigationController::to().currentIndex.set(c.currentIndex);
        MainBottomNavigationBar bar(QString::fromLatin1(c.route));
        EXPECT_EQ(bar.selectedIndex(), c.selected);
    }
}

// A bottom snack bar (the shelf's download notices) stands above the bar, clear of its items, at
// 1280 and at 600 px wide.
TEST_F(BottomNavigationTest, bottomSnackBarsStandAboveTheBar) {
    // Three routes at two window widths, six layouts in all.
    for (const char* route : {"/shelf", "/home", "/profile"}) {
        for (const QSize window : {QSize(1280, 720), QSize(600, 720)}) {
            SCOPED_TRACE(std::string(route) + " " + std::to_string(window.width()));
            // Resizing and showing the real root gives the bar and the snack bar actual window
            // geometry to compare.
            app.root.resize(window);
            app.root.show();
            MainBottomNavigationBar* bar = open(QString::fromLatin1(route));
            ASSERT_NE(bar, nullptr);
            // Lets queued layout and show events run before any geometry is read.
            for (int i = 0; i < 4; ++i)
                QCoreApplication::processEvents();
            NavigationService::current().showSnackbar({QStringLiteral("ดาวน์โหลด"),
                                                       QStringLiteral("กำลังดาวน์โหลดหนังสือทั้งหมด"),
                                                       SnackPosition::Bottom});
            SnackbarView* snack = NavigationService::current().currentSnackbar();
            ASSERT_NE(snack, nullptr);
            // Maps the bar into the snack bar's parent, so both rectangles share one coordinate
            // frame.
            const QRect barInWindow(bar->mapTo(snack->parentWidget(), QPoint(0, 0)), bar->size());
            // QRect::bottom() is top + height - 1, so on a 720 px window a bar flush with the edge
            // has bottom 719, hence the + 1.
            EXPECT_EQ(barInWindow.bottom() + 1, window.height()) << "the bar is at the bottom";
            EXPECT_LT(snack->geometry().bottom(), barInWindow.top());
            for (int i = 0; i < bar->itemCount(); ++i) {
                QToolButton* item = bar->itemButton(i);
                EXPECT_FALSE(snack->geometry().intersects(
                    QRect(item->mapTo(snack->parentWidget(), QPoint(0, 0)), item->size())));
            }
        }
    }
}

TEST_F(BottomNavigationTest, tapsSwitchTheWholeStack) {
    NavigationController& controller = NavigationController::to();
    EXPECT_EQ(controller.currentIndex.value(), 0);
    NavigationService& nav = NavigationService::current();

    struct Case {
        const char* from;
        int item;
        const char* to;
        int index;
    };
    // Item numbers count within the bar of the route in from. For example, on /shelf item 1 is the
    // shelf's own item, so the tap lands on /shelf with main index 2.
    const Case cases[] = {
        {"/home", 1, "/digital_shelf", 1},
        {"/home", 2, "/shelf", 2},
        {"/home", 3, "/profile", 3},
        {"/profile", 0, "/home", 0},
        {"/shelf", 1, "/shelf", 2},
        {"/shelf", 0, "/home", 0},
        {"/digital_shelf", 1, "/digital_shelf", 1},
        {"/digital_shelf", 0, "/home", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " item " + std::to_string(c.item));
        MainBottomNavigationBar* bar = open(QString::fromLatin1(c.from));
        ASSERT_NE(bar, nullptr);
        // A detail page pushed on top proves that the tap clears the whole stack, not just the top
        // page.
        nav.push(new QLabel(QStringLiteral("on top")), QStringLiteral("/detail"));
        bar->itemButton(c.item)->click();
        EXPECT_EQ(nav.stack(), QStringList{QString::fromLatin1(c.to)});
        EXPECT_EQ(controller.currentIndex.value(), c.index);
    }
}

TEST_F(BottomNavigationTest, theShownScreenAndBadIndexesChangeNothing) {
    NavigationController& controller = NavigationController::to();
    NavigationService& nav = NavigationService::current();
    // Index 2 opens /shelf, which becomes the reference page for the rest of the test.
    controller.changePage(2);
    QWidget* shelf = nav.currentPage();
    ASSERT_EQ(nav.currentRoute(), "/shelf");

    controller.changePage(2);
    // The same widget pointer means re-selecting the shown index does not rebuild the page.
    EXPECT_EQ(nav.currentPage(), shelf);
    // Indexes below 0 or above 3 leave both the page and the stored index unchanged.
    for (const int bad : {-1, 4, 99}) {
        controller.changePage(bad);
        EXPECT_EQ(nav.currentPage(), shelf);
        EXPECT_EQ(controller.currentIndex.value(), 2);
    }
}

TEST_F(BottomNavigationTest, claimItemsOpenTheClaimDialog) {
    NavigationService& nav = NavigationService::current();
    for (const char* route : {"/shelf", "/digital_shelf"}) {
        SCOPED_TRACE(route);
        MainBottomNavigationBar* bar = open(QString::fromLatin1(route));
        ASSERT_NE(bar, nullptr);
        // On both shelf routes item 2 is the claim item; it opens an overlay and leaves the route
        // as it was.
        bar->itemButton(2)->click();
        EXPECT_TRUE(nav.isOverlayOpen());
        EXPECT_EQ(nav.currentRoute(), QString::fromLatin1(route));
        // Here back closes the overlay, so the next route starts without one open.
        nav.back();
        EXPECT_FALSE(nav.isOverlayOpen());
    }
}

TEST_F(BottomNavigationTest, toRegistersOneForTheWholeRun) {
    Registry& registry = Registry::instance();
    // Each test starts with no controller registered; to() creates and registers one on first use.
    ASSERT_FALSE(registry.isRegistered<NavigationController>());
    NavigationController& first = NavigationController::to();
    EXPECT_EQ(&NavigationController::to(), &first);
    // A whole-run controller survives the route that happened to be open.
    open(QStringLiteral("/home"));
    open(QStringLiteral("/shelf"));
    // Switching routes twice leaves the first instance in the registry.
    EXPECT_EQ(registry.tryFind<NavigationController>(), &first);
    // A plain remove is refused for this controller, while remove with true succeeds.
    EXPECT_FALSE(registry.remove<NavigationController>());
    EXPECT_TRUE(registry.remove<NavigationController>(true));
}

} // namespace
} // namespace lumaret
