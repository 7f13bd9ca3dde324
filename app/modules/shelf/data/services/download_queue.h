#pragma once

#include "modules/shelf/data/services/download_task.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace lumaret {

// What one attempt of a transfer came to: a final result, or another attempt after a wait.
struct AttemptOutcome {
    std::optional<DownloadResult> result;
    std::chrono::milliseconds retryAfter{0};

    static AttemptOutcome done(DownloadResult r) { return {std::move(r), {}}; }
    static AttemptOutcome retry(std::chrono::milliseconds after) { return {std::nullopt, after}; }
};

// A priority queue of file transfers with a fixed number of slots. A slot is held for one attempt
// only: a task waiting out its back-off gives its slot to the next task and queues again (ahead
// of later tasks of its priority) once the wait is over. Two requests for the same file share one
// task, so no two transfers ever write the same file. Every task pins its book in the cache.
class DownloadQueue : public QObject {
public:
    using Attempt = std::function<QCoro::Task<AttemptOutcome>(std::shared_ptr<DownloadTask>)>;

    explicit DownloadQueue(Attempt attempt, int parallelLimit = 2, QObject* parent = nullptr);
    ~DownloadQueue() override;

    // A requester other than kNoRequester may take its requests back with cancel(); requests
    // without one run to their end.
    static constexpr quint64 kNoRequester = 0;

    QFuture<DownloadResult> enqueue(const QString& bookId, const QString& fileName, const QString& savePath,
                                    DownloadPriority priority, DownloadProgressCallback onProgress);
    // The same, handing back the task (shared with earlier requests for the same file) whose
    // result() can be awaited directly.
    std::shared_ptr<DownloadTask> enqueueTask(const QString& bookId, const QString& fileName,
                                              const QString& savePath, DownloadPriority priority,
                                              DownloadProgressCallback onProgress,
                                              quint64 requester = kNoRequester);

    // A new requester id for cancel().
    quint64 newRequester() { return _nextRequester++; }
    // Takes back every request of `requester`: a task nobody else wants leaves the queue (or its
    // back-off) answered with a failure, and a running one has its transfer stopped and is not
    // tried again. Tasks someone else asked for too go on for them. A request for the same file
    // made afterwards is a task of its own, which starts once the stopped transfer has ended.
    void cancel(quint64 requester);

    int running() const { return _running; }
    int queued() const { return static_cast<int>(_queue.size()); }
    int parallelLimit() const { return _parallelLimit; }

private:
    void addToQueue(std::shared_ptr<DownloadTask> task);
    void processQueue();
    QCoro::Task<> run(std::shared_ptr<DownloadTask> task);

    Attempt _attempt;
    const int _parallelLimit;
    int _running = 0;
    quint64 _nextSequence = 0;
    quint64 _nextRequester = kNoRequester + 1;
    QList<std::shared_ptr<DownloadTask>> _queue;
    QHash<QString, std::shared_ptr<DownloadTask>> _active; // by save path, queued, waiting or running
    // Files whose cancelled transfer is still stopping: no other transfer of them starts meanwhile.
    QSet<QString> _stopping;
};

} // namespace lumaret
