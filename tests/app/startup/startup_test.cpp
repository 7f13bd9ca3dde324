/*
 * Drives AppStartup::main() end to end and checks the step names it records in steps(), what it
 * leaves in the Registry, which view ends up under the parent widget, and how it recovers from
 * damaged preferences and wishlist databases. The fixture points every server at a closed loopback
 * port and installs a FakeClock and a fresh NavigationService as scoped overrides. Tests answer
 * the Firebase plug-in channels through the fake secure storage's plugin side. Tests that start
 * more than once drop the navigation, the Registry and the crash and analytics services between
 * rounds, as TearDown does at the end.
 */
#include "app_startup.h"
#include "core/auth_manager/auth_manager.h"
#include "core/constants/app_settings.h"
#include "core/localization/localization_controller.h"
#include "core/services/analytics_service.h"
#include "core/services/crashlytics_service.h"
#include "core/storage/app_prefs.h"
#include "core/storage/db_helper.h"
#include "core/storage/preferences_store.h"
#include "core/storage/secure_key_storage.h"
#include "modules/shelf/data/services/book_download_service.h"
#include "modules/video_player/data/services/free_epub_files.h"
#include "modules/wishlist/presentation/controllers/wishlist_controller.h"
#include "shared/widgets/navigation_controller.h"
#include "shared/widgets/splash_view.h"
#include "shared/widgets/startup_error_view.h"
#include "tests/app/core/storage/fake_secure_storage.h"
#include "tests/support/await.h"

#include "lumaret/plugins/firebase_core_channel.h"
#include "lumaret/plugins/firebase_crashlytics_channel.h"

#include "platform/async/fake_clock.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"
#include "platform/sqlite/database_factory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace lumaret {
namespace {

using namespace std::chrono_literals;

// Each test gets its own temporary folder, clock and widgets. Process-wide state (Registry, crash
// and analytics services, the preferences file at its default path, environment variables) is
// cleared explicitly in TearDown, because destroying the members does not clear it.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every server role at a closed loopback port: the configuration fetch fails at once.
        QFile file(dir.filePath("settings.json"));
        // A failed ASSERT here only leaves SetUp, and gtest then skips the test body. TearDown
        // still runs, and resetting an empty optional override does nothing.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"baseUrlLumaret": "http://127.0.0.1:9", "archiveServerUrl": "http://127.0.0.1:9"})");
        file.close();
        // AppSettings is read from the file named by this variable. The reload below makes the
        // just-written URLs take effect for this test.
        qputenv("LUMARET_SETTINGS", dir.filePath("settings.json").toUtf8());
        AppSettings::reload();
        // With auto-advance on, sleeps during start-up need no manual stepping. The splash test
        // turns it off to hold the clock still.
        clock.setAutoAdvance(true);
        _clockOverride.emplace(clock);
        _navigation.emplace(std::make_unique<NavigationService>());
    }
    // Drops the navigation before the Registry and restores the clock last. The preferences file
    // is removed so that a value written by one test, such as the saved language, cannot reach the
    // next. The settings variable is unset and reloaded so later suites see the default settings.
    void TearDown() override {
        _navigation.reset();
        Registry::instance().reset();
        CrashlyticsService::reset();
        AnalyticsService::reset();
        _clockOverride.reset();
        QFile::remove(PreferencesStore::defaultPath());
        qunsetenv("LUMARET_SETTINGS");
        AppSettings::reload();
    }

    // Answers the Firebase core channels as the host's core plug-in does.
    void answerFirebaseCore() {
        // Both core channels answer every call with an empty map. With that reply the start
        // records the "firebase" step; without it the whole Firebase group is skipped, as the
        // failing-core test shows.
        for (const char* name :
             {firebase_core::kInitializeCoreChannel, firebase_core::kInitializeAppChannel}) {
            auto channel = std::make_unique<PluginMethodChannel>(secure.pluginSide(), name);
            channel->setMethodCallHandler([](const MethodCall&, const MethodResult& result) {
                result.success(EncodableValue(EncodableMap{}));
            });
            // The channels are kept in firebaseCore so their handlers keep answering for the whole
            // test.
            firebaseCore.push_back(std::move(channel));
        }
    }

    // Answers crash reporting as its plug-in does and notes the fatal flag of every recorded error.
    void answerCrashReporting() {
        // Crash reporting sits behind the core step, so the core channels are answered first. A
        // test should call only one of these two helpers, or the core channels would be registered
        // twice.
        answerFirebaseCore();
        auto channel =
            std::make_unique<PluginMethodChannel>(secure.pluginSide(), firebase_crashlytics::kChannel);
        // For recordError calls, reads "fatal" and "exception" from the argument map. A missing
        // map or key counts as non-fatal with an empty reason, so each recorded error adds exactly
        // one entry to both fatalFlags and reasons, and the two lists stay index-aligned.
        channel->setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
            if (call.method == "Crashlytics#recordError") {
                const auto* map = call.arguments.getIf<EncodableMap>();
                // The default-constructed iterator is only chosen when there is no map. The `map
                // &&` guard on the next line keeps it from being compared or dereferenced.
                const auto it = map ? map->find(EncodableValue("fatal")) : EncodableMap::const_iterator{};
                const bool* fatal = map && it != map->end() ? it->second.getIf<bool>() : nullptr;
                fatalFlags.push_back(fatal && *fatal);
                const auto message =
                    map ? map->find(EncodableValue("exception")) : EncodableMap::const_iterator{};
                const std::string* text =
                    map && message != map->end() ? message->second.getIf<std::string>() : nullptr;
                reasons << (text ? QString::fromStdString(*text) : QString());
            }
            // Every method, recognised or not, is answered with success, so the crash service
            // never sees an unanswered call.
            result.success();
        });
        firebaseCore.push_back(std::move(channel));
    }

    // Waits for the whole start, including any failure path, and returns the step names in the
    // order they ran.
    QStringList start(AppStartup& startup) {
        test::await(startup.main());
        return startup.steps();
    }

    // Holds settings.json for the whole test. It is removed with the fixture.
    QTemporaryDir dir;
    FakeClock clock;
    // Both overrides are optional so SetUp can construct them after the settings are in place and
    // TearDown can end them in a chosen order.
    std::optional<ScopedOverride<Clock>> _clockOverride;
    std::optional<ScopedOverride<NavigationService>> _navigation;
    test::FakeSecureStorage secure;
    std::vector<std::unique_ptr<PluginMethodChannel>> firebaseCore;
    // Filled by the crash-reporting handler, one entry per recordError call, index-aligned with
    // reasons.
    std::vector<bool> fatalFlags;
    QStringList reasons;
    // The parent handed to AppStartup. Tests inspect its children for the shell, splash and error
    // views.
    QWidget root;
};

