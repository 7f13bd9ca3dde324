/*
 * Tracks whether a signed-in session is stored and runs the sign-out: logout holds the sign-out
 * gate closed for its whole run, ends the session through the preferences, then checks after each
 * later await whether a newer session number replaced the one it left.
 */
#include "core/auth_manager/auth_manager.h"

#include "core/services/analytics_service.h"
#include "core/services/crashlytics_service.h"
#include "core/storage/app_prefs.h"
#include "core/storage/secure_key_storage.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

namespace lumaret {

AuthManager::AuthManager() = default;

// A logout still running after the manager is gone then skips isLoggedState.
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

namespace {

// The session now, as the preferences number it (0 once they are gone).
quint64 currentSession() {
    const AppPrefs* prefs = Registry::instance().tryFind<AppPrefs>();
    return prefs ? prefs->sessionId() : 0;
}

} // namespace

QCoro::Task<> AuthManager::logout() {
    const std::shared_ptr<bool> alive = _alive;
    // Released when the coroutine ends, on any return or exception, which opens the gate again.
    const std::shared_ptr<void> running = _signOuts->enter();
    QCoro::Task<> clearPrefs = Registry::instance().find<AppPrefs>()->clearAuth();
    co_await std::move(clearPrefs);
    // Read after clearAuth has numbered the signed-out state; any later change means a sign-in or
    // another sign-out began.
    const quint64 ended = currentSession();
    const auto superseded = [ended] { return currentSession() != ended; };
    if (superseded())
        co_return;
    QCoro::Task<> clearKeys = registered<SecureKeyStorage>().clearOnLogout();
    co_await std::move(clearKeys);
    if (superseded())
        co_return;
    if (*alive)
        isLoggedState.set(false);
    co_await CrashlyticsService::setUserIdentifier();
    co_await AnalyticsService::clearUserId();
    co_await AnalyticsService::logLogout();
    if (superseded())
        co_return;
    NavigationService::current().offAllNamed(QStringLiteral("/login"));
}

QCoro::Task<> AuthManager::signOutFinished() {
    const std::shared_ptr<SignOutGate> gate = _signOuts;
    QCoro::Task<> open = gate->waitUntilOpen();
    co_await std::move(open);
}

} // namespace lumaret
