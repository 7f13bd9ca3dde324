/*
 * Assembles the app's single route table on the first call. The table holds the root route, with a
 * blank page and a RootRouteGuard, followed by the routes of the auth, shelf, commerce and video
 * modules, each passed through guarded. guarded swaps a route's page builder for one that catches
 * anything the builder throws, reports it with the route name and returns an error placeholder.
 */
#include "app_router.h"

#include "core/services/crashlytics_service.h"
#include "modules/auth/auth_module.h"
#include "modules/auth/presentation/pages/forget_password_page.h"
#include "modules/auth/presentation/pages/login_page.h"
#include "modules/auth/presentation/pages/profile_page.h"
#include "modules/auth/presentation/pages/register_page.h"
#include "modules/commerce/commerce_module.h"
#include "modules/shelf/shelf_module.h"
#include "modules/video_player/video_module.h"
#include "root_route_guard.h"
#include "shared/widgets/error_placeholder_view.h"
#include "shared/widgets/main_page_placeholder.h"

#include "platform/async/fire_and_forget.h"

#include <QWidget>

namespace lumaret {

RouteEntry AppRouter::guarded(RouteEntry entry) {
    // An entry without a page builder comes back unchanged, so the wrapper never calls an empty
    // builder.
    if (!entry.page)
        return entry;
    // The old builder is moved into the closure and the name copied first, because this assignment
    // overwrites entry.page.
    entry.page = [build = std::move(entry.page),
                  name = entry.name](const RouteSettings& settings) -> QWidget* {
        try {
            return build(settings);
        } catch (...) {
            CrashlyticsService::recordFrameworkError(
                FrameworkErrorDetails{describeException(std::current_exception()), name, QString()});
            return new ErrorPlaceholderView();
        }
    };
    return entry;
}

const std::vector<RouteEntry>& AppRouter::routes() {
    // A function-local static: the lambda builds it on the first call, and later calls return it
    // unchanged.
    static const std::vector<RouteEntry> table = [] {
        std::vector<RouteEntry> all;
        RouteEntry root;
        root.name = QStringLiteral("/");
        // The root entry is left unwrapped; its page is an empty widget.
        root.page = [](const RouteSettings&) { return new QWidget(); };
        root.guards.push_back(std::make_shared<RootRouteGuard>());
        all.push_back(std::move(root));
        AuthScreens screens;
        screens.loginPage = &LoginPage::create;
        screens.bindLogin = &LoginPage::bind;
        screens.forgotPasswordPage = &ForgetPasswordPage::create;
        screens.bindForgotPassword = &ForgetPasswordPage::bind;
        screens.registerPage = &RegisterPage::create;
        screens.bindRegister = &RegisterPage::bind;
        screens.profilePage = &ProfilePage::create;
        screens.bindProfile = &ProfilePage::bind;
        for (RouteEntry& entry : AuthModule::routes(std::move(screens)))
            all.push_back(guarded(std::move(entry)));
        for (RouteEntry& entry : ShelfModule::routes())
            all.push_back(guarded(std::move(entry)));
        // The store and the free-book list: opened by name only.
        for (RouteEntry& entry : CommerceModule::routes())
            all.push_back(guarded(std::move(entry)));
        for (RouteEntry& entry : VideoModule::routes())
            all.push_back(guarded(std::move(entry)));
        return all;
    }();
    return table;
}

} // namespace lumaret
