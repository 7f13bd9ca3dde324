#pragma once

#include "modules/shelf/data/models/download_priority.h"
#include "modules/shelf/data/models/download_result.h"
#include "platform/http/cancel_token.h"

#include <QFuture>
#include <QList>
#include <QPromise>
#include <QSet>
#include <QString>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace lumaret {

using DownloadProgressCallback = std::function<void(double fraction)>;

// One queued transfer of one file. Requests for the same file made while it is queued or running
// join it: they share its result and each gets the progress.
class DownloadTask : public std::enable_shared_from_this<DownloadTask> {
    struct Waiter {
        std::coroutine_handle<> handle;
        bool gone = false; // the waiting coroutine was destroyed before the result came
    };

public:
    // `co_await` on it gives the task's result once the task finishes, without the watcher
    // objects and the several posted events a QFuture costs per result (see Delivery). UI thread only.
    class ResultAwaiter {
    public:
        explicit ResultAwaiter(std::shared_ptr<DownloadTask> task) : _task(std::move(task)) {}
        // A copy waits on its own: only the copy that suspended a coroutine speaks for it.
        ResultAwaiter(const ResultAwaiter& other) : _task(other._task) {}
        ResultAwaiter& operator=(const ResultAwaiter&) = delete;
        ~ResultAwaiter() {
            if (_waiter)
                _waiter->gone = true;
        }

        bool await_ready() const noexcept { return _task->isFinished(); }
        void await_suspend(std::coroutine_handle<> handle);
        DownloadResult await_resume() const { return *_task->_result; }

    private:
        std::shared_ptr<DownloadTask> _task;
        std::shared_ptr<Waiter> _waiter;
    };

    DownloadTask(QString bookId, QString fileName, QString savePath, DownloadPriority priority,
                 quint64 sequence);

    const QString bookId;
    const QString fileName;
    const QString savePath;
    DownloadPriority priority;
    const quint64 sequence; // order of queueing, which breaks ties between equal priorities
    const int maxRetries = 3;
    int attempt = 0;      // attempts started so far
    bool running = false; // an attempt is under way

    // Who asked for it: requesters that may take their request back (see DownloadQueue::cancel),
    // and whether anyone asked who never does. The task ends early only when all have gone.
    QSet<quint64> requesters;
    bool keptByOthers = false;
    bool cancelled = false;
    // Stops the running attempt's transfer once the task is cancelled.
    CancelToken cancelToken;

    void addProgressListener(DownloadProgressCallback callback);
    void reportProgress(double fraction) const;

    QFuture<DownloadResult> future();
    // The result, to be awaited: `auto waiting = task->result(); co_await waiting;`.
    ResultAwaiter result() { return ResultAwaiter(shared_from_this()); }
    // How waiting coroutines hear the result: Posted resumes them from the event loop; Inline
    // resumes them at once, for a caller that touches nothing of its own afterwards.
    enum class Delivery { Posted, Inline };
    // Completes the task exactly once; later calls are ignored.
    void finish(const DownloadResult& result, Delivery delivery = Delivery::Posted);
    bool isFinished() const { return _finished; }

private:
    QList<DownloadProgressCallback> _progress;
    std::shared_ptr<QPromise<DownloadResult>> _completer; // made when someone asks for a QFuture
    QList<std::shared_ptr<Waiter>> _waiters;
    std::optional<DownloadResult> _result;
    bool _finished = false;
};

} // namespace lumaret
