#pragma once

#include "catalogue.h"
#include "router.h"

namespace lumaret::sample {

// The public catalogue calls under /q58/v1/ (book lists with search and paging, best sellers,
// categories, free books); the store-search service answers the same list under /search.
class StoreApi {
public:
    explicit StoreApi(const Catalogue& catalogue) : _catalogue(catalogue) {}

    void install(Router& router);

private:
    void books(const httplib::Request& req, httplib::Response& res, bool freeOnly) const;
    void bestSellers(const httplib::Request& req, httplib::Response& res) const;
    void categories(const httplib::Request& req, httplib::Response& res) const;

    const Catalogue& _catalogue;
};

} // namespace lumaret::sample
