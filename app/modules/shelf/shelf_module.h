#pragma once

#include "platform/navigation/route_entry.h"

#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include <vector>

class QWidget;

namespace lumaret {

// The shelf module's routes: "/shelf", "/digital_shelf", "/home", "/wishlist", in this order,
// each binding one shared ShelfController (made at its first look-up over a new repository and
// provider, and kept while any of these routes is on the stack).
class ShelfModule {
public:
    static std::vector<RouteEntry> routes();
    // The shelf binding: registers the controller lazily unless one is registered.
    static void bindShelf();

    // Opens the reading page for `book` (landscape-locked when asked) and answers true once it
    // closed. There is one reader at a time: while one is open (its controller is registered) the
    // request is ignored and the answer is false at once.
    static QCoro::Task<bool> openReader(QJsonObject book, bool forceLandscape);
    static bool isReaderOpen();
    // The wishlist screen.
    static QWidget* wishlistPage();
};

} // namespace lumaret
