#pragma once

#include "core/api/api_answer.h"
#include "core/api/api_error.h"
#include "core/api/credentials.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace lumaret {

class HttpClient;
struct RequestOptions;

// The one way of the application's modules to the book service: each module's provider derives
// from this class and sends every call on the common provider client (ApiClient::
// createProviderClient: no base URL, no time-outs of its own beyond the inactivity limit, the
// error-reporting integration, no kept-alive connections and one ApiInterceptors). The bearer
// token and the renewal of an expired one are the interceptor's alone; a call chooses only
// which Credentials it carries.
class ApiProvider {
public:
    virtual ~ApiProvider();
    ApiProvider(const ApiProvider&) = delete;
    ApiProvider& operator=(const ApiProvider&) = delete;

protected:
    ApiProvider();

    // Sends one request. Completes with the answer for a status of 200 to 299 (or whatever the
    // request's own status rule accepts); otherwise throws ApiError. The provider may be
    // destroyed while the call runs.
    QCoro::Task<ApiAnswer> send(RequestOptions options,
                                Credentials credentials = Credentials::StoredToken) const;

    // The main API base URL as it is now (AppConfig::baseUrlLumaret) followed by `path`.
    static QString mainApi(const QString& path);

private:
    std::unique_ptr<HttpClient> _client;
};

} // namespace lumaret
