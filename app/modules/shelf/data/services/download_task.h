#pragma once

#include "modules/shelf/data/models/download_priority.h"
#include "modules/shelf/data/models/download_result.h"

#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>

#include <functional>
#include <memory>

namespace lumaret {

using DownloadProgressCallback = std::function<void(double fraction)>;

// One queued transfer of one file. Requests for the same file made while it is queued or running
// join it: they share its result and each gets the progress.
class DownloadTask {
public:
    DownloadTask(QString bookId, QString fileName, QString savePath, DownloadPriority priority, quint64 sequence);

    const QString bookId;
    const QString fileName;
    const QString savePath;
    DownloadPriority priority;
    const quint64 sequence; // order of queueing, which breaks ties between equal priorities
    const int maxRetries = 3;
    int attempt = 0; // attempts started so far

    void addProgressListener(DownloadProgressCallback callback);
    void reportProgress(double fraction) const;

    QFuture<DownloadResult> future() { return _completer->future(); }
    // Completes the task exactly once; later calls are ignored.
    void finish(const DownloadResult& result);
    bool isFinished() const { return _finished; }

private:
    QList<DownloadProgressCallback> _progress;
    std::shared_ptr<QPromise<DownloadResult>> _completer;
    bool _finished = false;
};

} // namespace lumaret
