/*
 * Builds the two order calls on the main API with shared timeouts and reduces every outcome to a
 * plain value: the look-up to an object or nullopt, the processing to a success flag. Both send a
 * bearer token that is never renewed. Any thrown error is caught here, so callers never see an
 * exception from these calls.
 */
#include "modules/commerce/data/providers/order_api_provider.h"

#include "core/api/endpoints.h"
#include "platform/http/request_options.h"

namespace lumaret {

namespace {

// Both calls get the class's 10 s send and 15 s receive limits, so one call waits at most about 25
// s.
RequestOptions orderCall(QByteArray method, QString address) {
    RequestOptions options;
    options.method = std::move(method);
    options.path = std::move(address);
    options.sendTimeout = OrderApiProvider::kSendTimeout;
    options.receiveTimeout = OrderApiProvider::kReceiveTimeout;
    return options;
}

} // namespace

QCoro::Task<std::optional<QJsonObject>> OrderApiProvider::getOrderByCode(QString code) const {
    RequestOptions options = orderCall("GET", mainApi(Endpoints::orderLookUp()));
    options.queryParameters = {{QStringLiteral("f02"), code}};
    try {
        // Renewal is off, so a 401 comes back as a non-200 answer and ends as nullopt, read by the
        // store as "not found".
        QCoro::Task<ApiAnswer> call = send(std::move(options), Credentials::BearerWithoutRenewal);
        const ApiAnswer answer = co_await std::move(call);
        const QJsonValue body = answer.json();
        // A 200 whose body is a list or text is treated like a failed look-up.
        if (answer.status == 200 && body.isObject())
            co_return body.toObject();
        co_return std::nullopt;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> OrderApiProvider::processOrder(int orderId) const {
    // The id is appended to the processing path as decimal text, so order 42 gives a path ending
    // in "42".
    RequestOptions options = orderCall("POST", mainApi(Endpoints::processOrder() + QString::number(orderId)));
    try {
        QCoro::Task<ApiAnswer> call = send(std::move(options), Credentials::BearerWithoutRenewal);
        const ApiAnswer answer = co_await std::move(call);
        co_return answer.status >= 200 && answer.status <= 299;
    } catch (...) {
        co_return false;
    }
}

} // namespace lumaret
