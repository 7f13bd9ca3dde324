/*
 * Runs the shelf's cover downloads. enqueue appends a code as pending. promote puts a code at the
 * front and into the priority set. processQueue takes codes from the front until two are running,
 * starting each as a fire-and-forget runOne. runOne downloads the cover, sends progress to the
 * board and records the final state. It then frees its slot, calls onDrained once nothing waits or
 * runs, and calls processQueue again to fill the slot. _waiting always holds the same codes as
 * _queue.
 */
#include "modules/shelf/presentation/controllers/cover_queue.h"

#include "platform/async/fire_and_forget.h"

#include <QDebug>
#include <QPointer>

namespace lumaret {

CoverQueue::CoverQueue(DownloadStateBoard& board, Rx<QSet<QString>>& priorityBooks,
                       std::shared_ptr<CoverTransfers> transfers, std::function<QString()> deviceId,
                       std::function<void()> onDrained)
    : _board(board), _priorityBooks(priorityBooks), _transfers(std::move(transfers)),
      _deviceId(std::move(deviceId)), _onDrained(std::move(onDrained)) {}

void CoverQueue::enqueue(const QString& code) {
    // A code that completed earlier and no longer waits or runs can be queued again.
    if (_waiting.contains(code) || _active.contains(code))
        return;
    _board.setCoverStatus(code, DownloadStatus::pending);
    _queue.append(code);
    _waiting.insert(code);
}

void CoverQueue::promote(const QString& code) {
    if (_board.status(code) == DownloadStatus::completed || _active.contains(code))
        return;
    _priorityBooks.update([&](QSet<QString>& set) { set.insert(code); });
    // Removing the code first keeps it in the queue only once; for example, promoting c in [a, b,
    // c] gives [c, a, b].
    if (_waiting.contains(code))
        _queue.removeOne(code);
    _queue.prepend(code);
    _waiting.insert(code);
    _board.setCoverStatus(code, DownloadStatus::pending);
}

QCoro::Task<> CoverQueue::processQueue() {
    while (_active.size() < kMaxActive && !_queue.isEmpty()) {
        const QString code = _queue.takeFirst();
        _waiting.remove(code);
        _active.insert(code);
        _board.setCoverStatus(code, DownloadStatus::downloading);
        _cancelTokens.insert(code, CancelToken());
        fireAndForget(runOne(code), QStringLiteral("CoverQueue"));
    }
    co_return;
}

QCoro::Task<> CoverQueue::runOne(QString code) {
    // The coroutine can resume after the queue is destroyed; the QPointer lets the progress
    // callback and the code after the await notice this and stop without touching members.
    QPointer<CoverQueue> self(this);
    const CancelToken token = _cancelTokens.value(code);
    const auto onProgress = [self, code](double p) {
        if (!self)
            return;
        self->_board.setCoverProgress(code, p);
        if (p >= 1.0) {
            self->_board.setCoverStatus(code, DownloadStatus::completed);
            self->_priorityBooks.update([&](QSet<QString>& set) { set.remove(code); });
        }
    };
    bool failed = false;
    try {
        auto transfer = CoverTransfers::download(_transfers, code, _deviceId(), onProgress, token);
        co_await std::move(transfer);
    } catch (const std::exception& e) {
        // A throw after cancellation does not count as a failure, and then neither failed nor
        // completed is set.
        failed = !token.isCancelled();
        qDebug().noquote() << "[ShelfController] cover of" << code << "failed:" << e.what();
    }
    if (!self)
        co_return;
    if (failed) {
        _board.setCoverStatus(code, DownloadStatus::failed);
    } else if (!token.isCancelled()) {
        // A cover that was on disk already, or whose size the server did not announce, ends
        // without a progress of 1.
        onProgress(1.0);
    }
    _active.remove(code);
    _cancelTokens.remove(code);
    // Checked before the refill, so it fires only when this was the last running cover and nothing
    // waits.
    if (_queue.isEmpty() && _active.isEmpty() && _onDrained)
        _onDrained();
    // Awaited, so this run ends only after the freed slot has been refilled.
    auto next = processQueue();
    co_await std::move(next);
}

} // namespace lumaret