// Only the core channels are answered. The "firebase" step is therefore recorded, then crash
// reporting fails and the rest of the group is skipped without any failure for the start as a
// whole.
TEST_F(StartupTest, runsEveryStepInOrderAndStopsTheFirebaseGroupAtItsFirstFailure) {
    answerFirebaseCore();
    AppStartup startup(&root);
    const QStringList steps = start(startup);
    const QStringList expected{"bindings",
                               "sqlite",
                               "databaseFactory",
                               "imageCache",
                               "splash",
                               "frameWait",
                               "dateFormats",
                               "firebase",
                               "httpOverrides",
                               "errorHooks",
                               "preferences",
                               "remoteConfig",
                               "localization",
                               "LocalizationController",
                               "SecureKeyStorage",
                               "AuthManager",
                               "NavigationController",
                               "WishlistController",
                               "BookDownloadService",
                               "MyApp"};
    EXPECT_EQ(steps, expected) << "crash reporting has no native side, so analytics is never reached";
    EXPECT_TRUE(startup.failure().isEmpty());
    EXPECT_FALSE(CrashlyticsService::isInitialized());
    EXPECT_FALSE(AnalyticsService::isInitialized());
    EXPECT_TRUE(clock.sleeps().contains(100)) << "a hidden window produces no frames: the fixed wait";

    auto& registry = Registry::instance();
    EXPECT_TRUE(registry.isRegistered<AppPrefs>());
    EXPECT_TRUE(registry.isRegistered<LocalizationController>());
    EXPECT_TRUE(registry.isRegistered<SecureKeyStorage>());
    EXPECT_TRUE(registry.isRegistered<AuthManager>());
    EXPECT_TRUE(registry.isRegistered<BookDownloadService>());
    ASSERT_TRUE(registry.isRegistered<NavigationController>());
    // The navigation controller starts on its first tab.
    EXPECT_EQ(NavigationController::to().currentIndex.value(), 0);
    // remove() refusing to drop an entry means start-up put it as a whole-run entry.
    EXPECT_FALSE(registry.remove<NavigationController>()) << "registered for the whole run";
    EXPECT_FALSE(registry.remove<SecureKeyStorage>()) << "registered for the whole run";
    // The start ends with the shell shown under root, and the splash either deleted or hidden.
    EXPECT_TRUE(startup.shell() && startup.shell()->isVisibleTo(&root));
    EXPECT_TRUE(root.findChildren<SplashView*>().isEmpty() ||
                !root.findChildren<SplashView*>().first()->isVisibleTo(&root));
}

