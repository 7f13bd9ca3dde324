#include "modules/shelf/data/services/download_task.h"

namespace lumaret {

DownloadTask::DownloadTask(QString bookId_, QString fileName_, QString savePath_, DownloadPriority priority_, quint64 sequence_)
    : bookId(std::move(bookId_)), fileName(std::move(fileName_)), savePath(std::move(savePath_)), priority(priority_),
      sequence(sequence_), _completer(std::make_shared<QPromise<DownloadResult>>()) {
    _completer->start();
}

void DownloadTask::addProgressListener(DownloadProgressCallback callback) {
    if (callback)
        _progress.append(std::move(callback));
}

void DownloadTask::reportProgress(double fraction) const {
    for (const auto& callback : _progress)
        callback(fraction);
}

void DownloadTask::finish(const DownloadResult& result) {
    if (_finished)
        return;
    _finished = true;
    _completer->addResult(result);
    _completer->finish();
}

} // namespace lumaret
