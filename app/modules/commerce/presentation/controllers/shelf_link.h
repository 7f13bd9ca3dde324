#pragma once

#include <QJsonArray>
#include <QObject>

#include <functional>

namespace lumaret {

// Where the store and the wishlist meet the shelf controller: its reload of the user's books and
// its best sellers. Every read of the shelf controller from these screens goes through here.
class ShelfLink {
public:
    // Whether a shelf controller is registered.
    static bool isShelfRegistered();
    // Starts the shelf controller's reload of the user's books when one is registered (not awaited).
    static void fetchMyBooks();
    // The best-seller items and their loading flag; empty and false without a shelf controller.
    static QJsonArray bestSellers();
    static bool isLoadingBestSellers();
    // Runs onChange while context lives whenever either of them changes.
    static void subscribeBestSellers(QObject* context, const std::function<void()>& onChange);
};

} // namespace lumaret
