#include "modules/commerce/presentation/controllers/shelf_link.h"

#include "modules/shelf/presentation/controllers/shelf_controller.h"

#include "platform/async/fire_and_forget.h"
#include "platform/registry/registry.h"

namespace lumaret {

namespace {

// The shelf controller when one has been made. A reload is only worth asking of a made one: an
// unmade one loads the user's books when it is first shown.
ShelfController* madeShelf() {
    Registry& registry = Registry::instance();
    return registry.isPrepared<ShelfController>() ? registry.find<ShelfController>() : nullptr;
}

// The registered shelf controller, made now when its route registered it lazily (the wishlist's
// route does), so its best sellers load for the recommended strip.
ShelfController* registeredShelf() {
    Registry& registry = Registry::instance();
    return registry.isRegistered<ShelfController>() ? registry.find<ShelfController>() : nullptr;
}

} // namespace

bool ShelfLink::isShelfRegistered() {
    return Registry::instance().isRegistered<ShelfController>();
}

void ShelfLink::fetchMyBooks() {
    if (ShelfController* shelf = madeShelf())
        fireAndForget(shelf->fetchMyBooks(), QStringLiteral("ShelfLink.fetchMyBooks"));
}

QJsonArray ShelfLink::bestSellers() {
    QJsonArray items;
    if (ShelfController* shelf = registeredShelf())
        for (const QJsonObject& item : shelf->bestSellers.value())
            items.append(item);
    return items;
}

bool ShelfLink::isLoadingBestSellers() {
    ShelfController* shelf = registeredShelf();
    return shelf && shelf->isLoadingBestSellers.value();
}

void ShelfLink::subscribeBestSellers(QObject* context, const std::function<void()>& onChange) {
    ShelfController* shelf = registeredShelf();
    if (!shelf || !context)
        return;
    shelf->bestSellers.subscribe(context, [onChange](const QList<QJsonObject>&) { onChange(); });
    shelf->isLoadingBestSellers.subscribe(context, [onChange](bool) { onChange(); });
}

} // namespace lumaret
