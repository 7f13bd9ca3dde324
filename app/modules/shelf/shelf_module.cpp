/*
 * Sets up the shelf module's four routes, opens the reading page and makes the wishlist page.
 * Every route uses the same bindShelf binding, so whichever route opens first registers the one
 * ShelfController the others reuse. openReader checks the registry for a BookReaderController
 * before pushing the page, which allows one reader at a time, and its task finishes only when that
 * page has closed.
 */
#include "modules/shelf/shelf_module.h"

#include "modules/shelf/data/models/book_record.h"
#include "modules/shelf/data/providers/shelf_api_provider.h"
#include "modules/shelf/data/repositories/shelf_repository.h"
#include "modules/shelf/presentation/controllers/book_reader_controller.h"
#include "modules/shelf/presentation/controllers/shelf_controller.h"
#include "modules/shelf/presentation/pages/my_digital_shelf_page.h"
#include "modules/shelf/presentation/pages/my_shelf_page.h"
#include "modules/shelf/presentation/pages/readbook_page.h"
#include "modules/shelf/presentation/pages/shelf_page.h"
#include "modules/wishlist/presentation/pages/wishlist_page.h"

#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <QDebug>

namespace lumaret {

void ShelfModule::bindShelf() {
    // A controller already registered (another shelf route is open) is shared as it is.
    Registry::instance().lazyPut<ShelfController>([] {
        // The factory runs only at the first look-up. The controller takes the repository, and the
        // repository takes the provider, each by unique_ptr.
        return std::make_unique<ShelfController>(
            std::make_unique<ShelfRepository>(std::make_unique<ShelfApiProvider>()));
    });
}

bool ShelfModule::isReaderOpen() {
    // A registered reader controller is the only sign of an open reader that this module checks.
    return Registry::instance().isRegistered<BookReaderController>();
}

QCoro::Task<bool> ShelfModule::openReader(QJsonObject book, bool forceLandscape) {
    // A second reader would take the registry's place of the first one's controller and delete it
    // under the first page.
    if (isReaderOpen()) {
        qDebug() << "[Reader] a reader is open already; this opening is ignored";
        co_return false;
    }
    // pushForResult's task completes when the page closes; the QVariant it carries is not used.
    QCoro::Task<QVariant> closed = NavigationService::current().pushForResult(
        new ZiduvarAzUveRodPage(BookRecord(std::move(book)), forceLandscape));
    co_await std::move(closed);
    // Reached only after the page has gone, so a caller awaiting this task waits for the whole
    // reading session.
    co_return true;
}

QWidget* ShelfModule::wishlistPage() {
    return new WishlistPage();
}

std::vector<RouteEntry> ShelfModule::routes() {
    // Each entry gives the path, a page factory that ignores the route settings, the binding and
    // an empty last field; the order here is the order callers receive.
    std::vector<RouteEntry> entries;
    entries.push_back({QStringLiteral("/shelf"),
                       [](const RouteSettings&) -> QWidget* { return new MyShelfPage(); },
                       &ShelfModule::bindShelf,
                       {}});
    entries.push_back({QStringLiteral("/digital_shelf"),
                       [](const RouteSettings&) -> QWidget* { return new MyDigitalShelfPage(); },
                       &ShelfModule::bindShelf,
                       {}});
    entries.push_back({QStringLiteral("/home"),
                       [](const RouteSettings&) -> QWidget* { return new ShelfPage(); },
                       &ShelfModule::bindShelf,
                       {}});
    // This factory goes through wishlistPage() rather than constructing the page inline; the
    // lambda's QWidget* return type is deduced from that call.
    entries.push_back({QStringLiteral("/wishlist"),
                       [](const RouteSettings&) { return wishlistPage(); },
                       &ShelfModule::bindShelf,
                       {}});
    return entries;
}

} // namespace lumaret