// A free-EPUB download killed part-way leaves its scratch file in the documents folder, where it
// stayed until the next EPUB download; the start removes it, and nothing a user or another
// program could have named.
TEST_F(StartupTest, theStartRemovesTheScratchOfKilledEpubDownloads) {
    // This folder lies outside the fixture's temporary folder, so the test deletes it at the end.
    const QString folder = FreeEpubFiles::folder();
    ASSERT_TRUE(QDir().mkpath(folder));
    // Only the first two names are expected to go. "My Novel.epub.part" ends just like the first
    // one and is kept, so the match depends on the whole name, not just the ".epub.part" ending.
    const struct {
        const char* name;
        bool kept;
    } cases[] = {
        {"EB1002_th.epub.part", false},     {"EB1002_th.epub.~1a2b3c4d.part", false},
        {"EB1003_th.~deadbeef.epub", true}, // ends in ".epub": a book to the user
        {"EB1004_th.epub", true},           {"mine.epub", true},
        {"My Novel.epub.part", true}, // a browser's unfinished download
    };
    for (const auto& c : cases) {
        QFile file(folder + "/" + c.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
    }
    // The core channels are answered so that start-up runs its full course up to "MyApp" before
    // the files are checked.
    answerFirebaseCore();
    AppStartup startup(&root);
    start(startup);
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(folder + "/" + c.name), c.kept) << c.name;
    QDir(folder).removeRecursively();
}

// The host keeps its window hidden until the engine has drawn the first frame, which it asks for
// right after the entry point has returned: that frame, not the fixed wait, ends the splash wait.
TEST_F(StartupTest, theFirstFrameOfAHiddenWindowEndsTheSplashWait) {
    // With the clock held, the fixed wait cannot pass by itself. Only the grabbed frame can end
    // the splash wait here.
    clock.setAutoAdvance(false);
    AppStartup startup(&root);
    // The start keeps running while the test polls steps() and grabs the window.
    auto running = startup.main();
    ASSERT_TRUE(test::spinUntil([&] { return startup.steps().contains("splash"); }));
    EXPECT_FALSE(startup.steps().contains("frameWait"));
    (void)root.grab(); // what the engine does for a hidden view's first frame
    EXPECT_TRUE(test::spinUntil([&] { return startup.steps().contains("frameWait"); }, 2000))
        << "the clock never reached the fixed wait";
    // Auto-advance is turned back on and the clock is stepped 100 ms, so any sleep still pending
    // in main() returns and the await below cannot hang.
    clock.setAutoAdvance(true);
    clock.advance(std::chrono::milliseconds(100));
    test::await(std::move(running));
    EXPECT_EQ(startup.steps().last(), "MyApp");
}

// A missing token and an empty token both lead to /login; only a non-empty token leads to /home.
// AuthManager::isLogged() must agree with the chosen route.
TEST_F(StartupTest, firstRouteFollowsTheStoredAccessToken) {
    struct Case {
        const char* token;
        const char* route;
    };
    for (const Case& c : {Case{nullptr, "/login"}, Case{"", "/login"}, Case{"access-1", "/home"}}) {
        SCOPED_TRACE(c.token ? c.token : "(none)");
        // Clears the previous round's token so each case starts from its own store.
        secure.entries.clear();
        if (c.token)
            secure.entries["secure_auth_token"] = c.token;
        // A fresh window per round keeps each start's shell apart from the last one.
        QWidget window;
        AppStartup startup(&window);
        start(startup);
        EXPECT_EQ(NavigationService::current().currentRoute(), QString(c.route));
        EXPECT_EQ(registered<AuthManager>().isLogged(), QString(c.route) == "/home");
        // A new navigation and an empty Registry let the next round start as if the app were
        // launched again.
        _navigation.emplace(std::make_unique<NavigationService>());
        Registry::instance().reset();
    }
}

