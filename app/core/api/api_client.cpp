#include "core/api/api_client.h"

#include "core/api/api_interceptors.h"
#include "core/api/error_reporting_http_integration.h"

namespace lumaret {

void ApiClient::configureClient(HttpClient& client) {
    client.addInterceptor(std::make_shared<ErrorReportingHttpIntegration>());
    BaseOptions& options = client.options();
    options.persistentConnection = false;
    limitSilence(options);
}

void ApiClient::limitSilence(BaseOptions& options) {
    for (std::chrono::milliseconds* limit :
         {&options.connectTimeout, &options.sendTimeout, &options.receiveTimeout})
        if (limit->count() == 0)
            *limit = kInactivityTimeout;
}

HttpClient ApiClient::createProviderClient() {
    HttpClient client;
    configureClient(client);
    client.addInterceptor(std::make_shared<ApiInterceptors>());
    return client;
}

} // namespace lumaret
