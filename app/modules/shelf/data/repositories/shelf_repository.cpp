/*
 * Forwards the shelf's book and category calls to an owned ShelfApiProvider, moving the arguments
 * through unchanged.
 */
#include "modules/shelf/data/repositories/shelf_repository.h"

namespace lumaret {

// Delegates to the owning constructor with a fresh provider, so _provider is set on either path.
ShelfRepository::ShelfRepository() : ShelfRepository(std::make_unique<ShelfApiProvider>()) {}

ShelfRepository::ShelfRepository(std::unique_ptr<ShelfApiProvider> provider)
    : _provider(std::move(provider)) {}

ShelfRepository::~ShelfRepository() = default;

QCoro::Task<ApiAnswer> ShelfRepository::getBooks(QString path, QueryParameters queryParameters) const {
    return _provider->getBooks(std::move(path), std::move(queryParameters));
}

QCoro::Task<ApiAnswer> ShelfRepository::getCategories() const {
    return _provider->getCategories();
}

} // namespace lumaret
