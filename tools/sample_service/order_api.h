#pragma once

#include "account_store.h"
#include "auth_guard.h"
#include "order_book.h"
#include "router.h"

namespace lumaret::sample {

// Order and code look-up, claiming a code, and processing a paid order.
class OrderApi {
public:
    OrderApi(OrderBook& orders, AccountStore& accounts, const SessionStore& sessions)
        : _orders(orders), _accounts(accounts), _guard(sessions) {}

    void install(Router& router);

private:
    void lookUp(const httplib::Request& req, httplib::Response& res);
    void claim(const httplib::Request& req, httplib::Response& res);
    void process(const httplib::Request& req, httplib::Response& res);

    OrderBook& _orders;
    AccountStore& _accounts;
    AuthGuard _guard;
};

} // namespace lumaret::sample
