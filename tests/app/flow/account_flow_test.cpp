// A new reader's first visit through the app's own route table: register, land on the home page,
// move along the bottom bar, claim a book by its code, sign out.
#include "app_router.h"

#include "core/api/global_http_overrides.h"
#include "core/auth_manager/auth_manager.h"
#include "core/localization/app_translations.h"
#include "core/localization/localization_controller.h"
#include "core/localization/localization_service.h"
#include "core/storage/app_prefs.h"
#include "core/storage/secure_key_storage.h"
#include "modules/auth/presentation/pages/login_page.h"
#include "modules/auth/presentation/pages/profile_page.h"
#include "modules/auth/presentation/pages/register_page.h"
#include "shared/widgets/claim_book_dialog.h"
#include "shared/widgets/custom_dialog_card.h"
#include "shared/widgets/main_bottom_navigation_bar.h"
#include "shared/widgets/navigation_controller.h"

#include "platform/navigation/navigation_service.h"
#include "platform/navigation/overlay_handle.h"
#include "platform/registry/registry.h"

#include "tests/app/core/api/test_session.h"
#include "tests/app/core/storage/fake_secure_storage.h"
#include "tests/app/support/signed_out_app.h"
#include "tests/support/await.h"
#include "tests/support/sample_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// Members are built in order: the sample service, settings pointing baseUrlLumaret at it, then the
// signed-out app; root and snacks are references into that app.
class AccountFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops the test at once when the sample service did not start, showing its error.
        ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
        GlobalHttpOverrides::install();
        // The bar and the test read the current tab through NavigationController::to(), so it must
        // be registered before any page is shown.
        Registry::instance().put(std::make_unique<NavigationController>(), true);
        app.navigate(AppRouter::routes());
    }

    // Compares against the navigation service's current route, not the page type.
    static bool on(const QString& route) { return NavigationService::current().currentRoute() == route; }
    // The bar at the bottom of the main screen shown now.
    static MainBottomNavigationBar* bar() {
        QWidget* page = NavigationService::current().currentPage();
        // Null when no page is shown, so callers assert before clicking.
        return page ? page->findChild<MainBottomNavigationBar*>() : nullptr;
    }

    test::SampleService service;
    test::TestSettings settings{QJsonObject{{"baseUrlLumaret", service.baseUrl()}}};
    test::SignedOutApp app;
    QWidget& root = app.root;
    QStringList& snacks = app.snacks;
};

TEST_F(AccountFlowTest, registerMoveAlongTheBarClaimABookAndSignOut) {
    NavigationService& nav = NavigationService::current();
    // Clearing the stack and opening the root route with no stored session must end on the login
    // page.
    nav.offAllNamed(QStringLiteral("/"));
    ASSERT_TRUE(on(QStringLiteral("/login"))) << "no stored session: the root route leads to the login";
    auto* login = qobject_cast<LoginPage*>(nav.currentPage());
    ASSERT_NE(login, nullptr);

    // Register through the login page's link.
    emit login->registerLine()->linkActivated(QStringLiteral("register"));
    ASSERT_TRUE(on(QStringLiteral("/register")));
    auto* signUp = qobject_cast<RegisterPage*>(nav.currentPage());
    ASSERT_NE(signUp, nullptr);
    signUp->usernameField()->setText(QStringLiteral("first.reader"));
    signUp->passwordField()->setText(QStringLiteral("reading-2568"));
    signUp->confirmPasswordField()->setText(QStringLiteral("reading-2568"));
    signUp->nameField()->setText(QStringLiteral("First Reader"));
    // Registration runs against the sample service; the wait below polls up to 15 seconds and, on
    // timeout, prints the snackbar messages shown meanwhile.
    signUp->registerButton()->click();
    ASSERT_TRUE(test::spinUntil([] { return on(QStringLiteral("/home")); }, 15000))
        << snacks.join('\n').toStdString();
    ASSERT_TRUE(registered<AppPrefs>().token().has_value());
    const QString token = *registered<AppPrefs>().token();
    EXPECT_FALSE(token.isEmpty());
    // After sign-up the stack holds only /home, so registration replaced every earlier page.
    EXPECT_EQ(nav.stack(), QStringList{QStringLiteral("/home")});

    // Along the bar: the e-book shelf, then its claim item.
    ASSERT_NE(bar(), nullptr);
    // On the home bar index 2 opens the shelf; on the shelf's bar of three items the same index
    // opens the claim dialog instead of navigating.
    bar()->itemButton(2)->click();
    ASSERT_TRUE(on(QStringLiteral("/shelf")));
    EXPECT_EQ(NavigationController::to().currentIndex.value(), 2);
    ASSERT_EQ(bar()->itemCount(), 3);
    bar()->itemButton(2)->click();
    ASSERT_TRUE(nav.isOverlayOpen());
    auto* claim = root.findChild<ClaimBookDialog*>();
    ASSERT_NE(claim, nullptr);
    claim->codeField()->setText(QStringLiteral("lm-1234 567890"));
    // The field rewrites what is typed: letters upper-cased, hyphen and spaces dropped, so
    // "lm-1234 567890" reads "LM1234567890".
    EXPECT_EQ(claim->codeField()->text(), QStringLiteral("LM1234567890"));
    // Cleared so the first snackbar afterwards is the claim's own answer.
    snacks.clear();
    claim->claimButton()->click();
    // The dialog closes only once the claim call has returned.
    ASSERT_TRUE(test::spinUntil([&nav] { return !nav.isOverlayOpen(); }, 15000));
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_TRUE(snacks.first().startsWith(QStringLiteral("สำเร็จ | "))) << snacks.first().toStdString();

    // The claimed book now belongs to the new account.
    const auto [status, body] = service.call("GET", "/q58/v1/q58i075-my-ebooks", {}, "application/json",
                                             {{"Authorization", ("Bearer " + token).toUtf8()}});
    // Asks the service directly with the stored token, bypassing the app, so ownership is checked
    // at its source; the body is matched as plain text.
    ASSERT_EQ(status, 200);
    EXPECT_TRUE(body.contains("1006")) << body.toStdString();

    // Home, then the profile, and out.
    bar()->itemButton(0)->click();
    ASSERT_TRUE(on(QStringLiteral("/home")));
    // The home bar has a fourth item, index 3, which leads to the profile.
    bar()->itemButton(3)->click();
    ASSERT_TRUE(on(QStringLiteral("/profile")));
    auto* profile = qobject_cast<ProfilePage*>(nav.currentPage());
    ASSERT_NE(profile, nullptr);
    ASSERT_NE(profile->logoutButton(), nullptr);
    profile->logoutButton()->click();
    // Signing out asks first.
    ASSERT_TRUE(nav.isOverlayOpen());
    auto* confirm = root.findChild<CustomDialogCard*>();
    ASSERT_NE(confirm, nullptr);
    // Confirming starts the sign-out; the route switches to /login once it completes.
    confirm->confirmButton()->click();
    ASSERT_TRUE(test::spinUntil([] { return on(QStringLiteral("/login")); }, 10000));
    // The profile's synchronisation may still have a call out, answered 401 now that the session
    // is gone; its sign-out of nobody finishes before the app goes.
    test::spinUntil([] { return false; }, 1000);
    // An absent token and an empty one both count as signed out.
    EXPECT_TRUE(!registered<AppPrefs>().token() || registered<AppPrefs>().token()->isEmpty());
    EXPECT_FALSE(registered<AuthManager>().isLogged());
    // Signing out leaves /login as the only page on the stack.
    EXPECT_EQ(nav.stack(), QStringList{QStringLiteral("/login")});
}

} // namespace
} // namespace lumaret
