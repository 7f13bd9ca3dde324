#pragma once

#include "modules/shelf/data/models/download_priority.h"
#include "modules/shelf/data/models/download_result.h"
#include "modules/shelf/presentation/managers/page_map_codec.h"

#include "platform/observable/rx.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace lumaret {

class BookDownloadService;

// Fetches a book's page files ahead of the reader: the first page at once, then the page being
// read and the ten after it whenever the reader settles on a page, and in the background the
// whole book in batches of ten pages, after which the book is marked fully downloaded. Every file
// goes through the download queue, which answers from the cache when it can.
//
// Lives as long as the reader's controller; nothing stops it explicitly: every loop and batch asks
// isActive before it goes on. UI thread only.
class SlidingPrefetchManager : public QObject {
public:
    // One file request through the download queue (never throws: failure is a result without path).
    using FileFetch = std::function<QCoro::Task<DownloadResult>(QString bookId, QString fileName,
                                                                DownloadPriority priority)>;
    // Records the fully-downloaded mark of a book (only an existing row changes).
    using MarkFullyDownloaded = std::function<QCoro::Task<>(QString bookId, int totalPages)>;
    struct Dependencies {
        FileFetch fetch;
        MarkFullyDownloaded markFullyDownloaded;
        // The first page's and the window's requests, which end with the opening; without it they
        // go through `fetch`.
        FileFetch fetchForOpening;
        // Takes back what fetchForOpening asked for and has not come yet.
        std::function<void()> cancelOpening;
    };

    static constexpr int kWindowPages = 10;
    static constexpr int kLowEndWindowPages = 3;
    static constexpr int kBatchPages = 10;
    static constexpr int kLowEndBatchPages = 5;

    // The download queue and the registered cached-books database.
    static Dependencies dependenciesOf(BookDownloadService& downloadService);

    // Borrows pageMetadata: the controller owns it and outlives the manager.
    SlidingPrefetchManager(QString bookId, const PageMap& pageMetadata, std::function<bool()> isActive,
                           BookDownloadService& downloadService, bool lowEndMode);
    SlidingPrefetchManager(QString bookId, const PageMap& pageMetadata, std::function<bool()> isActive,
                           Dependencies dependencies, bool lowEndMode);
    ~SlidingPrefetchManager() override;

    // The first page's files at high priority, in parallel; completes when they have all come.
    QCoro::Task<> prefetchPage();
    // The current page (high priority) and the next ten (low), one after another.
    QCoro::Task<> prefetchSlidingWindow(int current);
    // Returns at once; ignored while a whole-book download runs.
    void startFullBookDownload(int totalPages);
    // The reader has closed: the first page's and the window's requests that have not come are
    // taken back from the queue (the whole-book batch goes on; it stops at its next batch).
    // Also done when the manager goes.
    void cancelOpeningRequests();

    const QString& bookId() const { return _bookId; }
    const QSet<int>& prefetchedPages() const { return _prefetchedPages; }
    int batchSize() const { return _lowEndMode ? kLowEndBatchPages : kBatchPages; }
    bool lowEndMode() const { return _lowEndMode; }

    // 0 at creation; the share of pages the whole-book download has done.
    Rx<double> fullDownloadProgress{0.0};
    Rx<bool> isFullDownloading{false};

private:
    // Copies of what a request needs, so a request outlives the manager safely.
    struct Request {
        FileFetch fetch;
        QString bookId;
        bool lowEndMode;
        // Files that did not come during this opening: the queue has spent its attempts on them,
        // and only the reader (a new opening) asks for them again.
        std::shared_ptr<QSet<QString>> failed;
    };

    // One file through the queue, unless it already failed during this opening.
    static QCoro::Task<DownloadResult> ask(Request request, QString fileName, DownloadPriority priority);

    static QCoro::Task<DownloadResult> downloadAndVerify(Request request, QString fileName,
                                                         DownloadPriority priority);
    // Queues the media named in a media-section file; with awaitMedia the requests are awaited
    // and the answer says whether every one brought its file.
    static QCoro::Task<bool> extractAndDownloadMedia(Request request, QString sectionsPath, bool awaitMedia);
    // A page file, then (for a media-section file) its media; true when everything arrived.
    static QCoro::Task<bool> fetchWithMedia(Request request, QString fileName, DownloadPriority priority,
                                            bool isSections, bool awaitMedia, std::function<bool()> isActive);
    QCoro::Task<> downloadPageSequential(int page, DownloadPriority priority);
    QCoro::Task<> downloadNextFullBookBatch();
    void finishFullDownload();
    bool active() const { return _isActive && _isActive(); }
    Request request() const { return {_dependencies.fetch, _bookId, _lowEndMode, _failedFiles}; }
    Request openingRequest() const {
        return {_dependencies.fetchForOpening ? _dependencies.fetchForOpening : _dependencies.fetch, _bookId,
                _lowEndMode, _failedFiles};
    }

    QString _bookId;
    const PageMap& _pageMetadata;
    std::function<bool()> _isActive;
    Dependencies _dependencies;
    bool _lowEndMode;
    QSet<int> _prefetchedPages;
    std::shared_ptr<QSet<QString>> _failedFiles = std::make_shared<QSet<QString>>();
    bool _fullDownloadRunning = false;
    bool _fullDownloadComplete = true; // every request of the running download brought its file
    int _nextBatchStart = 0;
    int _fullDownloadTotal = 0;
};

} // namespace lumaret
