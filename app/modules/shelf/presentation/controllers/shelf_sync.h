#pragma once

#include "modules/shelf/data/models/shelf_item.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace lumaret {

class ShelfController;

// Loads the user's books into the shelf controller: the shelf list, with owned books put on the
// shelf first while it holds fewer than 10 and fewer than the account owns, and the signed-in
// user's rows of the cached-books database when the service cannot be reached (none without a
// stored user). One run at a time; a request
// during a run is folded into one more run after it. After books were added the list is fetched
// once more a second later, without adding again, so a service whose shelf total never grows is
// not asked forever. The pending re-run dies with the controller.
class ShelfSync {
public:
    static constexpr int kShelfTarget = 10;
    static constexpr std::chrono::milliseconds kRerunDelay{1000};

    // Borrows the controller, which owns this object.
    explicit ShelfSync(ShelfController& controller);

    QCoro::Task<> fetchMyBooks();

    // The item built from one cached-books row when the service cannot be reached: always a
    // digital book.
    static ShelfItem offlineItem(const QVariantMap& row);
    // Sorted by book code as text (the nested record's, else the item's own).
    static QList<ShelfItem> sortedByCode(QList<ShelfItem> items);
    // "f01" of the stored user record as text, else its "id", else the empty text.
    static QString storedUserId();
    // The controller's onClose ran (its pending work must not start).
    static bool isClosed(const ShelfController& controller);

private:
    enum class Outcome { Shown, Shelved, Failed };
    // One pass of the synchronisation; `mayShelve` false on the re-run.
    static QCoro::Task<Outcome> runOnce(QPointer<ShelfController> controller, bool mayShelve);
    static QCoro::Task<int> shelveOwnedBooks(QPointer<ShelfController> controller, int shelfTotal);
    static QCoro::Task<> showOfflineBooks(QPointer<ShelfController> controller);
    static void finish(ShelfController& controller);

    ShelfController& _controller;
    bool _running = false;
    bool _again = false;
};

} // namespace lumaret
