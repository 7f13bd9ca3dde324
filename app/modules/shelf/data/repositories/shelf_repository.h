#pragma once

#include "modules/shelf/data/providers/shelf_api_provider.h"

#include <memory>

namespace lumaret {

// The shelf controller's book-service calls. Each returns the provider's answer unchanged and
// lets its ApiError through.
class ShelfRepository {
public:
    // Over a new ShelfApiProvider.
    ShelfRepository();
    // Takes ownership of the provider.
    explicit ShelfRepository(std::unique_ptr<ShelfApiProvider> provider);
    virtual ~ShelfRepository();
    ShelfRepository(const ShelfRepository&) = delete;
    ShelfRepository& operator=(const ShelfRepository&) = delete;

    virtual QCoro::Task<ApiAnswer> getBooks(QString path, QueryParameters queryParameters = {}) const;
    virtual QCoro::Task<ApiAnswer> getCategories() const;

private:
    std::unique_ptr<ShelfApiProvider> _provider;
};

} // namespace lumaret
