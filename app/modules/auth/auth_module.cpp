/*
 * Lists the four authentication routes in a fixed order: login, forgot-password, register and
 * profile. Each entry pairs a page factory, taken from AuthScreens or replaced by a placeholder
 * label, with a bind callback. Login and profile binds receive a new repository over a new API
 * provider; the other two binds take no arguments. An empty bind leaves its callback doing
 * nothing.
 */
#include "modules/auth/auth_module.h"

#include "modules/auth/data/providers/auth_api_provider.h"

#include <QLabel>

namespace lumaret {

namespace {

// TEMPORARY: stands in for a screen that is not built yet; the screen's own issue replaces it.
std::function<QWidget*(const RouteSettings&)> pageOr(std::function<QWidget*(const RouteSettings&)> page) {
    // A factory that was given is passed through unchanged; an empty one becomes a factory that
    // shows the route's name as a label.
    if (page)
        return page;
    return [](const RouteSettings& route) { return new QLabel(route.name); };
}

} // namespace

std::vector<RouteEntry> AuthModule::routes(AuthScreens screens) {
    std::vector<RouteEntry> entries;
    entries.push_back({QStringLiteral("/login"),
                       pageOr(screens.loginPage),
                       [bind = screens.bindLogin]() {
                           if (bind)
                               bind(std::make_unique<AuthRepository>(std::make_unique<AuthApiProvider>()));
                       },
                       {}});
    entries.push_back({QStringLiteral("/forgot-password"),
                       pageOr(screens.forgotPasswordPage),
                       [bind = screens.bindForgotPassword]() {
                           if (bind)
                               bind();
                       },
                       {}});
    entries.push_back({QStringLiteral("/register"),
                       pageOr(screens.registerPage),
                       [bind = screens.bindRegister]() {
                           if (bind)
                               bind();
                       },
                       {}});
    entries.push_back({QStringLiteral("/profile"),
                       pageOr(screens.profilePage),
                       [bind = screens.bindProfile]() {
                           // Profile gets its own repository rather than sharing the login one,
                           // because each callback run constructs a new one.
                           if (bind)
                               bind(std::make_unique<AuthRepository>(std::make_unique<AuthApiProvider>()));
                       },
                       {}});
    return entries;
}

} // namespace lumaret
