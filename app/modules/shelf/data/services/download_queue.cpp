#include "modules/shelf/data/services/download_queue.h"

#include "modules/shelf/data/services/book_cache_pins.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

namespace lumaret {

namespace {

bool servedBefore(const std::shared_ptr<DownloadTask>& a, const std::shared_ptr<DownloadTask>& b) {
    if (a->priority != b->priority)
        return a->priority > b->priority;
    return a->sequence < b->sequence;
}

} // namespace

DownloadQueue::DownloadQueue(Attempt attempt, int parallelLimit, QObject* parent)
    : QObject(parent), _attempt(std::move(attempt)), _parallelLimit(parallelLimit) {}

DownloadQueue::~DownloadQueue() {
    // Running attempts finish their own tasks when they see the queue gone; everything else is
    // answered now so that no caller waits forever.
    const auto active = _active.values();
    for (const auto& task : active) {
        if (!task->isFinished()) {
            task->finish(DownloadResult::failure());
            BookCachePins::unpin(task->bookId);
        }
    }
}

QFuture<DownloadResult> DownloadQueue::enqueue(const QString& bookId, const QString& fileName,
                                               const QString& savePath, DownloadPriority priority,
                                               DownloadProgressCallback onProgress) {
    return enqueueTask(bookId, fileName, savePath, priority, std::move(onProgress))->future();
}

namespace {

void addRequester(DownloadTask& task, quint64 requester) {
    if (requester == DownloadQueue::kNoRequester)
        task.keptByOthers = true;
    else
        task.requesters.insert(requester);
}

} // namespace

std::shared_ptr<DownloadTask> DownloadQueue::enqueueTask(const QString& bookId, const QString& fileName,
                                                         const QString& savePath, DownloadPriority priority,
                                                         DownloadProgressCallback onProgress,
                                                         quint64 requester) {
    if (auto it = _active.find(savePath); it != _active.end()) {
        auto task = it.value();
        addRequester(*task, requester);
        task->addProgressListener(std::move(onProgress));
        if (priority > task->priority) {
            task->priority = priority;
            std::stable_sort(_queue.begin(), _queue.end(), servedBefore);
        }
        return task;
    }
    auto task = std::make_shared<DownloadTask>(bookId, fileName, savePath, priority, _nextSequence++);
    addRequester(*task, requester);
    task->addProgressListener(std::move(onProgress));
    _active.insert(savePath, task);
    BookCachePins::pin(bookId);
    addToQueue(task);
    return task;
}

void DownloadQueue::cancel(quint64 requester) {
    if (requester == kNoRequester)
        return;
    const auto active = _active.values();
    for (const auto& task : active) {
        if (!task->requesters.remove(requester) || !task->requesters.isEmpty() || task->keptByOthers ||
            task->cancelled)
            continue;
        task->cancelled = true;
        if (task->running) {
            // Its attempt ends with the stopped transfer and finishes the task as a failure. A
            // request made meanwhile is a new one: it does not join what winds down, and its
            // transfer waits until this one has stopped writing.
            _active.remove(task->savePath);
            _stopping.insert(task->savePath);
            task->cancelToken.cancel(QStringLiteral("no longer wanted"));
            continue;
        }
        // Queued, or waiting out a back-off (which then ends without queueing it again).
        _queue.removeOne(task);
        _active.remove(task->savePath);
        BookCachePins::unpin(task->bookId);
        task->finish(DownloadResult::failure());
    }
}

void DownloadQueue::addToQueue(std::shared_ptr<DownloadTask> task) {
    const auto at = std::upper_bound(_queue.begin(), _queue.end(), task, servedBefore);
    _queue.insert(at, std::move(task));
    processQueue();
}

void DownloadQueue::processQueue() {
    while (_running < _parallelLimit) {
        // The first task whose file no stopping transfer still writes.
        const auto next = std::find_if(_queue.begin(), _queue.end(), [this](const auto& task) {
            return !_stopping.contains(task->savePath);
        });
        if (next == _queue.end())
            break;
        // Taken off the queue and counted before anything waits, so no task starts twice.
        auto task = *next;
        _queue.erase(next);
        ++_running;
        fireAndForget(run(std::move(task)), QStringLiteral("download queue"));
    }
}

QCoro::Task<> DownloadQueue::run(std::shared_ptr<DownloadTask> task) {
    QPointer<DownloadQueue> self(this);
    AttemptOutcome outcome = AttemptOutcome::done(DownloadResult::failure());
    task->running = true;
    try {
        auto attempt = _attempt(task);
        outcome = co_await std::move(attempt);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Download] attempt failed:" << e.what();
    } catch (...) {
        qDebug().noquote() << "[Download] attempt failed";
    }
    task->running = false;
    // Taken back while it ran: no further attempt.
    if (task->cancelled && !outcome.result)
        outcome = AttemptOutcome::done(DownloadResult::failure());
    if (!self) {
        if (!task->isFinished()) {
            task->finish(outcome.result.value_or(DownloadResult::failure()));
            BookCachePins::unpin(task->bookId);
        }
        co_return;
    }
    --_running;
    if (task->cancelled)
        _stopping.remove(task->savePath); // a new request's transfer of the file may start
    if (outcome.result) {
        // A cancelled task has left the table already; a new one for its file may stand there.
        if (_active.value(task->savePath) == task)
            _active.remove(task->savePath);
        processQueue();
        // Last, with nothing of the queue touched afterwards: the callers' code runs right here
        // (no extra trip through the event loop) and may queue more files or end the queue.
        if (!task->isFinished()) {
            BookCachePins::unpin(task->bookId);
            task->finish(*outcome.result, DownloadTask::Delivery::Inline);
        }
        co_return;
    }
    // The slot goes to the next task while this one waits.
    processQueue();
    auto backOff = Clock::current().sleep(outcome.retryAfter);
    co_await std::move(backOff);
    if (task->cancelled)
        co_return; // answered when it was taken back
    if (!self) {
        if (!task->isFinished()) {
            task->finish(DownloadResult::failure());
            BookCachePins::unpin(task->bookId);
        }
        co_return;
    }
    addToQueue(std::move(task));
}

} // namespace lumaret
