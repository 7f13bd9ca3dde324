#pragma once

#include "core/api/api_provider.h"

#include <QList>
#include <QPair>
#include <QString>

namespace lumaret {

// Query parameters in the order they are sent.
using QueryParameters = QList<QPair<QString, QString>>;

// The shelf screens' calls on the book service: book lists and the category list. Each request
// always carries "Authorization" ("Bearer " alone while no token is stored) and asks for JSON.
// Nothing is caught here: a failure reaches the caller as ApiError.
class ShelfApiProvider : public ApiProvider {
public:
    ShelfApiProvider() = default;

    // GET `path` with the query: a path starting with "http" is the whole address, any other is
    // put behind the main API base URL as it is at the time of the call.
    QCoro::Task<ApiAnswer> getBooks(QString path, QueryParameters queryParameters = {}) const;
    // GET the category list, no query.
    QCoro::Task<ApiAnswer> getCategories() const;

    // The address rule of getBooks.
    static QString addressOf(const QString& path);
};

} // namespace lumaret
