#pragma once

#include "account_store.h"
#include "auth_guard.h"
#include "catalogue.h"
#include "router.h"

namespace lumaret::sample {

// The signed-in user's lists under /q58/v1/: the shelf, the owned e-books, add-to-shelf.
class ShelfApi {
public:
    ShelfApi(AccountStore& accounts, const Catalogue& catalogue, const SessionStore& sessions)
        : _accounts(accounts), _catalogue(catalogue), _guard(sessions) {}

    void install(Router& router);

private:
    void shelf(const httplib::Request& req, httplib::Response& res);
    void ebooks(const httplib::Request& req, httplib::Response& res);
    void addToShelf(const httplib::Request& req, httplib::Response& res);
    // The signed-in caller's account; otherwise answers 401 and returns nullopt.
    std::optional<Account> caller(const httplib::Request& req, httplib::Response& res) const;
    QJsonObject shelfItem(const CatalogueBook& book, bool onShelf) const;

    AccountStore& _accounts;
    const Catalogue& _catalogue;
    AuthGuard _guard;
};

} // namespace lumaret::sample
