#pragma once

#include "account_store.h"
#include "auth_guard.h"
#include "router.h"
#include "session_store.h"

namespace lumaret::sample {

// The account calls under /k47/v1/: sign-in (password grant), token refresh, profile,
// registration, password reset and change, account deletion.
class AccountApi {
public:
    AccountApi(AccountStore& accounts, SessionStore& sessions)
        : _accounts(accounts), _sessions(sessions), _guard(sessions) {}

    void install(Router& router);

private:
    void login(const httplib::Request& req, httplib::Response& res);
    void refresh(const httplib::Request& req, httplib::Response& res);
    void profile(const httplib::Request& req, httplib::Response& res);
    void registerAccount(const httplib::Request& req, httplib::Response& res);
    void resetPassword(const httplib::Request& req, httplib::Response& res);
    void changePassword(const httplib::Request& req, httplib::Response& res);
    void deleteAccount(const httplib::Request& req, httplib::Response& res);

    AccountStore& _accounts;
    SessionStore& _sessions;
    AuthGuard _guard;
};

} // namespace lumaret::sample
