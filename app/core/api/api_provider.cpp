/*
 * Gives derived providers one path to the book service: send tags the request with its
 * Credentials, runs it on the provider client, and answerOf turns the outcome into an ApiAnswer or
 * an ApiError.
 */
#include "core/api/api_provider.h"

#include "core/api/api_client.h"
#include "core/api/api_interceptors.h"
#include "core/constants/app_config.h"
#include "platform/http/http_client.h"

namespace lumaret {

namespace {

// Any HttpException becomes an ApiError with the error's message, carrying status and body when a
// response arrived and no answer when none did; other exceptions pass through unchanged.
QCoro::Task<ApiAnswer> answerOf(QCoro::Task<HttpResponse> call) {
    std::optional<ApiError> failure;
    try {
        const HttpResponse response = co_await std::move(call);
        co_return ApiAnswer{response.statusCode, response.body};
    } catch (const HttpException& error) {
        std::optional<ApiAnswer> answer;
        if (error.response())
            answer = ApiAnswer{error.response()->statusCode, error.response()->body};
        failure.emplace(error.message(), std::move(answer));
    }
    throw *failure;
}

} // namespace

ApiProvider::ApiProvider() : _client(std::make_unique<HttpClient>(ApiClient::createProviderClient())) {}

ApiProvider::~ApiProvider() = default;

QCoro::Task<ApiAnswer> ApiProvider::send(RequestOptions options, Credentials credentials) const {
    ApiInterceptors::setCredentials(options, credentials);
    // The client copies what the request needs when it starts, so the call outlives the provider.
    return answerOf(_client->request(std::move(options)));
}

// Read at each call, so a base URL stored later applies from the next request on.
QString ApiProvider::mainApi(const QString& path) {
    return AppConfig::baseUrlLumaret() + path;
}

} // namespace lumaret
