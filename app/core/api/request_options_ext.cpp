/*
 * Copies a request's settings into client options, filling each unset value: an empty base URL,
 * zero time-outs, a JSON response type and persistent connections on; the content type is taken
 * from the "content-type" header.
 */
#include "core/api/request_options_ext.h"

namespace lumaret {

BaseOptions RequestOptionsExt::toBaseOptions(const RequestOptions& options) {
    BaseOptions base;
    base.baseUrl = options.baseUrl.value_or(QString());
    base.queryParameters = options.queryParameters;
    base.connectTimeout = options.connectTimeout.value_or(std::chrono::milliseconds{0});
    base.sendTimeout = options.sendTimeout.value_or(std::chrono::milliseconds{0});
    base.receiveTimeout = options.receiveTimeout.value_or(std::chrono::milliseconds{0});
    base.headers = options.headers;
    base.contentType = options.headers.value(QStringLiteral("content-type"));
    base.responseType = options.responseType.value_or(ResponseType::Json);
    base.validateStatus = options.validateStatus;
    base.persistentConnection = options.persistentConnection.value_or(true);
    base.extra = options.extra;
    return base;
}

} // namespace lumaret
