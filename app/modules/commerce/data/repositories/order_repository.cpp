/*
 * Forwards the store controller's order calls unchanged to the owned OrderApiProvider, which does
 * all error handling; the repository keeps no state of its own.
 */
#include "modules/commerce/data/repositories/order_repository.h"

#include "modules/commerce/data/providers/order_api_provider.h"

namespace lumaret {

OrderRepository::OrderRepository(std::unique_ptr<OrderApiProvider> provider)
    : _provider(std::move(provider)) {}

// Defaulted here, where OrderApiProvider is a complete type, so the unique_ptr can delete it; the
// header only forward-declares it.
OrderRepository::~OrderRepository() = default;

QCoro::Task<std::optional<QJsonObject>> OrderRepository::getOrder(QString code) const {
    return _provider->getOrderByCode(std::move(code));
}

QCoro::Task<bool> OrderRepository::processOrder(int orderId) const {
    return _provider->processOrder(orderId);
}

} // namespace lumaret
