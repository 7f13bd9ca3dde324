// LocalizationController: the saved language at start, a switch that re-renders, publishes and
// saves, and the same language again changing nothing on screen.
#include "core/localization/app_translations.h"
#include "core/localization/localization_controller.h"
#include "core/localization/tr_key.h"
#include "core/storage/app_prefs.h"
#include "core/storage/preferences_store.h"
#include "core/storage/secure_store.h"
#include "platform/channels/app_messenger.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"
#include "tests/app/support/registered_localization.h"
#include "tests/support/await.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// Fixture giving each test its own messenger pair, app messenger and navigation overrides, and a
// temporary folder for the preferences file. gtest builds a fresh fixture per test, so a language
// saved in one test is not seen by the next.
class LocalizationControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The secure store has no native side here; the preferences are a real file.
        LumaretMessengerPairCreate(&_plugin, &_app);
        _messenger.emplace(std::make_unique<AppMessenger>(_app));
        _navigation.emplace(std::make_unique<NavigationService>());
        ASSERT_TRUE(_dir.isValid());
    }
    void TearDown() override {
        // The registry is emptied first, so the registered controller and preferences go before
        // the overrides they were built against. The messenger pair is destroyed last, after the
        // messenger that uses its app end.
        Registry::instance().reset();
        _navigation.reset();
        _messenger.reset();
        LumaretMessengerPairDestroy(_plugin);
    }

    QString prefsPath() const { return _dir.filePath(QStringLiteral("prefs.ini")); }

    // Follows start-up order: the preferences load first, then the registered localization starts
    // in the language they hold, then the controller is registered and returned.
    LocalizationController& start() {
        test::await(AppPrefs::init(PreferencesStore::open(prefsPath()), std::make_shared<SecureStore>(_app)));
        test::registeredLocalization().init(AppTranslations::tables(), registered<AppPrefs>().language());
        return *Registry::instance().put(
            std::make_unique<LocalizationController>(test::registeredLocalization()), true);
    }

    QTemporaryDir _dir;
    LumaretMessengerRef _plugin = nullptr;
    LumaretMessengerRef _app = nullptr;
    std::optional<ScopedOverride<AppMessenger>> _messenger;
    std::optional<ScopedOverride<NavigationService>> _navigation;
};

// With no preferences file, the controller starts in "th" and is the instance
// LocalizationController::to() returns. Lookups already give Thai text.
TEST_F(LocalizationControllerTest, FirstStartIsThai) {
    LocalizationController& controller = start();
    EXPECT_EQ(controller.currentLanguage.value(), QStringLiteral("th"));
    EXPECT_EQ(&LocalizationController::to(), &controller);
    EXPECT_EQ(trKey(QStringLiteral("logout")), QStringLiteral("ออกจากระบบ"));
}

TEST_F(LocalizationControllerTest, ChangeLanguageRerendersPublishesAndSaves) {
    LocalizationController& controller = start();
    QObject screen;
    QStringList published;
    controller.currentLanguage.subscribe(&screen, [&](const QString& code) { published.append(code); });
    QString shownTitle;
    test::registeredLocalization().retranslateOn(
        &screen, [&] { shownTitle = trKey(QStringLiteral("profile_title")); });
    // The spy is created before the switch, so the locale signal emitted during changeLanguage is
    // counted. ASSERT_GE accepts more than one emission.
    QSignalSpy locale(&NavigationService::current(), &NavigationService::localeChanged);

    // One switch is expected to do four things: re-run the retranslate callback, publish "en" once
    // to subscribers, set the navigation locale to English, and save the language.
    test::await(controller.changeLanguage(QStringLiteral("en")));
    EXPECT_EQ(shownTitle, QStringLiteral("Profile"));
    EXPECT_EQ(published, QStringList{QStringLiteral("en")});
    ASSERT_GE(locale.count(), 1);
    EXPECT_EQ(NavigationService::current().locale().language(), QLocale::English);
    EXPECT_EQ(registered<AppPrefs>().language(), QStringLiteral("en"));
    // written through to the file, so the next run starts in English
    EXPECT_EQ(PreferencesStore::open(prefsPath())->text(QStringLiteral("selected_language")),
              std::optional<QString>(QStringLiteral("en")));

    // the same language again: stored again, nothing re-rendered or republished
    shownTitle.clear();
    // Asking for "en" again leaves the cleared title empty and keeps the subscriber list at one
    // entry, while the stored language stays "en".
    test::await(controller.changeLanguage(QStringLiteral("en")));
    EXPECT_TRUE(shownTitle.isEmpty());
    EXPECT_EQ(published.size(), 1);
    EXPECT_EQ(registered<AppPrefs>().language(), QStringLiteral("en"));
}

TEST_F(LocalizationControllerTest, SavedLanguageIsTakenAtStart) {
    {
        // The store is opened in its own block and dropped before start() opens the same file, so
        // the value written here is what AppPrefs reads.
        auto store = PreferencesStore::open(prefsPath());
        test::await(store->setValue(QStringLiteral("selected_language"), QStringLiteral("en")));
    }
    LocalizationController& controller = start();
    EXPECT_EQ(controller.currentLanguage.value(), QStringLiteral("en"));
    EXPECT_EQ(trKey(QStringLiteral("logout")), QStringLiteral("Logout"));
}

} // namespace
} // namespace lumaret
