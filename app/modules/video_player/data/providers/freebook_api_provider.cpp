/*
 * Fetches one page of free books and turns the API answer into a book array through
 * BookListAnswer. fetch sends page and limit, and chooses the store-search URL when there is a
 * search text or the main API's free list when there is none. getBooks runs fetch and turns any
 * exception into the ten fixed books of placeholderBooks().
 */
#include "modules/video_player/data/providers/freebook_api_provider.h"

#include "core/api/endpoints.h"
#include "modules/commerce/data/models/book_list_answer.h"
#include "modules/commerce/data/models/store_content_urls.h"
#include "platform/http/request_options.h"

#include <QJsonObject>

namespace lumaret {

QCoro::Task<QJsonArray> FreebookApiProvider::getBooks(int page, QString searchText) const {
    try {
        QCoro::Task<QJsonArray> call = fetch(page, std::move(searchText));
        // The task is awaited inside the try, so a failure raised while it runs is caught below.
        co_return co_await std::move(call);
    } catch (...) {
        // The free list never shows an error of its own: the stand-ins end the paging.
    }
    co_return placeholderBooks();
}

QCoro::Task<QJsonArray> FreebookApiProvider::fetch(int page, QString searchText) const {
    RequestOptions options;
    // "limit" is always kPageSize (30); the controller treats a shorter page as the last one.
    options.queryParameters = {{QStringLiteral("page"), QString::number(page)},
                               {QStringLiteral("limit"), QString::number(kPageSize)}};
    if (!searchText.isEmpty()) {
        // "pname" is sent only with a non-empty search text, which also switches the path.
        options.queryParameters.append({QStringLiteral("pname"), searchText});
        options.path = StoreContentUrls::storeSearchUrl();
    } else {
        options.path = mainApi(Endpoints::freeBooks());
    }
    QCoro::Task<ApiAnswer> call = send(std::move(options), Credentials::Bearer);
    const ApiAnswer answer = co_await std::move(call);
    co_return BookListAnswer::books(answer);
}

QJsonArray FreebookApiProvider::placeholderBooks() {
    QJsonArray books;
    // Ids 0 to 9, each with "f21" set to 0.
    for (int i = 0; i < 10; ++i) {
        const QString index = QString::number(i);
        books.append(
            QJsonObject{{QStringLiteral("f10"), QStringLiteral("mock_free_") + index},
                        {QStringLiteral("f04"), QStringLiteral("Free Book Video #") + index},
                        {QStringLiteral("q58t040"),
                         QJsonObject{{QStringLiteral("f04"), QStringLiteral("Free Author ") + index}}},
                        {QStringLiteral("f21"), 0},
                        {QStringLiteral("id"), i}});
    }
    return books;
}

} // namespace lumaret
