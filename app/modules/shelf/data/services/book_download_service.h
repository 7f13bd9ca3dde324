#pragma once

#include "modules/shelf/data/models/download_priority.h"
#include "modules/shelf/data/models/download_result.h"
#include "modules/shelf/data/services/book_manifest_service.h"
#include "modules/shelf/data/services/download_queue.h"
#include "platform/http/cancel_token.h"
#include "platform/http/http_client.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace lumaret {

// Fetches the single files of a book into the book cache through a priority queue of at most two
// transfers, verifies each file before it may become a cache hit, and holds the cover download,
// the whole-book archive, the cache size limit and the integrity check. Registered for the whole
// run by start-up; UI thread only.
class BookDownloadService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMinimumFreeBytes = 20'971'520;
    static constexpr int kParallelLimit = 2;

    // Where the free space and the device id come from (tests hand in their own).
    struct Sources {
        std::function<QCoro::Task<qint64>()> freeSpace;
        std::function<QCoro::Task<QString>()> deviceId;
    };

    // Cheap: no input or output happens here.
    BookDownloadService();
    explicit BookDownloadService(Sources sources);
    ~BookDownloadService() override;

    // The book cache folder (resolved once per run).
    static QCoro::Task<QString> basePath();
    // Asked once and remembered.
    QCoro::Task<QString> deviceId();

    // Never throws: every failure is a result without a path. A cached non-empty file is answered
    // at once; requests for a file already queued or downloading share that transfer.
    // A request made under a requester (see newRequester) can be taken back with cancelRequests.
    QCoro::Task<DownloadResult> getOrDownloadFile(QString bookId, QString fileName,
                                                  DownloadProgressCallback onProgress = {},
                                                  DownloadPriority priority = DownloadPriority::normal,
                                                  quint64 requester = DownloadQueue::kNoRequester);
    // For a caller whose requests may end before their files come (a reader that closes).
    quint64 newRequester() { return _queue->newRequester(); }
    // Takes back the requester's requests that nobody else made: queued ones leave the queue, a
    // running one is stopped, none is tried again; each answers a failure.
    void cancelRequests(quint64 requester) { _queue->cancel(requester); }

    // Brings "tconfig.fcover" into the book folder; throws on low space or after three attempts.
    QCoro::Task<> downloadBookCover(QString bookId, QString deviceId, std::function<void(double)> onProgress,
                                    std::optional<CancelToken> cancelToken = std::nullopt);
    // Fills the cached-covers set from disk, then sweeps what interrupted work left in the cache
    // (scratch files, archives, unpack staging folders) unless running work still owns it.
    static QCoro::Task<> warmUpCache();
    QCoro::Task<bool> downloadAndExtractBookZip(QString bookId, QString deviceId,
                                                std::function<void(double)> onProgress, QString userId,
                                                std::optional<CancelToken> cancelToken = std::nullopt);
    QCoro::Task<> maintainCacheSize();
    QCoro::Task<> clearBookCache(QString bookId);
    static QCoro::Task<qint64> getDirectorySize(QString folder);
    QCoro::Task<bool> isBookIntegrityValid(QString bookId);

    // The file source of BookManifestService: the path of a fetched file, or nullopt.
    BookFileFetch fileSource();
    // A manifest service that fetches through this queue.
    BookManifestService manifestService() { return BookManifestService(fileSource()); }

    // The longest pause without a byte before a transfer fails (60 s).
    void setInactivityTimeout(std::chrono::milliseconds timeout);

    int runningTransfers() const { return _queue->running(); }
    int queuedTransfers() const { return _queue->queued(); }

signals:
    // A file has been downloaded, checked and put in place in the book's folder.
    void fileArrived(const QString& bookId, const QString& fileName);

private:
    QCoro::Task<AttemptOutcome> executeAttempt(std::shared_ptr<DownloadTask> task);
    QCoro::Task<qint64> freeSpace();

    HttpClient _client;
    Sources _sources;
    std::optional<QString> _deviceId;
    DownloadQueue* _queue;
};

} // namespace lumaret
