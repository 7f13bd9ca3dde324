/*
 * Sets up the API's HTTP clients. Every client gets error reporting, no keep-alive and bounded
 * time-outs, and provider clients add a JSON size cap and the session interceptor.
 */
#include "core/api/api_client.h"

#include "core/api/api_interceptors.h"
#include "core/api/error_reporting_http_integration.h"

namespace lumaret {

namespace {

// Gives every time-out the options leave unlimited the inactivity limit.
void limitSilence(BaseOptions& options) {
    // A zero time-out counts as unlimited: a 0 ms receiveTimeout becomes 60 s, while a set 30 s
    // stays.
    for (std::chrono::milliseconds* limit :
         {&options.connectTimeout, &options.sendTimeout, &options.receiveTimeout})
        if (limit->count() == 0)
            *limit = ApiClient::kInactivityTimeout;
}

} // namespace

void ApiClient::configureClient(HttpClient& client) {
    client.addInterceptor(std::make_shared<ErrorReportingHttpIntegration>());
    BaseOptions& options = client.options();
    options.persistentConnection = false;
    limitSilence(options);
}

HttpClient ApiClient::createProviderClient() {
    HttpClient client;
    client.options().maxBytes = kJsonAnswerLimit;
    configureClient(client);
    client.addInterceptor(std::make_shared<ApiInterceptors>());
    return client;
}

} // namespace lumaret
