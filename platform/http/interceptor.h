#pragma once

#include "platform/http/http_exception.h"
#include "platform/http/http_response.h"
#include "platform/http/request_options.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>

namespace lumaret {

// What an interceptor decided.
//  next()     – go on: the next interceptor (or the network) gets the (possibly changed) value.
//  resolve(r) – finish the request with this answer; later request/error interceptors are skipped,
//               response interceptors still run.
//  reject(e)  – finish the request with this error; error interceptors run on it.
//  repeat(o)  – send the request again with these options, through the whole chain again
//               (an interceptor that repeats must itself make sure it does not loop).
class InterceptorAction {
public:
    enum class Kind { Next, Resolve, Reject, Repeat };

    static InterceptorAction next() { return InterceptorAction(Kind::Next); }
    static InterceptorAction resolve(HttpResponse response);
    static InterceptorAction reject(HttpException error);
    static InterceptorAction repeat(RequestOptions options);

    Kind kind() const { return _kind; }
    const HttpResponse& response() const { return *_response; }
    const HttpException& error() const { return *_error; }
    const RequestOptions& options() const { return *_options; }

private:
    explicit InterceptorAction(Kind kind) : _kind(kind) {}
    Kind _kind;
    std::optional<HttpResponse> _response;
    std::optional<HttpException> _error;
    std::optional<RequestOptions> _options;
};

// A hook around every request of a client, in the order added (errors and responses too).
// The argument references stay valid until the returned task finishes; changes made to them
// carry on with next(). An exception thrown by a hook fails the request as HttpErrorType::Unknown.
class Interceptor {
public:
    virtual ~Interceptor() = default;
    virtual QCoro::Task<InterceptorAction> onRequest(RequestOptions& options);
    virtual QCoro::Task<InterceptorAction> onResponse(HttpResponse& response);
    virtual QCoro::Task<InterceptorAction> onError(HttpException& error);
};

} // namespace lumaret
