/*
 * Replaces any "/" request with "/home" or "/login", reading the sign-in state each time.
 */
#include "root_route_guard.h"

#include "core/auth_manager/auth_manager.h"

#include "platform/registry/registry.h"

namespace lumaret {

std::optional<RouteSettings> RootRouteGuard::redirect(const RouteSettings&) {
    // With no AuthManager registered, tryFind gives null and the user counts as signed out.
    AuthManager* auth = Registry::instance().tryFind<AuthManager>();
    const bool isLogged = auth && auth->isLogged();
    return RouteSettings{isLogged ? QStringLiteral("/home") : QStringLiteral("/login"), {}};
}

} // namespace lumaret
