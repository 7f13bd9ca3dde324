/*
 * Default answers of ApiSession, all read through the registry at call time: the getters fall back
 * to no token and session 0 while AppPrefs is not registered, the setters need it, and the
 * sign-out is handed to the registered AuthManager without waiting.
 */
#include "core/api/api_session.h"

#include "core/auth_manager/auth_manager.h"
#include "core/storage/app_prefs.h"
#include "platform/async/fire_and_forget.h"
#include "platform/registry/registry.h"

#include <QDebug>

#include <stdexcept>

namespace lumaret {

namespace {

// Throws at the call itself, before any task exists, so setToken and setRefreshToken fail
// synchronously while the preferences are closed.
AppPrefs& prefs() {
    if (!Registry::instance().isRegistered<AppPrefs>())
        throw std::runtime_error("the preferences are not open yet");
    return registered<AppPrefs>();
}

} // namespace

std::optional<QString> ApiSession::token() const {
    return Registry::instance().isRegistered<AppPrefs>() ? registered<AppPrefs>().token() : std::nullopt;
}

std::optional<QString> ApiSession::refreshToken() const {
    return Registry::instance().isRegistered<AppPrefs>() ? registered<AppPrefs>().refreshToken()
                                                         : std::nullopt;
}

quint64 ApiSession::sessionId() const {
    return Registry::instance().isRegistered<AppPrefs>() ? registered<AppPrefs>().sessionId() : 0;
}

QCoro::Task<> ApiSession::setToken(QString token) {
    return prefs().setToken(std::move(token));
}

QCoro::Task<> ApiSession::setRefreshToken(QString token) {
    return prefs().setRefreshToken(std::move(token));
}

void ApiSession::startLogout() {
    try {
        fireAndForget(registered<AuthManager>().logout(),
                      QStringLiteral("logout after a failed token refresh"));
    } catch (const std::exception& error) {
        qWarning() << "cannot sign out:" << error.what();
    }
}

// A function-local static, built on first use; it holds no state of its own.
ApiSession& ApiSession::processDefault() {
    static ApiSession standard;
    return standard;
}

} // namespace lumaret
