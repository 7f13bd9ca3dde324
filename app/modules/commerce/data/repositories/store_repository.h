#pragma once

#include <QJsonArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace lumaret {

class StoreApiProvider;

// The store list as the store controller asks for it.
class StoreRepository {
public:
    // Takes ownership of the provider.
    explicit StoreRepository(std::unique_ptr<StoreApiProvider> provider);
    ~StoreRepository();
    StoreRepository(const StoreRepository&) = delete;
    StoreRepository& operator=(const StoreRepository&) = delete;

    // Never throws (see StoreApiProvider::getBooks).
    QCoro::Task<QJsonArray> fetchBooks(bool freeOnly, QString searchText) const;

private:
    std::unique_ptr<StoreApiProvider> _provider;
};

} // namespace lumaret
