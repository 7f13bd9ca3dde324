/*
 * Implements the shared transfer task: it gathers progress listeners, makes a QFuture only when
 * someone asks for one, completes once, and then resumes every coroutine that awaited its result,
 * either at once or through posted events on the application object.
 */
#include "modules/shelf/data/services/download_task.h"

#include <QCoreApplication>

namespace lumaret {

DownloadTask::DownloadTask(QString _bookId, QString _fileName, QString _savePath, DownloadPriority _priority,
                           quint64 _sequence)
    : bookId(std::move(_bookId)), fileName(std::move(_fileName)), savePath(std::move(_savePath)),
      priority(_priority), sequence(_sequence) {}

void DownloadTask::addProgressListener(DownloadProgressCallback callback) {
    // Empty callbacks are dropped, so reportProgress can call each listener unchecked.
    if (callback)
        _progress.append(std::move(callback));
}

void DownloadTask::reportProgress(double fraction) const {
    for (const auto& callback : _progress)
        callback(fraction);
}

QFuture<DownloadResult> DownloadTask::future() {
    if (!_completer) {
        _completer = std::make_shared<QPromise<DownloadResult>>();
        _completer->start();
        // A future asked for after finish() is filled and finished at once.
        if (_result) {
            _completer->addResult(*_result);
            _completer->finish();
        }
    }
    return _completer->future();
}

void DownloadTask::finish(const DownloadResult& result, Delivery delivery) {
    if (_finished)
        return;
    _finished = true;
    _result = result;
    if (_completer) {
        _completer->addResult(result);
        _completer->finish();
    }
    // The waiting code may start new work or even end the queue: inline only when the one who
    // finishes is done with everything else.
    for (const std::shared_ptr<Waiter>& waiter : std::exchange(_waiters, {})) {
        if (delivery == Delivery::Inline) {
            if (!waiter->gone)
                waiter->handle.resume();
            continue;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [waiter] {
                // Checked when the event runs, since the coroutine may be destroyed after posting.
                if (!waiter->gone)
                    waiter->handle.resume();
            },
            Qt::QueuedConnection);
    }
}

void DownloadTask::ResultAwaiter::await_suspend(std::coroutine_handle<> handle) {
    // Shared with the task so the awaiter's destructor can mark it gone.
    _waiter = std::make_shared<Waiter>(Waiter{handle});
    _task->_waiters.append(_waiter);
}

} // namespace lumaret
