/*
 * Checks the route table that AuthModule::routes builds from an AuthScreens: four entries in a
 * fixed order, each with a page factory that returns a widget and a binding that can run. Only the
 * login binding is hooked here. It counts its calls and checks that each call hands over a
 * different AuthRepository.
 */
#include "modules/auth/auth_module.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace lumaret;

namespace {

TEST(AuthModuleTest, fourRoutesInOrderWithFreshRepositories) {
    int logins = 0;
    AuthRepository* firstRepository = nullptr;
    std::unique_ptr<AuthRepository> kept;
    AuthScreens screens;
    screens.bindLogin = [&](std::unique_ptr<AuthRepository> repository) {
        ++logins;
        if (!firstRepository)
            firstRepository = repository.get();
        else
            EXPECT_NE(repository.get(), firstRepository);
        // Keeping the last repository alive means the next one cannot be given a freed address, so
        // the EXPECT_NE above really compares two live objects.
        kept = std::move(repository);
    };
    const std::vector<RouteEntry> routes = AuthModule::routes(screens);
    ASSERT_EQ(routes.size(), 4u);
    const char* names[] = {"/login", "/forgot-password", "/register", "/profile"};
    for (size_t i = 0; i < routes.size(); ++i) {
        EXPECT_EQ(routes[i].name, names[i]);
        std::unique_ptr<QWidget> page(routes[i].page(RouteSettings{routes[i].name, {}}));
        EXPECT_NE(page, nullptr);
        routes[i].binding();
    }
    // Runs the login binding a second time: one call from the loop plus this one brings logins to
    // 2.
    routes[0].binding();
    EXPECT_EQ(logins, 2);
    ASSERT_NE(kept, nullptr);
}

} // namespace
