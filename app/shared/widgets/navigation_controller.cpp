/*
 * Keeps the selected main screen as an index into routes() and switches screens by replacing the
 * whole navigation stack with that index's route. to() returns the registered instance and
 * registers a new one on first use.
 */
#include "shared/widgets/navigation_controller.h"

#include "shared/widgets/claim_book_dialog.h"

#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <QDebug>

namespace lumaret {

NavigationController& NavigationController::to() {
    Registry& registry = Registry::instance();
    if (NavigationController* registered = registry.tryFind<NavigationController>())
        return *registered;
    // Registered here, so later calls find this same instance.
    return *registry.put(std::make_unique<NavigationController>(), true);
}

const QStringList& NavigationController::routes() {
    static const QStringList _routes{QStringLiteral("/home"), QStringLiteral("/digital_shelf"),
                                     QStringLiteral("/shelf"), QStringLiteral("/profile")};
    return _routes;
}

void NavigationController::onInit() {
    // "/home" is index 0 of routes(), the same as currentIndex's default.
    currentIndex.set(static_cast<int>(routes().indexOf(QStringLiteral("/home"))));
}

void NavigationController::changePage(int index) {
    // For example, -1 or 4 is logged and changes neither the index nor the stack.
    if (index < 0 || index >= routes().size()) {
        qDebug().noquote() << QStringLiteral("Error: Invalid index ") + QString::number(index) +
                                  QStringLiteral(" for current app routes.");
        return;
    }
    NavigationService& navigation = NavigationService::current();
    const QString& route = routes().at(index);
    // Both must match: if the index is already selected but the service shows another route, the
    // stack is still replaced.
    if (index == currentIndex.value() && navigation.currentRoute() == route)
        return;
    // Set before offAllNamed, so code run during the navigation already reads the new index.
    currentIndex.set(index);
    navigation.offAllNamed(route);
}

void NavigationController::showOrderDialog() {
    ClaimBookDialog::open();
}

} // namespace lumaret
