/*
 * Drives the login page over the sample service and checks what a sign-in leaves behind. SetUp
 * builds the auth module's routes plus a plain label for "/home", replaces the stack with "/login"
 * and keeps the page. signIn types into the form's fields and clicks its button as a user would.
 * One test follows a successful sign-in through the loading state to the home route, the stored
 * token, the secure store and the stored profile. Another runs each failure case and checks that
 * the snack names it and that no part of a session is stored; a third checks the failure texts in
 * both languages.
 */
#include "modules/auth/auth_module.h"
#include "modules/auth/presentation/controllers/login_controller.h"
#include "modules/auth/presentation/pages/login_page.h"
#include "modules/auth/presentation/widgets/login_form.h"

#include "core/auth_manager/auth_manager.h"
#include "core/localization/app_translations.h"
#include "core/storage/app_prefs.h"
#include "core/storage/secure_key_storage.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"
#include "shared/widgets/navigation_controller.h"

#include "tests/app/core/api/test_session.h"
#include "tests/app/core/storage/fake_secure_storage.h"
#include "tests/app/support/signed_out_app.h"
#include "tests/support/await.h"
#include "tests/support/sample_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// The login route over the sample service, with the app's preferences, a fake secure store and
// a navigation that knows "/login" and "/home".
class LoginPageTest : public ::testing::Test {
protected:
    // The service must be running before any route is built, and an ASSERT in SetUp ends the test,
    // so no case runs without a page. The page pointer comes from the navigation's current page
    // after offAllNamed, so it is null if "/login" produced a widget of another type.
    void SetUp() override {
        ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
        AuthScreens screens;
        screens.loginPage = &LoginPage::create;
        screens.bindLogin = &LoginPage::bind;
        std::vector<RouteEntry> routes = AuthModule::routes(std::move(screens));
        // The home route only has to exist and be reachable: a label showing the route name is
        // enough to tell that navigation arrived there.
        routes.push_back(
            {QStringLiteral("/home"), [](const RouteSettings& s) { return new QLabel(s.name); }, {}, {}});
        app.navigate(std::move(routes));
        NavigationService& nav = NavigationService::current();
        nav.offAllNamed(QStringLiteral("/login"));
        page = qobject_cast<LoginPage*>(nav.currentPage());
        ASSERT_NE(page, nullptr);
    }
    // Both fields are filled before the click, because the click is what starts the sign-in. The
    // method returns while the sign-in is still under way, so callers wait for its outcome with
    // spinUntil.
    void signIn(const QString& username, const QString& password) {
        page->form()->usernameField()->setText(username);
        page->form()->passwordField()->setText(password);
        page->form()->loginButton()->click();
    }
    bool secureHas(const std::string& key) const { return app.secureHas(key); }

    test::SampleService service;
    // Points the app's main API base URL at the running sample service. It is declared after
    // service so that service.baseUrl() is ready, since members are initialised in declaration
    // order.
    test::TestSettings settings{QJsonObject{{"baseUrlLumaret", service.baseUrl()}}};
    test::SignedOutApp app;
    // References into the signed-out app, so tests read the fake secure store, the auth manager
    // and the shown snacks directly.
    test::FakeSecureStorage& secure = app.secure;
    AuthManager* auth = app.auth;
    LoginPage* page = nullptr;
    QStringList& snacks = app.snacks;
};

