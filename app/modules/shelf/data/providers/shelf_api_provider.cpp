/*
 * Builds the shelf's GET requests on the book service. shelfCall fills in the method, address,
 * query and a JSON accept header, and addressOf picks the address. Both calls hand the options to
 * the inherited send with bearer credentials.
 */
#include "modules/shelf/data/providers/shelf_api_provider.h"

#include "core/api/endpoints.h"
#include "platform/http/request_options.h"

namespace lumaret {

namespace {

// Query pairs keep their order; an empty list sends no query.
RequestOptions shelfCall(QString address, QueryParameters query) {
    RequestOptions options;
    options.method = "GET";
    options.path = std::move(address);
    options.queryParameters = std::move(query);
    options.headers.set(QStringLiteral("accept"), QStringLiteral("application/json"));
    return options;
}

} // namespace

QString ShelfApiProvider::addressOf(const QString& path) {
    return path.startsWith(QStringLiteral("http")) ? path : mainApi(path);
}

QCoro::Task<ApiAnswer> ShelfApiProvider::getBooks(QString path, QueryParameters queryParameters) const {
    return send(shelfCall(addressOf(path), std::move(queryParameters)), Credentials::Bearer);
}

QCoro::Task<ApiAnswer> ShelfApiProvider::getCategories() const {
    return send(shelfCall(mainApi(Endpoints::categories()), {}), Credentials::Bearer);
}

} // namespace lumaret
