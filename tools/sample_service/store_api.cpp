/*
 * Answers the public catalogue queries from the in-memory Catalogue: filtered and paged book
 * lists, a free-only variant, a best-seller ranking and the category list. Each route is
 * registered twice through the Router, once as given and once under the /search prefix, for
 * example /search/q58/v1/q58i050. Each book in an answer is its stored record, sent as is.
 */
#include "store_api.h"

#include "http_reply.h"

#include <QJsonArray>

#include <algorithm>

namespace lumaret::sample {

namespace {
// A book matches by its own categoryId or by any entry of its q58t055 array whose q58t030 object
// has that f01.
bool inCategory(const CatalogueBook& book, int categoryId) {
    if (book.categoryId == categoryId)
        return true;
    for (const QJsonValue& link : book.record.value("q58t055").toArray()) {
        if (link.toObject().value("q58t030").toObject().value("f01").toInt() == categoryId)
            return true;
    }
    return false;
}
} // namespace

void StoreApi::install(Router& router) {
    router.get("/q58/v1/q58i050", [this](const auto& req, auto& res) { books(req, res, false); },
               {"/search"});
    router.get("/q58/v1/ebookfree", [this](const auto& req, auto& res) { books(req, res, true); },
               {"/search"});
    router.get("/q58/v1/ebook/bestseller", [this](const auto& req, auto& res) { bestSellers(req, res); },
               {"/search"});
    router.get("/q58/v1/q58i030", [this](const auto& req, auto& res) { categories(req, res); }, {"/search"});
}

void StoreApi::books(const httplib::Request& req, httplib::Response& res, bool freeOnly) const {
    const QString name = param(req, "pname").trimmed();
    bool hasCategory = false;
    // An absent or non-numeric cid leaves hasCategory false, so no category filter applies; cid=0
    // still filters on category 0.
    const int categoryId = param(req, "cid").toInt(&hasCategory);
    const int startYear = intParam(req, "startYear", 0);
    const int endYear = intParam(req, "endYear", 0);
    // page is at least 1 and limit is clamped to 1..200, e.g. limit=500 gives 200 and limit=0
    // gives 1.
    const int page = std::max(1, intParam(req, "page", 1));
    const int limit = std::clamp(intParam(req, "limit", 20), 1, 200);

    std::vector<const CatalogueBook*> matches;
    for (const CatalogueBook& book : _catalogue.books()) {
        if (freeOnly && book.price != 0)
            continue;
        // A name matches a title or author as a case-insensitive substring, but the code only when
        // it is equal ignoring case.
        if (!name.isEmpty() && !book.title.contains(name, Qt::CaseInsensitive) &&
            !book.author.contains(name, Qt::CaseInsensitive) &&
            book.code.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (hasCategory && !inCategory(book, categoryId))
            continue;
        // A year of 0 or less means no bound on that side.
        if ((startYear > 0 && book.yearBe < startYear) || (endYear > 0 && book.yearBe > endYear))
            continue;
        matches.push_back(&book);
    }
    QJsonArray items;
    // Page 3 with limit 20 starts at index 40 and lists matches 40 to 59; a page past the end
    // lists nothing, while total still counts every match.
    const std::size_t first = static_cast<std::size_t>(page - 1) * static_cast<std::size_t>(limit);
    for (std::size_t i = first; i < matches.size() && i < first + static_cast<std::size_t>(limit); ++i)
        items.append(matches[i]->record);
    replyJson(
        res, 200,
        QJsonObject{
            {"items", items}, {"total", static_cast<int>(matches.size())}, {"page", page}, {"limit", limit}});
}

void StoreApi::bestSellers(const httplib::Request& req, httplib::Response& res) const {
    const int limit = std::clamp(intParam(req, "limit", 10), 1, 200);
    std::vector<const CatalogueBook*> ranked;
    for (const CatalogueBook& book : _catalogue.books()) {
        // Books with rank 0 or below are left out; ascending order puts rank 1 first, and
        // std::sort gives equal ranks no fixed order.
        if (book.salesRank > 0)
            ranked.push_back(&book);
    }
    std::sort(ranked.begin(), ranked.end(), [](auto* a, auto* b) { return a->salesRank < b->salesRank; });
    QJsonArray items;
    for (std::size_t i = 0; i < ranked.size() && i < static_cast<std::size_t>(limit); ++i)
        items.append(ranked[i]->record);
    // total counts every ranked book, not just the ones the limit let through.
    replyJson(res, 200, QJsonObject{{"items", items}, {"total", static_cast<int>(ranked.size())}});
}

void StoreApi::categories(const httplib::Request&, httplib::Response& res) const {
    replyJson(res, 200, _catalogue.categories());
}

} // namespace lumaret::sample
