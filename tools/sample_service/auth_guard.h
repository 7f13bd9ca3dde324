#pragma once

#include "session_store.h"

#include <httplib.h>

#include <optional>

namespace lumaret::sample {

// Checks the bearer token of a signed-in call.
class AuthGuard {
public:
    explicit AuthGuard(const SessionStore& sessions) : _sessions(sessions) {}

    // The caller's user id; otherwise answers 401 and returns nullopt.
    std::optional<int> require(const httplib::Request& req, httplib::Response& res) const;
    // The caller's user id when a live token came along; never answers.
    std::optional<int> optional(const httplib::Request& req) const;

private:
    const SessionStore& _sessions;
};

} // namespace lumaret::sample
