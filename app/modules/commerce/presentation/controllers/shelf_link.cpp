#include "modules/commerce/presentation/controllers/shelf_link.h"

namespace lumaret {

// TEMPORARY: the shelf controller joins with the shelf data; until then no shelf controller is
// ever registered, so there is nothing to reload and no best seller to show.

bool ShelfLink::isShelfRegistered() {
    return false;
}

void ShelfLink::fetchMyBooks() {}

QJsonArray ShelfLink::bestSellers() {
    return {};
}

bool ShelfLink::isLoadingBestSellers() {
    return false;
}

void ShelfLink::subscribeBestSellers(QObject*, const std::function<void()>&) {}

} // namespace lumaret
