#include "core/auth_manager/auth_manager.h"
#include "core/storage/app_prefs.h"
#include "core/storage/secure_key_storage.h"
#include "core/storage/secure_storage_error.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include "tests/app/core/storage/fake_secure_storage.h"
#include "tests/app/core/storage/recording_preferences_store.h"
#include "tests/support/await.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace lumaret {
namespace {

// Start-up's registrations over a recording preferences file and a fake secure store, with a
// navigation that knows "/home" and "/login". Every step of logout lands in one log.
class AuthManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        _navigation.emplace(std::make_unique<NavigationService>());
        NavigationService& nav = NavigationService::current();
        nav.attach(&root);
        std::vector<RouteEntry> routes;
        for (const char* name : {"/home", "/login"})
            routes.push_back(RouteEntry{QString::fromLatin1(name),
                                        [](const RouteSettings& s) { return new QLabel(s.name); },
                                        {},
                                        {}});
        nav.setRoutes(std::move(routes));
        QObject::connect(&nav, &NavigationService::routeChanged, &root,
                         [this](const QString& route) { log << QStringLiteral("route ") + route; });
    }
    void TearDown() override {
        _navigation.reset();
        Registry::instance().reset();
    }

    AuthManager& start(const std::map<std::string, std::string>& secrets) {
        secure.entries = secrets;
        test::await(AppPrefs::init(
            std::make_unique<test::RecordingPreferencesStore>(dir.path() + "/p.ini", &log), secure.store()));
        auto* keys = Registry::instance().put<SecureKeyStorage>(
            std::make_unique<SecureKeyStorage>(secure.store()), true);
        test::await(keys->init());
        auto* auth = Registry::instance().put<AuthManager>(std::make_unique<AuthManager>());
        test::await(auth->init());
        auth->isLoggedState.subscribe(&root, [this](bool v) { log << QStringLiteral("isLogged %1").arg(v); });
        NavigationService::current().offAllNamed(QStringLiteral("/home"));
        log.clear();
        secure.log.clear();
        return *auth;
    }

    QTemporaryDir dir;
    QWidget root;
    test::FakeSecureStorage secure;
    QStringList log;
    std::optional<ScopedOverride<NavigationService>> _navigation;
};

TEST_F(AuthManagerTest, AStoredTokenMeansSignedIn) {
    const std::pair<std::map<std::string, std::string>, bool> cases[] = {
        {{{"secure_auth_token", "a"}}, true}, {{{"secure_auth_token", ""}}, false}, {{}, false}};
    for (const auto& [secrets, loggedIn] : cases) {
        AuthManager& auth = start(secrets);
        EXPECT_EQ(auth.isLogged(), loggedIn);
        EXPECT_EQ(&registered<AuthManager>(), &auth);
        Registry::instance().reset();
    }
}

TEST_F(AuthManagerTest, LogoutRunsItsStepsInOrder) {
    AuthManager& auth =
        start({{"secure_auth_token", "a"}, {"secure_refresh_token", "r"}, {"custom_unique_device_id", "d"}});
    ASSERT_TRUE(auth.isLogged());
    // Secure deletes are logged by the fake; fold them into the one log when they happen.
    test::await(auth.logout());
    QStringList expected{"remove auth_token", "remove refresh_token", "remove is_logged_in",
                         "remove user_data",  "isLogged 0",           "route /login"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(
        secure.log.filter(QStringLiteral("delete")),
        (QStringList{"delete secure_auth_token", "delete secure_refresh_token", "delete secure_user_id"}));
    EXPECT_EQ(registered<AppPrefs>().token(), std::nullopt);
    EXPECT_EQ(NavigationService::current().stack(), QStringList{"/login"});
    EXPECT_EQ(secure.entries.count("custom_unique_device_id"), 1u);

    log.clear();
    test::await(auth.logout()); // a second logout runs every step again without error
    EXPECT_EQ(log.last(), QStringLiteral("route /login"));
}

TEST_F(AuthManagerTest, LogoutStopsWhileTheTokenIsStillStored) {
    AuthManager& auth = start({{"secure_auth_token", "a"}});
    secure.stickyKeys = {"secure_auth_token"};
    EXPECT_THROW(test::await(auth.logout()), SecureStorageError);
    EXPECT_TRUE(auth.isLogged());
    EXPECT_FALSE(log.contains(QStringLiteral("route /login")));
    EXPECT_EQ(NavigationService::current().currentRoute(), QStringLiteral("/home"));
    EXPECT_EQ(registered<AppPrefs>().token(), std::nullopt); // this run forgets it anyway
}

} // namespace
} // namespace lumaret
