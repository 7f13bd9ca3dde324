/*
 * Passes the store controller's list requests straight to the owned StoreApiProvider, so
 * fetchBooks keeps its fallback to placeholder books.
 */
#include "modules/commerce/data/repositories/store_repository.h"

#include "modules/commerce/data/providers/store_api_provider.h"

namespace lumaret {

StoreRepository::StoreRepository(std::unique_ptr<StoreApiProvider> provider)
    : _provider(std::move(provider)) {}

// Out of line so the unique_ptr's deleter sees the complete StoreApiProvider type.
StoreRepository::~StoreRepository() = default;

QCoro::Task<QJsonArray> StoreRepository::fetchBooks(bool freeOnly, QString searchText) const {
    return _provider->getBooks(freeOnly, std::move(searchText));
}

} // namespace lumaret