TEST_F(LoginPageTest, signInStoresTheSessionAndOpensHome) {
    const test::SampleService::Account account = test::SampleService::demoAccount();
    LoginController& controller = LoginController::to();
    // The bar of a previous session had moved on; the new account gets a fresh one.
    Registry::instance().put(std::make_unique<NavigationController>(), true)->currentIndex.set(2);
    signIn(account.username, account.password);

    // From the click until the answer, the button cannot start a second sign-in.
    ASSERT_TRUE(controller.isLoading.value());
    EXPECT_FALSE(page->form()->loginButton()->isEnabled());
    EXPECT_FALSE(page->form()->progressIndicator()->isHidden());

    // Turns the event loop for up to 10000 ms until the route is "/home", so the network replies
    // and the navigation can run in between.
    ASSERT_TRUE(
        test::spinUntil([] { return NavigationService::current().currentRoute() == "/home"; }, 10000));
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join('\n').toStdString();
    // Once the login route is left, the login controller is unregistered. The navigation
    // controller stays registered with its index back at 0, and it cannot be removed.
    EXPECT_FALSE(Registry::instance().isRegistered<LoginController>());
    ASSERT_TRUE(Registry::instance().isRegistered<NavigationController>());
    EXPECT_EQ(NavigationController::to().currentIndex.value(), 0);
    EXPECT_FALSE(Registry::instance().remove<NavigationController>()) << "registered for the whole run";

    // The token must be present and non-empty in the preferences, stored under secure_auth_token,
    // and identical in both places.
    AppPrefs& prefs = registered<AppPrefs>();
    ASSERT_TRUE(prefs.token().has_value());
    EXPECT_FALSE(prefs.token()->isEmpty());
    EXPECT_TRUE(secureHas("secure_auth_token"));
    EXPECT_EQ(QString::fromStdString(secure.entries["secure_auth_token"]), *prefs.token());
    EXPECT_TRUE(auth->isLogged());
    EXPECT_TRUE(prefs.store().value(QStringLiteral("is_logged_in")).toBool());

    // The stored profile is the service's own answer for the signed-in account.
    ASSERT_TRUE(prefs.userJson().has_value());
    const QJsonObject user = QJsonDocument::fromJson(prefs.userJson()->toUtf8()).object();
    // Exactly one profile request went out, and it carried the new token as a bearer. The test
    // then asks the service itself for the same profile and compares the stored JSON object with
    // that answer.
    const QList<test::SampleRequest> profile = service.requests(QStringLiteral("/k47/v1/myuser"));
    ASSERT_EQ(profile.size(), 1);
    EXPECT_EQ(profile[0].header("authorization"), "Bearer " + *prefs.token());
    const auto [status, body] = service.call("GET", "/k47/v1/myuser", {}, "application/json",
                                             {{"Authorization", ("Bearer " + *prefs.token()).toUtf8()}});
    ASSERT_EQ(status, 200);
    EXPECT_EQ(user, QJsonDocument::fromJson(body).object());
    EXPECT_TRUE(user.contains(QStringLiteral("id")));
}

