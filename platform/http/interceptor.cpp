/*
 * Builds the decisions an interceptor can return, and gives default hooks that pass every value on
 * unchanged. Each factory fills only the optional that belongs to its kind, so a caller reads only
 * the accessor matching kind().
 */
#include "platform/http/interceptor.h"

namespace lumaret {

InterceptorAction InterceptorAction::resolve(HttpResponse response) {
    InterceptorAction action(Kind::Resolve);
    action._response = std::move(response);
    return action;
}

InterceptorAction InterceptorAction::reject(HttpException error) {
    InterceptorAction action(Kind::Reject);
    action._error = std::move(error);
    return action;
}

InterceptorAction InterceptorAction::repeat(RequestOptions options) {
    InterceptorAction action(Kind::Repeat);
    action._options = std::move(options);
    return action;
}

// A subclass overrides only the hooks it needs. The rest answer next(), leaving the value as it
// came.
QCoro::Task<InterceptorAction> Interceptor::onRequest(RequestOptions&) {
    co_return InterceptorAction::next();
}
QCoro::Task<InterceptorAction> Interceptor::onResponse(HttpResponse&) {
    co_return InterceptorAction::next();
}
QCoro::Task<InterceptorAction> Interceptor::onError(HttpException&) {
    co_return InterceptorAction::next();
}

} // namespace lumaret
