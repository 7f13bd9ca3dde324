#pragma once

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lumaret {

class OrderApiProvider;

// The order calls as the store controller makes them (see OrderApiProvider).
class OrderRepository {
public:
    // Takes ownership of the provider.
    explicit OrderRepository(std::unique_ptr<OrderApiProvider> provider);
    ~OrderRepository();
    OrderRepository(const OrderRepository&) = delete;
    OrderRepository& operator=(const OrderRepository&) = delete;

    QCoro::Task<std::optional<QJsonObject>> getOrder(QString code) const;
    QCoro::Task<bool> processOrder(int orderId) const;

private:
    std::unique_ptr<OrderApiProvider> _provider;
};

} // namespace lumaret
