#include "core/auth_manager/auth_manager.h"

#include "core/services/analytics_service.h"
#include "core/services/crashlytics_service.h"
#include "core/storage/app_prefs.h"
#include "core/storage/secure_key_storage.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

namespace lumaret {

AuthManager::AuthManager() = default;

AuthManager::~AuthManager() {
    *_alive = false;
}

QCoro::Task<AuthManager*> AuthManager::init() {
    checkLoginStatus();
    co_return this;
}

void AuthManager::checkLoginStatus() {
    const std::optional<QString> token = Registry::instance().find<AppPrefs>()->token();
    isLoggedState.set(token && !token->isEmpty());
}

QCoro::Task<> AuthManager::logout() {
    const std::shared_ptr<bool> alive = _alive;
    co_await Registry::instance().find<AppPrefs>()->clearAuth();
    co_await registered<SecureKeyStorage>().clearOnLogout();
    if (*alive)
        isLoggedState.set(false);
    co_await CrashlyticsService::setUserIdentifier();
    co_await AnalyticsService::clearUserId();
    co_await AnalyticsService::logLogout();
    NavigationService::current().offAllNamed(QStringLiteral("/login"));
}

} // namespace lumaret
