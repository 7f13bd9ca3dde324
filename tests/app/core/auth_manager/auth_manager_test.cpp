/*
 * Drives the sign-in manager through start-up and sign-out over a preferences file that records
 * its writes and a fake secure store. Each test registers preferences, key storage and the manager
 * in start-up's order, lands on "/home" and clears the logs, so the logs then hold only what the
 * test triggers. Preference writes, login-state changes and route changes share one log, which
 * lets a test check their relative order; the fake logs secure-store calls separately.
 */
#include "core/auth_manager/auth_manager.h"
#include "core/storage/app_prefs.h"
#include "core/storage/secure_key_storage.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include "tests/app/core/storage/fake_secure_storage.h"
#include "tests/app/core/storage/recording_preferences_store.h"
#include "tests/support/await.h"

#include <QFile>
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
    // A navigation service knowing only "/home" and "/login", each route showing a label of its
    // name, attached to a root widget; each route change is appended to the shared log.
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
    // Navigation goes first, then the registry is emptied so the next test starts with nothing
    // registered.
    void TearDown() override {
        _navigation.reset();
        Registry::instance().reset();
    }

    // The secure entries are set before AppPrefs and the key storage read them, and the manager's
    // init runs last so it sees both.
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
        // Drops what start-up and the move to "/home" logged, so the assertions see only later
        // steps.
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
        // Emptied between cases so the next start registers fresh instances.
        Registry::instance().reset();
    }
}

TEST_F(AuthManagerTest, LogoutRunsItsStepsInOrder) {
    AuthManager& auth =
        start({{"secure_auth_token", "a"}, {"secure_refresh_token", "r"}, {"custom_unique_device_id", "d"}});
    ASSERT_TRUE(auth.isLogged());
    // Secure deletes are logged by the fake; fold them into the one log when they happen.
    test::await(auth.logout());
    // The signed-out mark is written before any token is removed, and the state change and the
    // move to "/login" come only after every removal.
    QStringList expected{"set signed_out",      "remove auth_token", "remove refresh_token",
                         "remove is_logged_in", "remove user_data",  "isLogged 0",
                         "route /login"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(
        secure.log.filter(QStringLiteral("delete")),
        (QStringList{"delete secure_auth_token", "delete secure_refresh_token", "delete secure_user_id"}));
    EXPECT_EQ(registered<AppPrefs>().token(), std::nullopt);
    EXPECT_EQ(NavigationService::current().stack(), QStringList{"/login"});
    // Sign-out leaves the device id in the secure store.
    EXPECT_EQ(secure.entries.count("custom_unique_device_id"), 1u);

    log.clear();
    test::await(auth.logout()); // a second logout runs every step again without error
    EXPECT_EQ(log.last(), QStringLiteral("route /login"));
}

// A keyring that answers "not found" and "deleted" while keeping the tokens (locked), or a token
// that survives every delete: the sign-out goes through to "/login" all the same, and the next
// start, with the store answering again, is signed out and deletes what was left.
TEST_F(AuthManagerTest, ASignOutHoldsWhileTheStoreKeepsTheTokens) {
    const std::map<std::string, std::string> session = {{"secure_auth_token", "a"},
                                                        {"secure_refresh_token", "r"}};
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked keyring" : "sticky token");
        AuthManager& auth = start(session);
        ASSERT_TRUE(auth.isLogged());
        secure.locked = locked;
        if (!locked)
            secure.stickyKeys = {"secure_auth_token"};
        test::await(auth.logout());
        EXPECT_FALSE(auth.isLogged());
        EXPECT_EQ(NavigationService::current().stack(), QStringList{"/login"});
        EXPECT_EQ(registered<AppPrefs>().token(), std::nullopt);
        ASSERT_EQ(secure.entries.count("secure_auth_token"), 1u) << "the store kept the token";

        Registry::instance().reset();
        secure.locked = false;
        secure.stickyKeys.clear();
        // Restarts from whatever the store kept; the preferences file at the same path still holds
        // what the logout wrote there.
        const std::map<std::string, std::string> kept = secure.entries;
        AuthManager& next = start(kept);
        // Though the token is still stored, the new start is signed out and removes both leftover
        // tokens.
        EXPECT_FALSE(next.isLogged());
        EXPECT_EQ(registered<AppPrefs>().token(), std::nullopt);
        EXPECT_EQ(secure.entries.count("secure_auth_token"), 0u);
        EXPECT_EQ(secure.entries.count("secure_refresh_token"), 0u);
        Registry::instance().reset();
        // Removed so the second pass starts without the first pass's preferences.
        QFile::remove(dir.path() + "/p.ini");
    }
}

} // namespace
} // namespace lumaret
