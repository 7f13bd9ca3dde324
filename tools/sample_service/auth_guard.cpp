/*
 * Resolves a request's bearer token to a user id through the session store; require answers 401
 * itself on failure, while optional never touches the response.
 */
#include "auth_guard.h"

#include "http_reply.h"

namespace lumaret::sample {

std::optional<int> AuthGuard::require(const httplib::Request& req, httplib::Response& res) const {
    const auto token = bearerToken(req);
    // A missing header and an empty token get the same plain challenge, with no error code.
    if (!token || token->empty()) {
        replyError(res, 401, QStringLiteral("Not authenticated"));
        res.set_header("WWW-Authenticate", "Bearer");
        return std::nullopt;
    }
    const auto user = _sessions.userFor(*token);
    // A token for which the store finds no user gets the invalid_token challenge instead.
    if (!user) {
        replyError(res, 401, QStringLiteral("Could not validate credentials"));
        res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        return std::nullopt;
    }
    return user;
}

std::optional<int> AuthGuard::optional(const httplib::Request& req) const {
    const auto token = bearerToken(req);
    if (!token || token->empty())
        return std::nullopt;
    return _sessions.userFor(*token);
}

} // namespace lumaret::sample