// No channel is answered, so the core step fails. Neither "firebase" nor "crashReporting" is
// recorded, yet the start still reaches "MyApp".
TEST_F(StartupTest, failingFirebaseCoreSkipsTheWholeGroupAndStartUpGoesOn) {
    AppStartup startup(&root);
    const QStringList steps = start(startup);
    EXPECT_FALSE(steps.contains("firebase"));
    EXPECT_FALSE(steps.contains("crashReporting"));
    EXPECT_EQ(steps.last(), "MyApp");
}

TEST_F(StartupTest, aFailingStepReplacesTheSplashWithItsReason) {
    // The preferences folder cannot be made: its parent is a plain file.
    QFile blocker(dir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // The config home lies under a plain file, so the folder for the preferences cannot be
    // created.
    qputenv("XDG_CONFIG_HOME", dir.filePath("not-a-folder/config").toUtf8());
    AppStartup startup(&root);
    const QStringList steps = start(startup);
    // Restored right after the start, so the assertions below cannot leave the blocked path in
    // place.
    qputenv("XDG_CONFIG_HOME", saved);

    // The failed step is not recorded. Its reason becomes failure() and is the text of the single
    // error view.
    EXPECT_FALSE(steps.contains("preferences"));
    EXPECT_FALSE(startup.failure().isEmpty());
    const auto views = root.findChildren<StartupErrorView*>();
    ASSERT_EQ(views.size(), 1);
    EXPECT_TRUE(views.first()->isVisibleTo(&root));
    EXPECT_EQ(views.first()->reason(), startup.failure());
    // Polled because the splash may only go away after the event loop has turned.
    EXPECT_TRUE(test::spinUntil([&] { return root.findChildren<SplashView*>().isEmpty(); }))
        << "the splash must not stay on screen";
}

// The opening brace scopes QSettings so it is destroyed, and its value written to disk, before
// start-up reads the file.
TEST_F(StartupTest, savedLanguageSelectsTheStartingLocale) {
    {
        QSettings saved(PreferencesStore::defaultPath(), QSettings::IniFormat);
        saved.setValue("selected_language", "en");
    }
    AppStartup startup(&root);
    start(startup);
    EXPECT_EQ(LocalizationController::to().currentLanguage.value(), "en");
    EXPECT_EQ(NavigationService::current().locale().language(), QLocale::English);
}

// Files that Qt cannot read as preferences: each is kept under another name, reported once to crash
// reporting as non-fatal, and the app starts with the defaults and the keys that still read.
TEST_F(StartupTest, aDamagedPreferencesFileIsSetAsideAndStartUpGoesOnWithDefaults) {
    // The crash channel is needed to catch the one report the damaged file must cause.
    answerCrashReporting();
    // Each content has a section header missing its closing bracket: one before the key, one after
    // it. In both, selected_language=en must still be read.
    const QByteArray damaged[] = {
        "[General\nselected_language=en\n",
        "selected_language=en\n[General\nbase_url_lumaret=http://127.0.0.1:9\n",
    };
    for (const QByteArray& content : damaged) {
        SCOPED_TRACE(content.toStdString());
        const QString path = PreferencesStore::defaultPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Deletes every file matching preferences.ini* in that folder, so a previous round's file
        // or its kept copy cannot affect this round.
        for (const QString& old : QDir(QFileInfo(path).absolutePath()).entryList({"preferences.ini*"}))
            QFile::remove(QFileInfo(path).absolutePath() + "/" + old);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        fatalFlags.clear();
        // A stored token makes /home the expected route, which proves the session did not depend
        // on the damaged file.
        secure.entries = {{"secure_auth_token", "access-1"}};

        QWidget window;
        AppStartup startup(&window);
        const QStringList steps = start(startup);
        EXPECT_TRUE(startup.failure().isEmpty()) << startup.failure().toStdString();
        EXPECT_EQ(steps.last(), "MyApp");
        EXPECT_TRUE(window.findChildren<StartupErrorView*>().isEmpty());
        // The session lives in the secure store: the damaged file costs it nothing.
        EXPECT_EQ(NavigationService::current().currentRoute(), "/home");
        EXPECT_EQ(LocalizationController::to().currentLanguage.value(), "en") << "a key that still reads";

        // setAsidePath() holds the name the damaged file was moved to. It must differ from the
        // original path and keep the exact bytes.
        const auto aside = registered<AppPrefs>().store().setAsidePath();
        ASSERT_TRUE(aside.has_value());
        EXPECT_NE(*aside, path);
        QFile kept(*aside);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), content) << "the damaged file is kept as it was";
        // The report reaches the channel asynchronously, so the test polls for it.
        ASSERT_TRUE(test::spinUntil([&] { return !fatalFlags.empty(); }));
        EXPECT_EQ(fatalFlags, std::vector<bool>{false}) << "one non-fatal report";

        // The fresh file takes writes again.
        test::await(registered<AppPrefs>().setLanguage(QStringLiteral("en")));
        EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("selected_language").toString(), "en");
        _navigation.emplace(std::make_unique<NavigationService>());
        Registry::instance().reset();
        CrashlyticsService::reset();
        AnalyticsService::reset();
        // The kept copy is removed so the next round begins without it.
        QFile::remove(*aside);
    }
}

