#pragma once

#include "core/api/api_provider.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

namespace lumaret {

// The order look-up by code and the processing of a paid order. Both carry "Authorization"
// ("Bearer " alone while no token is stored) and wait at most 10 s to send and 15 s for the
// answer. A refused session is never renewed here, nor does it sign out: the store reads it as
// an order not found or not processed, as it reads any other failure.
class OrderApiProvider : public ApiProvider {
public:
    static constexpr std::chrono::seconds kSendTimeout{10};
    static constexpr std::chrono::seconds kReceiveTimeout{15};

    // The look-up answer when the service answered 200 with a JSON object; nullopt for any other
    // answer and any failure (a 401 included).
    QCoro::Task<std::optional<QJsonObject>> getOrderByCode(QString code) const;
    // True when the service answered 200 to 299; false for anything else.
    QCoro::Task<bool> processOrder(int orderId) const;
};

} // namespace lumaret
