#pragma once

#include "core/api/api_provider.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

namespace lumaret {

// The order look-up by code and the processing of a paid order. Both carry "Authorization"
// ("Bearer " alone while no token is stored), wait at most 10 s to send and 15 s for the answer,
// and renew an expired token once as every provider call does.
class OrderApiProvider : public ApiProvider {
public:
    static constexpr std::chrono::seconds kSendTimeout{10};
    static constexpr std::chrono::seconds kReceiveTimeout{15};

    // The look-up answer when the service answered 200 with a JSON object; nullopt for any other
    // answer and any failure, except a session that stayed expired after its renewal: that
    // ApiError (status 401) is thrown, so it is not mistaken for an unknown order.
    QCoro::Task<std::optional<QJsonObject>> getOrderByCode(QString code) const;
    // True when the service answered 200 to 299; false for anything else.
    QCoro::Task<bool> processOrder(int orderId) const;
};

} // namespace lumaret