TEST_F(StartupTest, withoutAnySecretServiceTheAppStillReachesTheLogin) {
    // The secure store then gets no native answer. No token can be read, so the start must end
    // without failure on /login.
    secure.removeHandler();
    AppStartup startup(&root);
    start(startup);
    EXPECT_TRUE(startup.failure().isEmpty()) << startup.failure().toStdString();
    EXPECT_EQ(NavigationService::current().currentRoute(), "/login");
}

// A wishlist store SQLite cannot read is kept beside a fresh one that carries what still reads;
// the start reports it once, as non-fatal, and adding a book works again.
TEST_F(StartupTest, aDamagedWishlistStoreIsKeptAndAFreshOneTakesItsPlace) {
    // The wishlist database inside the factory's databases folder.
    const QString path = DatabaseFactory::current().databasesPath() + "/lumaret.db";
    // Cutting the file in half leaves some rows readable. Random bytes and zeros leave none, so
    // someRowsRead defaults to false for them.
    const struct {
        const char* name;
        std::function<QByteArray(const QByteArray&)> damage;
        bool someRowsRead = false;
    } cases[] = {
        {"cut in half", [](const QByteArray& whole) { return whole.left(whole.size() / 2); }, true},
        {"random",
         [](const QByteArray& whole) {
             QByteArray bytes(whole.size(), Qt::Uninitialized);
             // The fixed seed makes the random bytes the same on every run.
             QRandomGenerator random(7);
             for (char& c : bytes)
                 c = static_cast<char>(random.bounded(256));
             return bytes;
         }},
        {"zeros", [](const QByteArray& whole) { return QByteArray(whole.size(), '\0'); }},
    };
    answerCrashReporting();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Closes the shared helper so that no connection holds the file while it is deleted and
        // rewritten.
        DbHelper::instance().close();
        QDir folder(QFileInfo(path).absolutePath());
        // Removes the database and every sibling with the same prefix, including an earlier
        // round's ".damaged" copy.
        for (const QString& old : folder.entryList({"lumaret.db*"}))
            QFile::remove(folder.filePath(old));
        {
            // A separate helper in its own scope writes 200 rows of 80-character titles in one
            // transaction. It closes at the end of the scope, before the file is read back.
            DbHelper earlier(path);
            auto db = test::await(earlier.database());
            db->transaction([](Database& d) {
                for (int n = 0; n < 200; ++n) {
                    d.insert("interested_books", {{"device_id", "d"},
                                                  {"book_id", QStringLiteral("EB%1").arg(n)},
                                                  {"book_name", QString("a title ").repeated(10)},
                                                  {"create_date", "2026-01-01 10:00:00"}});
                }
            });
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The damage is applied to the complete file, which is then rewritten with Truncate so no
        // old tail remains.
        const QByteArray damaged = c.damage(file.readAll());
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        fatalFlags.clear();
        reasons.clear();

        QWidget window;
        AppStartup startup(&window);
        const QStringList steps = start(startup);
        EXPECT_TRUE(startup.failure().isEmpty()) << startup.failure().toStdString();
        EXPECT_EQ(steps.last(), "MyApp");

        // The damaged bytes must survive unchanged beside the fresh store.
        QFile kept(path + ".damaged");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), damaged) << "the damaged file is kept with its bytes";
        auto db = test::await(DbHelper::instance().database());
        // The store that start-up reopens must pass SQLite's integrity check and sit at the
        // original path.
        EXPECT_EQ(db->rawQuery("PRAGMA integrity_check").value(0).value("integrity_check").toString(), "ok");
        EXPECT_EQ(db->path(), path);
        // -1 stands for a query that returned no value. It fails both branches below.
        const qint64 carried = db->firstIntValue("SELECT COUNT(*) FROM interested_books").value_or(-1);
        if (c.someRowsRead) {
            // From the halved file, between 1 and 199 of the 200 rows are expected to be carried
            // over.
            EXPECT_GT(carried, 0) << "the rows that still read are carried over";
            EXPECT_LT(carried, 200);
        } else {
            EXPECT_EQ(carried, 0);
        }

        ASSERT_TRUE(test::spinUntil([&] { return !fatalFlags.empty(); })) << "the damage is reported";
        EXPECT_EQ(fatalFlags, std::vector<bool>{false}) << "once, as non-fatal";
        // The reason names the kept file but not the folder it is in.
        EXPECT_TRUE(reasons.value(0).contains("lumaret.db.damaged")) << reasons.value(0).toStdString();
        EXPECT_FALSE(reasons.value(0).contains(QFileInfo(path).absolutePath())) << "file names only";

        // "สนใจ": the book is added to the fresh store.
        const QJsonObject book{{"f10", "EB-NEW"}, {"f04", "A new book"}};
        // Adding a book must work on the fresh store and must raise no second report, which the
        // size check below confirms.
        test::await(Registry::instance().find<WishlistController>()->addInterestedBook(book));
        QStringList codes;
        for (const QVariantMap& row : test::await(DbHelper::instance().queryAllInterestedBooks()))
            codes << row.value("book_id").toString();
        EXPECT_TRUE(codes.contains("EB-NEW"));
        EXPECT_EQ(fatalFlags.size(), 1u);

        _navigation.emplace(std::make_unique<NavigationService>());
        Registry::instance().reset();
        CrashlyticsService::reset();
        AnalyticsService::reset();
    }
    // Releases the shared helper's file after the last round.
    DbHelper::instance().close();
}

