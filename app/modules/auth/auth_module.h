#pragma once

#include "modules/auth/data/repositories/auth_repository.h"
#include "platform/navigation/route_entry.h"

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace lumaret {

// What the account screens bring to their routes. A missing page factory shows a placeholder
// until that screen is built; a missing binder registers nothing.
struct AuthScreens {
    std::function<QWidget*(const RouteSettings&)> loginPage;
    std::function<QWidget*(const RouteSettings&)> forgotPasswordPage;
    std::function<QWidget*(const RouteSettings&)> registerPage;
    std::function<QWidget*(const RouteSettings&)> profilePage;
    // Register the screen's controller lazily, handing it the repository the binding built.
    std::function<void(std::unique_ptr<AuthRepository>)> bindLogin;
    std::function<void(std::unique_ptr<AuthRepository>)> bindProfile;
    std::function<void()> bindForgotPassword;
    std::function<void()> bindRegister;
};

class AuthModule {
public:
    // "/login", "/forgot-password", "/register", "/profile", in this order. The "/login" and
    // "/profile" bindings build a fresh AuthRepository over a new AuthApiProvider at each opening.
    static std::vector<RouteEntry> routes(AuthScreens screens = {});
};

} // namespace lumaret
