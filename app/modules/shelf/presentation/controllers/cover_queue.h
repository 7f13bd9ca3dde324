#pragma once

#include "modules/shelf/presentation/controllers/cover_transfers.h"
#include "modules/shelf/presentation/controllers/download_state_board.h"
#include "platform/observable/rx.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace lumaret {

// The shelf's cover queue: codes wait in order, at most two covers download at once, and a tapped
// book moves to the front. Progress and state go to the board; a finished cover leaves
// `priorityBooks`. Owned by the shelf controller; transfers still running when it goes end
// quietly.
class CoverQueue : public QObject {
public:
    static constexpr int kMaxActive = 2;

    // Borrows the board, the priority set and the transfers' owner; `deviceId` answers the id
    // at the time a transfer starts; `onDrained` runs when the queue has emptied and nothing
    // runs.
    CoverQueue(DownloadStateBoard& board, Rx<QSet<QString>>& priorityBooks,
               std::shared_ptr<CoverTransfers> transfers, std::function<QString()> deviceId,
               std::function<void()> onDrained);

    // Appends the code unless it waits or runs already; the state becomes pending.
    void enqueue(const QString& code);
    // Moves the code to the front (see ShelfController::promoteToPriority).
    void promote(const QString& code);
    // Starts waiting covers while a slot is free.
    QCoro::Task<> processQueue();

    const QStringList& queue() const { return _queue; }
    const QSet<QString>& active() const { return _active; }
    const QHash<QString, CancelToken>& cancelTokens() const { return _cancelTokens; }

private:
    QCoro::Task<> runOne(QString code);

    DownloadStateBoard& _board;
    Rx<QSet<QString>>& _priorityBooks;
    std::shared_ptr<CoverTransfers> _transfers;
    std::function<QString()> _deviceId;
    std::function<void()> _onDrained;
    QStringList _queue;
    // The codes of _queue: asking whether a code waits must not scan a queue of thousands.
    QSet<QString> _waiting;
    QSet<QString> _active;
    QHash<QString, CancelToken> _cancelTokens;
};

} // namespace lumaret
