/*
 * Synchronises the shelf controller's list of the user's books. fetchMyBooks runs one pass at a
 * time through _running and _again. Each runOnce fetches the shelf list, may first add owned books
 * to the shelf, and then sorts and shows the items, picks the tab and starts the cover work. When
 * books were added, the pass ends as Shelved, and fetchMyBooks waits kRerunDelay and runs once
 * more without adding. A failure shows the stored user's cached rows instead. After every wait an
 * alive check on a QPointer makes sure the controller is neither deleted nor closed before it is
 * touched.
 */
#include "modules/shelf/presentation/controllers/shelf_sync.h"

#include "core/api/endpoints.h"
#include "core/constants/app_config.h"
#include "core/services/analytics_service.h"
#include "core/services/crashlytics_service.h"
#include "core/storage/app_prefs.h"
#include "modules/auth/data/repositories/auth_repository.h"
#include "modules/shelf/data/models/list_envelope.h"
#include "modules/shelf/data/providers/cached_book_database.h"
#include "modules/shelf/presentation/controllers/shelf_controller.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/registry/registry.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <stdexcept>

namespace lumaret {

namespace {

// True only while the controller object exists and its onClose has not set _closed; the QPointer
// becomes null when the controller is deleted.
bool alive(const QPointer<ShelfController>& controller) {
    return controller && !ShelfSync::isClosed(*controller);
}

// Uses the registered AuthRepository, or registers a new one the first time none is found.
AuthRepository& accountRepository() {
    Registry& registry = Registry::instance();
    if (AuthRepository* found = registry.tryFind<AuthRepository>())
        return *found;
    return *registry.put(std::make_unique<AuthRepository>());
}

QList<ShelfItem> itemsOf(const QJsonArray& entries) {
    QList<ShelfItem> items;
    items.reserve(entries.size());
    for (const QJsonValue& entry : entries)
        items.append(ShelfItem(entry.toObject()));
    return items;
}

// The nested record's book code, else the item's own "f10" converted by BookRecord::textOf.
QString sortKey(const ShelfItem& item) {
    const QString nested = item.bookCode();
    return nested.isEmpty() ? BookRecord::textOf(item.json().value(QStringLiteral("f10"))) : nested;
}

} // namespace

ShelfSync::ShelfSync(ShelfController& controller) : _controller(controller) {}

bool ShelfSync::isClosed(const ShelfController& controller) {
    return controller._closed;
}

QCoro::Task<> ShelfSync::fetchMyBooks() {
    QPointer<ShelfController> controller(&_controller);
    // A request made during a run only sets _again, so any number of requests during one run cause
    // a single extra loop.
    if (_running) {
        _again = true;
        co_return;
    }
    _running = true;
    bool again = true;
    // Example: a first request starts the loop; two more that arrive during that pass set _again
    // once, so the loop runs a second time and then stops.
    while (again) {
        auto run = runOnce(controller, true);
        const Outcome outcome = co_await std::move(run);
        if (!alive(controller))
            co_return;
        // Shelved means books were added, so the list is fetched again after the delay with adding
        // turned off; a shelf total that never grows therefore cannot loop.
        if (outcome == Outcome::Shelved) {
            auto wait = Clock::current().sleep(kRerunDelay);
            co_await std::move(wait);
            if (!alive(controller))
                co_return;
            auto rerun = runOnce(controller, false);
            co_await std::move(rerun);
            if (!alive(controller))
                co_return;
        }
        // The controller (and so this object) is alive here.
        again = std::exchange(_again, false);
    }
    // Not reached after an early return; a controller that was closed but not deleted keeps
    // _running set, so later requests only set _again.
    _running = false;
}

QCoro::Task<ShelfSync::Outcome> ShelfSync::runOnce(QPointer<ShelfController> controller, bool mayShelve) {
    // finish clears this flag on every path that ends with the controller alive, the Shelved
    // return included.
    controller->isLoadingMyBooks.set(true);
    std::exception_ptr failure;
    Outcome outcome = Outcome::Shown;
    try {
        auto shelfCall = accountRepository().getShelfInfo();
        const ApiAnswer shelf = co_await std::move(shelfCall);
        if (!alive(controller))
            co_return Outcome::Failed;
        const ListEnvelope envelope = ListEnvelope::from(shelf.json());
        // An answer that is not a list, or whose total is not an integer, is thrown and takes the
        // offline path below.
        if (!envelope.readable)
            throw std::runtime_error("the shelf answer is not a list of books");
        if (!envelope.totalIsInteger)
            throw std::runtime_error("the shelf answer's total is not a whole number");

        // A failure while adding is logged and counts as zero added, so the list is still shown
        // from this answer.
        if (mayShelve) {
            int added = 0;
            try {
                auto shelve = shelveOwnedBooks(controller, envelope.total);
                added = co_await std::move(shelve);
            } catch (const std::exception& e) {
                qDebug().noquote() << "[ShelfController] automatic shelving skipped:" << e.what();
            }
            if (!alive(controller))
                co_return Outcome::Failed;
            // After adding, this answer is out of date and is not shown; the caller's re-run
            // fetches and shows the new list.
            if (added > 0) {
                fireAndForget(AnalyticsService::logEvent(
                                  QStringLiteral("shelf_sync"),
                                  {{QStringLiteral("synced_count"), added},
                                   {QStringLiteral("source"), QStringLiteral("q58i080_to_q58i075")}}),
                              QStringLiteral("shelf_sync"));
                finish(*controller);
                co_return Outcome::Shelved;
            }
        }

        const QList<ShelfItem> items = sortedByCode(itemsOf(envelope.entries));
        ShelfController& c = *controller;
        c.myBooks.set(items);
        fireAndForget(c._backgroundCoverPass(items), QStringLiteral("ShelfController cover pass"));
        const auto digital = std::count_if(items.cbegin(), items.cend(), [](const ShelfItem& item) {
            return AppConfig::isLandscapeOnlyBook(item.json());
        });
        const auto ebooks = items.size() - digital;
        // The tab switches only when the shelf holds one kind of book; with both kinds or none it
        // stays as it was. For example, 0 e-books and 3 digital books select tab 1.
        if (ebooks == 0 && digital > 0)
            c.shelfTab.set(1);
        else if (ebooks > 0 && digital == 0)
            c.shelfTab.set(0);
        fireAndForget(AnalyticsService::logEvent(QStringLiteral("view_my_shelf"),
                                                 {{QStringLiteral("total_books"), int(items.size())},
                                                  {QStringLiteral("ebook_count"), int(ebooks)},
                                                  {QStringLiteral("digital_book_count"), int(digital)}}),
                      QStringLiteral("view_my_shelf"));
        fireAndForget(c._triggerCoverDownloads(), QStringLiteral("ShelfController covers"));
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure is logged and reported, then the cached rows replace the list. The outcome is
    // Failed, which fetchMyBooks treats like Shown.
    if (failure) {
        qDebug().noquote() << "[ShelfController] fetchMyBooks failed:" << describeException(failure);
        CrashlyticsService::log(
            QStringLiteral("[ShelfController] fetchMyBooks failed, falling back to local DB cache"));
        fireAndForget(
            CrashlyticsService::recordError(failure, QString(), false, QStringLiteral("fetchMyBooks")),
            QStringLiteral("fetchMyBooks"));
        outcome = Outcome::Failed;
        if (!alive(controller))
            co_return outcome;
        auto offline = showOfflineBooks(controller);
        co_await std::move(offline);
        if (!alive(controller))
            co_return outcome;
    }
    finish(*controller);
    co_return outcome;
}

QCoro::Task<int> ShelfSync::shelveOwnedBooks(QPointer<ShelfController> controller, int shelfTotal) {
    auto ebooksCall = controller->repository->getBooks(Endpoints::myEbooks());
    const ApiAnswer ebooks = co_await std::move(ebooksCall);
    if (!alive(controller))
        co_return 0;
    const ListEnvelope envelope = ListEnvelope::from(ebooks.json());
    // Adds only when the shelf holds fewer books than the account owns and fewer than
    // kShelfTarget. For example, shelf 4 and owned 7 adds; shelf 10, or shelf 4 and owned 4, adds
    // nothing.
    if (!(shelfTotal < envelope.total && shelfTotal < kShelfTarget))
        co_return 0;
    int added = 0;
    for (const QJsonValue& entry : envelope.entries) {
        const ShelfItem item(entry.toObject());
        // Skips entries that are already shelved or whose book has no "f01" product id; each other
        // entry is toggled onto the shelf one at a time, and each call is awaited.
        if (item.isInShelf())
            continue;
        const auto book = item.book();
        const QJsonValue productId = book ? book->json().value(QStringLiteral("f01")) : QJsonValue();
        if (productId.isUndefined() || productId.isNull())
            continue;
        auto add = accountRepository().toggleShelf(BookRecord::textOf(productId));
        co_await std::move(add);
        // A closed or deleted controller stops the loop, which returns the count added so far.
        if (!alive(controller))
            co_return added;
        ++added;
    }
    co_return added;
}

QCoro::Task<> ShelfSync::showOfflineBooks(QPointer<ShelfController> controller) {
    std::optional<QList<CachedBookRow>> rows;
    try {
        // The signed-in user's books only: with no stored user there is no one's shelf to show.
        CachedBookDatabase& database = registered<CachedBookDatabase>();
        auto mine = database.getBooksOfUser(storedUserId());
        rows = co_await std::move(mine);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[ShelfController] the cached books cannot be read:" << e.what();
    }
    // When the database could not be read, myBooks is left as it was.
    if (!rows || !alive(controller))
        co_return;
    QList<ShelfItem> items;
    items.reserve(rows->size());
    for (const CachedBookRow& row : *rows)
        items.append(offlineItem(row));
    controller->myBooks.set(items);
}

void ShelfSync::finish(ShelfController& controller) {
    controller.isLoadingMyBooks.set(false);
    controller._filterBooks();
}

// Builds an item shaped like a service entry: the code and title at both levels, the last path
// segment of coverUrl as the cover file name ("a/b/c.jpg" gives "c.jpg"), and category 107.
ShelfItem ShelfSync::offlineItem(const QVariantMap& row) {
    const QString code = row.value(QStringLiteral("id")).toString();
    const QString title = row.value(QStringLiteral("title")).toString();
    const QString coverUrl = row.value(QStringLiteral("coverUrl")).toString();
    const QString coverName = coverUrl.section(QLatin1Char('/'), -1);
    const QJsonObject category{{QStringLiteral("f01"), 107},
                               {QStringLiteral("f02"), QStringLiteral("Digital Book")}};
    return ShelfItem(QJsonObject{
        {QStringLiteral("f10"), code},
        {QStringLiteral("f04"), title},
        {QStringLiteral("q58t050"),
         QJsonObject{{QStringLiteral("f10"), code}, {QStringLiteral("f04"), title}}},
        {QStringLiteral("q58t053"), QJsonArray{QJsonObject{{QStringLiteral("f04"), coverName}}}},
        {QStringLiteral("q58t030"), category},
    });
}

// stable_sort keeps the service's order among items with equal keys.
QList<ShelfItem> ShelfSync::sortedByCode(QList<ShelfItem> items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const ShelfItem& a, const ShelfItem& b) { return sortKey(a) < sortKey(b); });
    return items;
}

// Empty when no AppPrefs is registered or no user JSON is stored; JSON that cannot be parsed gives
// an empty object.
QString ShelfSync::storedUserId() {
    AppPrefs* prefs = Registry::instance().tryFind<AppPrefs>();
    const std::optional<QString> json = prefs ? prefs->userJson() : std::nullopt;
    if (!json)
        return {};
    const QJsonObject user = QJsonDocument::fromJson(json->toUtf8()).object();
    const QString f01 = BookRecord::textOf(user.value(QStringLiteral("f01")));
    return f01.isEmpty() ? BookRecord::textOf(user.value(QStringLiteral("id"))) : f01;
}

} // namespace lumaret
