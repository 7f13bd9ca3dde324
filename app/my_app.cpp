/*
 * Sets up the root window and opens its first page. The host gets its title and palette. The
 * shared navigation service is then attached to it, given the route table, the analytics route
 * observers and the registered locale. Only then is the first route opened, chosen from the
 * sign-in state at that moment.
 */
#include "my_app.h"

#include "app_router.h"
#include "core/auth_manager/auth_manager.h"
#include "core/localization/localization_service.h"
#include "core/services/analytics_service.h"

#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <QPalette>
#include <QWidget>

namespace lumaret {

namespace {
// The standard light theme generated from a blue primary swatch; the dark theme is the same.
void applyTheme(QWidget* host) {
    // Starts from the host's palette, so roles not set here keep their values.
    QPalette palette = host->palette();
    const QColor primary(0x21, 0x96, 0xF3);
    palette.setColor(QPalette::Highlight, primary);
    palette.setColor(QPalette::Link, primary);
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::WindowText, QColor(0x21, 0x21, 0x21));
    host->setPalette(palette);
    // Without this the Window colour would not be painted behind the host's children.
    host->setAutoFillBackground(true);
}
} // namespace

void MyApp::build(QWidget* host, AuthManager* authManager) {
    host->setWindowTitle(QString::fromLatin1(title));
    applyTheme(host);
    auto& navigation = NavigationService::current();
    navigation.attach(host);
    navigation.setRoutes(AppRouter::routes());
    for (RouteObserver* observer : AnalyticsService::navigatorObservers())
        navigation.addObserver(observer);
    navigation.updateLocale(registered<LocalizationService>().locale());
    // A null authManager counts as signed out, so the shell opens on "/login".
    const bool isLogged = authManager && authManager->isLogged();
    navigation.offAllNamed(QString::fromLatin1(initialRoute(isLogged)));
}

} // namespace lumaret
