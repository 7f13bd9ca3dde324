#include "core/api/api_session.h"

#include "core/auth_manager/auth_manager.h"
#include "core/storage/app_prefs.h"
#include "platform/async/fire_and_forget.h"

#include <QDebug>

#include <stdexcept>

namespace lumaret {

namespace {

ApiSession*& installed() {
    static ApiSession* session = nullptr;
    return session;
}

AppPrefs& prefs() {
    if (!AppPrefs::hasInstance())
        throw std::runtime_error("the preferences are not open yet");
    return AppPrefs::instance();
}

} // namespace

std::optional<QString> ApiSession::token() const {
    return AppPrefs::hasInstance() ? AppPrefs::instance().token() : std::nullopt;
}

std::optional<QString> ApiSession::refreshToken() const {
    return AppPrefs::hasInstance() ? AppPrefs::instance().refreshToken() : std::nullopt;
}

QCoro::Task<> ApiSession::setToken(QString token) {
    return prefs().setToken(std::move(token));
}

QCoro::Task<> ApiSession::setRefreshToken(QString token) {
    return prefs().setRefreshToken(std::move(token));
}

void ApiSession::startLogout() {
    try {
        fireAndForget(AuthManager::instance().logout(),
                      QStringLiteral("logout after a failed token refresh"));
    } catch (const std::exception& error) {
        qWarning() << "cannot sign out:" << error.what();
    }
}

ApiSession& ApiSession::instance() {
    static ApiSession standard;
    return installed() ? *installed() : standard;
}

void ApiSession::setInstance(ApiSession* session) {
    installed() = session;
}

} // namespace lumaret
