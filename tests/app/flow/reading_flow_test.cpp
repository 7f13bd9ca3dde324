// The product's main road through the app's own route table: sign in, open the e-book shelf, tap
// a book and read its first page, then come back to the shelf.
#include "app_router.h"

#include "core/api/global_http_overrides.h"
#include "modules/auth/presentation/widgets/login_form.h"
#include "modules/shelf/presentation/controllers/book_reader_controller.h"
#include "modules/shelf/presentation/pages/my_shelf_page.h"
#include "modules/shelf/presentation/pages/readbook_page.h"
#include "modules/shelf/presentation/widgets/animated_book_cover.h"
#include "modules/shelf/presentation/widgets/book_page_image.h"
#include "modules/shelf/presentation/widgets/shelf_rows_view.h"
#include "shared/widgets/navigation_controller.h"

#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include "tests/app/modules/shelf/presentation/reader_services.h"
#include "tests/app/support/signed_out_app.h"
#include "tests/support/await.h"
#include "tests/support/sample_service.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// The fixture's members are initialised in declaration order: service first, then services built
// from its base URL, then the signed-out app.
class ReadingFlowTest : public ::testing::Test {
protected:
    // The order matters: the sample service must be up, the HTTP overrides installed and a
    // NavigationController registered before the app's routes are navigated. The root is shown at
    // a fixed 1280x720.
    void SetUp() override {
        ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
        GlobalHttpOverrides::install();
        Registry::instance().put(std::make_unique<NavigationController>(), true);
        app.navigate(AppRouter::routes());
        app.root.resize(1280, 720);
        app.root.show();
    }

    // Reads the current NavigationService on every call instead of caching it, so the spinUntil
    // lambdas below always see the live service.
    static NavigationService& nav() { return NavigationService::current(); }

    test::SampleService service;
    test::ReaderServices services{service.baseUrl()};
    test::SignedOutApp app;
};

TEST_F(ReadingFlowTest, signInOpenABookFromTheShelfAndReadItsFirstPage) {
    // While signed out, opening "/" ends on "/login", which the next assertion checks.
    nav().offAllNamed(QStringLiteral("/"));
    ASSERT_EQ(nav().currentRoute(), QStringLiteral("/login"));
    auto* form = nav().currentPage()->findChild<LoginForm*>();
    ASSERT_NE(form, nullptr);
    const test::SampleService::Account account = test::SampleService::demoAccount();
    form->usernameField()->setText(account.username);
    form->passwordField()->setText(account.password);
    // The sign-in goes through the real form against the sample service. The test then waits up to
    // 20 seconds for "/home".
    form->loginButton()->click();
    ASSERT_TRUE(test::spinUntil([] { return nav().currentRoute() == QStringLiteral("/home"); }, 20000));

    // offAllNamed clears the stack, so "/shelf" is the page that nav().back() returns to at the
    // end.
    nav().offAllNamed(QStringLiteral("/shelf"));
    auto* shelf = qobject_cast<MyShelfPage*>(nav().currentPage());
    ASSERT_NE(shelf, nullptr);
    // Shelf tiles arrive asynchronously. Waiting for row 0 to hold at least one tile keeps first()
    // on the next line off an empty list.
    ASSERT_TRUE(test::spinUntil([shelf] { return !shelf->rows()->tilesOfRow(0).isEmpty(); }, 20000))
        << "the demo account's books reach the shelf";
    AnimatedBookCover* tile = shelf->rows()->tilesOfRow(0).first();
    QTest::mouseClick(tile, Qt::LeftButton);

    // A QPointer turns null if the page is deleted, which the page-image wait below checks before
    // it touches the page.
    QPointer<ZiduvarAzUveRodPage> reading;
    ASSERT_TRUE(test::spinUntil(
        [&reading] {
            reading = qobject_cast<ZiduvarAzUveRodPage*>(nav().currentPage());
            // A page of the reader type can be current before its opening has ended, so the wait
            // needs both conditions.
            return reading && reading->isOpeningFinished();
        },
        30000));
    ASSERT_EQ(reading->phase(), ZiduvarAzUveRodPage::Phase::Reading);
    EXPECT_GT(reading->readerController()->totalPages, 0);
    ASSERT_TRUE(test::spinUntil(
        [&reading] {
            if (!reading)
                return false;
            // Scans every BookPageImage under the page for index 0 in state Ready. Other pages may
            // load in any order.
            for (BookPageImage* image : reading->findChildren<BookPageImage*>())
                if (image->pageIndex() == 0 && image->state() == BookPageImage::State::Ready)
                    return true;
            return false;
        },
        20000))
        << "the first page shows its picture";

    // Each turn of the wait runs pending deleteLater calls, so the reader page and its controller
    // can actually go away. The wait passes only when the route is "/shelf" again and no
    // BookReaderController is registered.
    nav().back();
    ASSERT_TRUE(test::spinUntil([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return nav().currentRoute() == QStringLiteral("/shelf") &&
               !Registry::instance().isRegistered<BookReaderController>();
    }));
}

} // namespace
} // namespace lumaret
