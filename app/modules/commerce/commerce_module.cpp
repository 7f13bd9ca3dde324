/*
 * Declares the store's single route, whose page factory ignores the route settings and whose
 * binding registers a factory for the store controller.
 */
#include "modules/commerce/commerce_module.h"

#include "modules/commerce/data/providers/order_api_provider.h"
#include "modules/commerce/data/providers/store_api_provider.h"
#include "modules/commerce/data/repositories/order_repository.h"
#include "modules/commerce/data/repositories/store_repository.h"
#include "modules/commerce/presentation/controllers/store_controller.h"
#include "modules/commerce/presentation/pages/store_page.h"

#include "platform/registry/registry.h"

namespace lumaret {

std::vector<RouteEntry> CommerceModule::routes() {
    RouteEntry store;
    store.name = QStringLiteral("/store");
    store.page = [](const RouteSettings&) -> QWidget* { return new StorePage(); };
    store.binding = [] {
        // When this factory runs, the controller receives its own store and order repositories,
        // each owning its own API provider, all handed over as unique pointers.
        Registry::instance().lazyPut<StoreController>([] {
            return std::make_unique<StoreController>(
                std::make_unique<StoreRepository>(std::make_unique<StoreApiProvider>()),
                std::make_unique<OrderRepository>(std::make_unique<OrderApiProvider>()));
        });
    };
    return {store};
}

} // namespace lumaret