// Only a sign-in the service refused is a wrong user name or password; a failing service or
// secure store says what failed.
TEST_F(LoginPageTest, aFailedSignInShowsWhatFailedAndLeavesNothingStored) {
    const test::SampleService::Account account = test::SampleService::demoAccount();
    const QString refused = QStringLiteral("Login Failed | ชื่อผู้ใช้หรือรหัสผ่านไม่ถูกต้อง");
    const QString connection = QStringLiteral("Login Failed | เกิดข้อผิดพลาดในการเชื่อมต่อ");
    const QString keyring = QStringLiteral("Login Failed | ไม่สามารถเข้าถึงที่จัดเก็บข้อมูลที่ปลอดภัยได้");
    // Each case sets how the service or the store fails, how many profile requests are expected,
    // and the single snack that must be shown.
    struct Case {
        const char* name;
        QString username;
        QString password;
        const char* failingPath; // answered 503 once
        bool keyringLocked;
        // 1 only where the tokens were issued and the profile request that followed failed.
        int profileCalls;
        QString snack;
        bool unreachable = false; // the main API at a closed port: no answer at all
    };
    const Case cases[] = {
        {"wrong password", account.username, QStringLiteral("not-the-password"), nullptr, false, 0, refused},
        {"empty fields", QString(), QString(), nullptr, false, 0, refused},
        {"service failing at the sign-in", account.username, account.password, "/k47/v1/login", false, 0,
         connection},
        {"profile failing after the tokens", account.username, account.password, "/k47/v1/myuser", false, 1,
         connection},
        {"keyring locked", account.username, account.password, nullptr, true, 0, keyring},
        {"no connection", account.username, account.password, nullptr, false, 0, connection, true},
    };
    // All cases share one page. Each pass therefore clears the snacks, the service's logged
    // requests and its failure rules, and resets the base URL, so an earlier case's unreachable
    // URL or leftover rule cannot reach the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snacks.clear();
        service.clearRequests();
        service.clearMisbehaviour();
        secure.locked = c.keyringLocked;
        const QString mainApi = c.unreachable ? QStringLiteral("http://127.0.0.1:9") : service.baseUrl();
        // Awaited, so the base URL is in place before the click; across the cases only the first
        // argument, the main API, changes.
        test::await(registered<AppPrefs>().updateBaseUrls(mainApi, {}, {}, {}, {}));
        if (c.failingPath) {
            ASSERT_TRUE(service.setMisbehaviour(
                {QString::fromLatin1(c.failingPath), QStringLiteral("status"), 0, 1, 503}));
        }
        signIn(c.username, c.password);
        ASSERT_TRUE(test::spinUntil([this] { return !snacks.isEmpty(); }, 10000));
        // Unlocked once the outcome is shown, so the checks below and the later cases read the
        // store normally.
        secure.locked = false;
        EXPECT_EQ(snacks, QStringList{c.snack});
        const QList<test::SampleRequest> logins = service.requests(QStringLiteral("/k47/v1/login"));
        // With the main API unreachable, no login request reaches the sample service, so there is
        // no body to inspect.
        ASSERT_EQ(logins.size(), c.unreachable ? 0 : 1);
        if (!c.unreachable) {
            // The user name is sent percent-encoded as a form field followed by '&'. For the
            // empty-fields case this matches "username=&".
            EXPECT_TRUE(logins[0].body.contains("username=" + QUrl::toPercentEncoding(c.username) + "&"));
        }
        EXPECT_EQ(service.requests(QStringLiteral("/k47/v1/myuser")).size(), c.profileCalls);

        EXPECT_EQ(NavigationService::current().currentRoute(), "/login");
        EXPECT_FALSE(LoginController::to().isLoading.value());
        EXPECT_TRUE(page->form()->loginButton()->isEnabled());
        AppPrefs& prefs = registered<AppPrefs>();
        // A token that is absent or empty both count as nothing stored.
        EXPECT_TRUE(!prefs.token() || prefs.token()->isEmpty());
        EXPECT_FALSE(secureHas("secure_auth_token"));
        EXPECT_FALSE(secureHas("secure_refresh_token"));
        EXPECT_FALSE(prefs.userJson().has_value());
        EXPECT_FALSE(prefs.store().value(QStringLiteral("is_logged_in")).toBool());
        EXPECT_FALSE(auth->isLogged());
    }
}

// The failure texts beyond the refused sign-in exist in both languages.
TEST(LoginFailureTexts, everyFailureHasItsTextInThaiAndEnglish) {
    // The three failures other than Refused are each checked in Thai and then in English.
    for (const LoginController::Failure failure :
         {LoginController::Failure::Connection, LoginController::Failure::SecureStorage,
          LoginController::Failure::Unexpected}) {
        QStringList seen;
        for (const char* language : {"th", "en"}) {
            // Re-initialising the localisation with the translation tables switches the language
            // before each messageOf call.
            test::registeredLocalization().init(AppTranslations::tables(), QString::fromLatin1(language));
            const QString text = LoginController::messageOf(failure);
            EXPECT_FALSE(text.isEmpty());
            EXPECT_FALSE(text.startsWith(QStringLiteral("login_"))) << "a key without its text";
            seen << text;
        }
        // seen[0] is the Thai text and seen[1] the English one. messageOf(Refused) is read in
        // English here, the language left by the inner loop, and compared with the Thai text.
        EXPECT_NE(seen[0], seen[1]);
        EXPECT_NE(seen[0], LoginController::messageOf(LoginController::Failure::Refused));
    }
    // This test has no fixture, so it resets the registry itself, and nothing it registered
    // reaches later tests.
    Registry::instance().reset();
}

} // namespace
} // namespace lumaret
