/*
 * Serves the signed-in user's shelf and owned-book lists and the add-to-shelf call. Each handler
 * first asks the AuthGuard for the caller's user id. The two list handlers then load the account
 * through caller and join its product ids with the catalogue. addToShelf works with the id alone
 * and leaves the shelving decision to the AccountStore.
 */
#include "shelf_api.h"

#include "http_reply.h"

#include <QJsonArray>

#include <algorithm>

namespace lumaret::sample {

void ShelfApi::install(Router& router) {
    router.get("/q58/v1/q58i075-my-shelf", [this](const auto& req, auto& res) { shelf(req, res); });
    router.get("/q58/v1/q58i075-my-ebooks", [this](const auto& req, auto& res) { ebooks(req, res); });
    router.post("/q58/v1/q58i075-add-to-shelf", [this](const auto& req, auto& res) { addToShelf(req, res); });
}

// When require yields no user this returns nullopt without writing to the response itself; a valid
// token whose user has no account gets a 401 here.
std::optional<Account> ShelfApi::caller(const httplib::Request& req, httplib::Response& res) const {
    const auto user = _guard.require(req, res);
    if (!user)
        return std::nullopt;
    auto account = _accounts.find(*user);
    if (!account)
        replyError(res, 401, QStringLiteral("Could not validate credentials"));
    return account;
}

// The same flag goes out under two keys, is_in_shelf and is_shelved.
QJsonObject ShelfApi::shelfItem(const CatalogueBook& book, bool onShelf) const {
    return QJsonObject{
        {"f01", book.productId},
        {"q58t050", book.record},
        {"is_in_shelf", onShelf},
        {"is_shelved", onShelf},
    };
}

void ShelfApi::shelf(const httplib::Request& req, httplib::Response& res) {
    const auto account = caller(req, res);
    if (!account)
        return;
    QJsonArray items;
    // Product ids with no catalogue book are skipped, and total counts only the items listed, so
    // it can be smaller than the shelf.
    for (int pid : account->shelf) {
        if (const CatalogueBook* book = _catalogue.byProductId(pid))
            items.append(shelfItem(*book, true));
    }
    replyJson(res, 200, QJsonObject{{"items", items}, {"total", static_cast<int>(items.size())}});
}

void ShelfApi::ebooks(const httplib::Request& req, httplib::Response& res) {
    const auto account = caller(req, res);
    if (!account)
        return;
    QJsonArray items;
    for (int pid : account->owned) {
        // A linear search of the shelf for each owned book.
        const bool onShelf =
            std::find(account->shelf.begin(), account->shelf.end(), pid) != account->shelf.end();
        if (const CatalogueBook* book = _catalogue.byProductId(pid))
            items.append(shelfItem(*book, onShelf));
    }
    replyJson(res, 200, QJsonObject{{"data", items}, {"total", static_cast<int>(items.size())}});
}

void ShelfApi::addToShelf(const httplib::Request& req, httplib::Response& res) {
    const auto user = _guard.require(req, res);
    if (!user)
        return;
    const auto body = jsonBody(req);
    // A missing, non-array or empty body gets 422 before anything is shelved.
    if (!body || !body->isArray() || body->array().isEmpty()) {
        replyError(res, 422, QStringLiteral("a JSON list of {\"productId\": ...} expected"));
        return;
    }
    QJsonArray added;
    for (const QJsonValue& v : body->array()) {
        const QJsonValue id = v.toObject().value("productId");
        bool ok = id.isDouble();
        // productId may be a JSON number or a numeric string, so both 42 and "42" give 42; a
        // missing key or other text fails toInt and gets 404.
        const int pid = id.isDouble() ? id.toInt() : id.toString().toInt(&ok);
        if (!ok || !_catalogue.byProductId(pid)) {
            replyError(res, 404, QStringLiteral("ไม่พบหนังสือ"));
            return;
        }
        // The loop stops at the first failing entry, but entries before it are already shelved and
        // stay so; only a fully successful reply lists what was added.
        if (!_accounts.shelve(*user, pid)) {
            replyError(res, 403, QStringLiteral("คุณยังไม่มีหนังสือเล่มนี้"));
            return;
        }
        added.append(pid);
    }
    replyJson(res, 200, QJsonObject{{"status", "success"}, {"added", added}});
}

} // namespace lumaret::sample
