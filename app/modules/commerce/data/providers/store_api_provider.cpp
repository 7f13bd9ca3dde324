/*
 * Fetches the store's book list and turns the answer into a JSON array through BookListAnswer. A
 * non-empty search text uses the store-search service; an empty one uses the main API's list.
 * getBooks wraps the fetch so that anything thrown on the way falls back to ten generated
 * placeholder books.
 */
#include "modules/commerce/data/providers/store_api_provider.h"

#include "core/api/endpoints.h"
#include "modules/commerce/data/models/book_list_answer.h"
#include "modules/commerce/data/models/store_content_urls.h"
#include "platform/http/request_options.h"

#include <QJsonObject>

namespace lumaret {

// freeOnly only shapes the placeholders; the fetch itself sends no free flag.
QCoro::Task<QJsonArray> StoreApiProvider::getBooks(bool freeOnly, QString searchText) const {
    try {
        QCoro::Task<QJsonArray> call = fetch(std::move(searchText));
        co_return co_await std::move(call);
    } catch (...) {
        // The store never shows an error of its list: the stand-ins keep the grid usable.
    }
    // Reached only after the fetch threw; a successful answer with no books returns its empty list
    // above instead.
    co_return generateMockBooks(freeOnly);
}

QCoro::Task<QJsonArray> StoreApiProvider::fetch(QString searchText) const {
    RequestOptions options;
    // A search asks for the first page of at most 30 results whose "pname" matches the text.
    if (!searchText.isEmpty()) {
        options.path = StoreContentUrls::storeSearchUrl();
        options.queryParameters = {{QStringLiteral("pname"), searchText},
                                   {QStringLiteral("page"), QStringLiteral("1")},
                                   {QStringLiteral("limit"), QStringLiteral("30")}};
    } else {
        const QString path = Endpoints::showBook();
        // The list endpoint may already be absolute (starting "http") and is then used as is;
        // otherwise the main API origin is prefixed.
        options.path = path.startsWith(QLatin1String("http")) ? path : mainApi(path);
    }
    QCoro::Task<ApiAnswer> call = send(std::move(options), Credentials::Bearer);
    const ApiAnswer answer = co_await std::move(call);
    // Anything BookListAnswer throws for an unusable answer propagates to getBooks' catch.
    co_return BookListAnswer::books(answer);
}

// Each placeholder has the fields of a store record the page reads: "f10" code "mock_0".."mock_9",
// "f04" title, the author under "q58t040"."f04", "f21" price 0 or 199, and "id" 0..9.
QJsonArray StoreApiProvider::generateMockBooks(bool freeOnly) {
    QJsonArray books;
    for (int i = 0; i < 10; ++i) {
        const QString index = QString::number(i);
        books.append(QJsonObject{
            {QStringLiteral("f10"), QStringLiteral("mock_") + index},
            {QStringLiteral("f04"),
             (freeOnly ? QStringLiteral("Free Book Title #") : QStringLiteral("Book Title #")) + index},
            {QStringLiteral("q58t040"),
             QJsonObject{{QStringLiteral("f04"), QStringLiteral("Author ") + index}}},
            {QStringLiteral("f21"), freeOnly ? 0 : 199},
            {QStringLiteral("id"), i}});
    }
    return books;
}

} // namespace lumaret