// A damaged preferences file that cannot be renamed does not stop the start: the app runs on the
// defaults in memory with the keys that still read, and says so. (The folder here refuses the
// rename even to an administrator: the kept file's path would be longer than the system allows.)
TEST_F(StartupTest, aDamagedPreferencesFileThatCannotBeSetAsideStillLetsTheAppStart) {
    // The destructor puts the variable back on every exit, including an ASSERT's early return.
    struct RestoreConfigHome {
        QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        ~RestoreConfigHome() { qputenv("XDG_CONFIG_HOME", saved); }
    } restore;
    QString base = dir.path() + "/c";
    qputenv("XDG_CONFIG_HOME", base.toUtf8());
    // tail is the part of the default path after the config home. It stays the same as the home
    // grows, so a home of `wanted` characters gives a path of exactly 4090.
    const qsizetype tail = PreferencesStore::defaultPath().size() - base.size();
    const qsizetype wanted = 4090 - tail;
    // Appends "/" plus up to 200 'f's until the home reaches the target length, sizing the last
    // part to land exactly on it. With 350 characters left, the loop adds "/" plus 200, then "/"
    // plus 148.
    while (base.size() < wanted)
        base +=
            "/" + QString(std::min<qsizetype>(200, std::max<qsizetype>(1, wanted - base.size() - 1)), 'f');
    qputenv("XDG_CONFIG_HOME", base.toUtf8());
    const QString path = PreferencesStore::defaultPath();
    ASSERT_EQ(path.size(), 4090);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The broken header damages the file. signed_out=true must still be read, which holds the
    // route at /login despite the stored token.
    const QByteArray content = "[General\nselected_language=en\nsigned_out=true\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    answerCrashReporting();
    secure.entries = {{"secure_auth_token", "access-1"}};

    AppStartup startup(&root);
    const QStringList steps = start(startup);
    EXPECT_TRUE(startup.failure().isEmpty()) << startup.failure().toStdString();
    EXPECT_EQ(steps.last(), "MyApp");
    EXPECT_TRUE(root.findChildren<StartupErrorView*>().isEmpty());
    EXPECT_EQ(LocalizationController::to().currentLanguage.value(), "en") << "the keys that still read";
    EXPECT_EQ(NavigationService::current().currentRoute(), "/login") << "the recorded sign-out holds";
    // The damaged file could not be moved aside, so the store keeps its values only in memory.
    EXPECT_TRUE(registered<AppPrefs>().store().isInMemoryOnly());
    ASSERT_TRUE(test::spinUntil([&] { return !fatalFlags.empty(); })) << "the user is told";
    EXPECT_EQ(fatalFlags, std::vector<bool>{false}) << reasons.join(" | ").toStdString();
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The failed rename leaves the file at its path, byte for byte.
    EXPECT_EQ(kept.readAll(), content) << "the damaged file is left as it was";
}

} // namespace
} // namespace lumaret
