#pragma once

// The services a screen of a signed-out user needs, as start-up registers them: the preferences
// over a temporary file and a fake secure store, Thai texts and their controller, the secure keys
// and the session, and a navigation attached to `root` that collects every snack bar shown as
// "title | message". Everything is dropped again when the object goes.
#include "core/auth_manager/auth_manager.h"
#include "core/localization/app_translations.h"
#include "core/localization/localization_controller.h"
#include "core/storage/app_prefs.h"
#include "core/storage/secure_key_storage.h"
#include "tests/app/support/registered_localization.h"

#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include "tests/app/core/storage/fake_secure_storage.h"
#include "tests/support/await.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace lumaret::test {

class SignedOutApp {
public:
    SignedOutApp() {
        navigation.emplace(std::make_unique<NavigationService>());
        test::await(AppPrefs::init(PreferencesStore::open(dir.path() + "/p.ini"), secure.store()));
        test::registeredLocalization().init(AppTranslations::tables(), QStringLiteral("th"));
        Registry& registry = Registry::instance();
        registry.put(std::make_unique<LocalizationController>(test::registeredLocalization()), true);
        auto* keys = registry.put<SecureKeyStorage>(std::make_unique<SecureKeyStorage>(secure.store()), true);
        test::await(keys->init());
        auth = registry.put<AuthManager>(std::make_unique<AuthManager>());
        test::await(auth->init());
    }
    ~SignedOutApp() {
        navigation.reset();
        Registry::instance().reset();
    }
    SignedOutApp(const SignedOutApp&) = delete;
    SignedOutApp& operator=(const SignedOutApp&) = delete;

    void navigate(std::vector<RouteEntry> routes) {
        navigation.emplace(std::make_unique<NavigationService>());
        NavigationService& nav = NavigationService::current();
        nav.attach(&root);
        nav.setRoutes(std::move(routes));
        QObject::connect(
            &nav, &NavigationService::snackbarShown, &root,
            [this](const QString& title, const QString& message) { snacks << title + " | " + message; });
    }

    bool secureHas(const std::string& key) const {
        return secure.entries.count(key) > 0 && !secure.entries.at(key).empty();
    }

    QTemporaryDir dir;
    FakeSecureStorage secure;
    QWidget root;
    AuthManager* auth = nullptr;
    QStringList snacks;
    // A clean navigator for this app, dropped with it.
    std::optional<ScopedOverride<NavigationService>> navigation;
};

} // namespace lumaret::test
