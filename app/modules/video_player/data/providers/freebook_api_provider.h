#pragma once

#include "core/api/api_provider.h"

#include <QJsonArray>
#include <QString>

namespace lumaret {

// One page of the free books: the main API's free list, or, with a search text, the
// store-search service's title search. Carries "Authorization" ("Bearer " alone while no token is
// stored) and renews an expired token once, as every provider call does.
class FreebookApiProvider : public ApiProvider {
public:
    static constexpr int kPageSize = 30;

    // Never throws: an error answers the ten placeholder free books; a usable answer without
    // books, an empty page.
    QCoro::Task<QJsonArray> getBooks(int page, QString searchText) const;

    // The same page, but an error is thrown (ApiError, BookListError) instead of answered with
    // the placeholders: a further page that failed must add nothing to the list.
    QCoro::Task<QJsonArray> fetch(int page, QString searchText) const;

    // "mock_free_0".."mock_free_9", all free.
    static QJsonArray placeholderBooks();
};

} // namespace lumaret
