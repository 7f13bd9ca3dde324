#pragma once

#include "core/api/api_provider.h"

#include <QJsonArray>
#include <QString>

namespace lumaret {

// The store's book list: a title search on the store-search service, otherwise the main API's
// store list. Every call carries "Authorization" ("Bearer " alone while no token is stored) and
// renews an expired token once, as every provider call does.
class StoreApiProvider : public ApiProvider {
public:
    // Never throws: an error (no connection, an error status, an "items" or "data" that is not a
    // list) answers the ten placeholder books made with `freeOnly`; a usable answer without
    // books, an empty list.
    QCoro::Task<QJsonArray> getBooks(bool freeOnly, QString searchText) const;

    // The stand-ins of an unreachable store: "mock_0".."mock_9", priced 199 (0 when free).
    static QJsonArray generateMockBooks(bool freeOnly);

private:
    QCoro::Task<QJsonArray> fetch(QString searchText) const;
};

} // namespace lumaret
