#pragma once

#include "core/api/credentials.h"
#include "platform/http/interceptor.h"

namespace lumaret {

// Adds the bearer token (to the main API's origin only, as the request's Credentials say) and
// "Accept: application/json" to every request, and renews an expired access token once on
// HTTP 401 for the requests whose Credentials allow it:
//  - the refresh call's own 401 and the login call's 401 (a wrong password) are passed on as
//    they are — no refresh, no logout;
//  - several requests failing with 401 at the same time share one refresh, then each repeats
//    once with the new token;
//  - a request sent with a token that was renewed meanwhile is repeated without a new refresh;
//  - no refresh token, a failed refresh or a failed repeat signs out and passes the first error on,
//    once for all the requests that failed together;
//  - a refresh answered with a success status other than 200 and 201 passes the first error on;
//  - a request belongs to the session it was sent in (ApiSession::sessionId): once that session
//    has ended, its 401 is passed on as it is, its renewal stores nothing, it is not repeated and
//    it signs nobody out;
//  - the repeat is the request as it was sent, with the new token and nothing else.
class ApiInterceptors : public Interceptor {
public:
    QCoro::Task<InterceptorAction> onRequest(RequestOptions& options) override;
    QCoro::Task<InterceptorAction> onResponse(HttpResponse& response) override;
    QCoro::Task<InterceptorAction> onError(HttpException& error) override;

    // Marks the request with what it carries of the session (the default is StoredToken).
    static void setCredentials(RequestOptions& options, Credentials credentials);
    static Credentials credentialsOf(const RequestOptions& options);
};

} // namespace lumaret
