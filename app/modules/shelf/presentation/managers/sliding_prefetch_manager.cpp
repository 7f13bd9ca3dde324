/*
 * Downloads a book's page files through injected fetch functions, ahead of the reader and in the
 * background. The public entry points take a Request snapshot and pass it down a chain of static
 * coroutines. ask filters out files that already failed. downloadAndVerify retries a suspiciously
 * short file once. fetchWithMedia adds, for a media-section file, extractAndDownloadMedia, which
 * queues the media that file names. Every Request of one manager shares the same failed-file set,
 * so a file that failed in one path is not asked for again by any other. The first-page and window
 * paths use openingRequest, whose requests cancelOpeningRequests can withdraw; whole-book batches
 * use request and are not withdrawn. Member coroutines keep a QPointer and check it after each
 * await, because the manager can be destroyed while they are suspended.
 */
#include "modules/shelf/presentation/managers/sliding_prefetch_manager.h"

#include "modules/shelf/data/models/media_section.h"
#include "modules/shelf/data/providers/cached_book_database.h"
#include "modules/shelf/data/services/book_download_service.h"
#include "modules/shelf/presentation/managers/page_image_locator.h"

#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/registry/registry.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <vector>

namespace lumaret {

namespace {

using std::chrono::milliseconds;

// Awaits the request only so that fireAndForget can own it; the download result is discarded.
QCoro::Task<> dropResult(QCoro::Task<DownloadResult> request) {
    co_await std::move(request);
}

// Callers treat an empty answer as "this page has no such file".
QString named(const PageEntry& entry, const QString& key) {
    return entry.value(key);
}

} // namespace

SlidingPrefetchManager::Dependencies
SlidingPrefetchManager::dependenciesOf(BookDownloadService& downloadService) {
    // Held through a QPointer, so every lambda answers failure or does nothing once the service is
    // gone, instead of calling into it.
    QPointer<BookDownloadService> service(&downloadService);
    Dependencies dependencies;
    dependencies.fetch = [service](QString bookId, QString fileName,
                                   DownloadPriority priority) -> QCoro::Task<DownloadResult> {
        if (!service)
            co_return DownloadResult::failure();
        auto fetching = service->getOrDownloadFile(bookId, fileName, {}, priority);
        co_return co_await std::move(fetching);
    };
    // The requester id is taken once, when the dependencies are built. fetchForOpening tags each
    // of its requests with it, so cancelOpening withdraws all of them in one call.
    const quint64 opening = downloadService.newRequester();
    dependencies.fetchForOpening = [service,
                                    opening](QString bookId, QString fileName,
                                             DownloadPriority priority) -> QCoro::Task<DownloadResult> {
        if (!service)
            co_return DownloadResult::failure();
        auto fetching = service->getOrDownloadFile(bookId, fileName, {}, priority, opening);
        co_return co_await std::move(fetching);
    };
    dependencies.cancelOpening = [service, opening] {
        if (service)
            service->cancelRequests(opening);
    };
    // The database is looked up in the registry when the mark is made, not when the dependencies
    // are built.
    dependencies.markFullyDownloaded = [](QString bookId, int totalPages) -> QCoro::Task<> {
        auto marking = registered<CachedBookDatabase>().markAsFullyDownloaded(bookId, totalPages);
        co_await std::move(marking);
    };
    return dependencies;
}

SlidingPrefetchManager::SlidingPrefetchManager(QString bookId, const PageMap& pageMetadata,
                                               std::function<bool()> isActive,
                                               BookDownloadService& downloadService, bool lowEndMode)
    : SlidingPrefetchManager(std::move(bookId), pageMetadata, std::move(isActive),
                             dependenciesOf(downloadService), lowEndMode) {}

SlidingPrefetchManager::SlidingPrefetchManager(QString bookId, const PageMap& pageMetadata,
                                               std::function<bool()> isActive, Dependencies dependencies,
                                               bool lowEndMode)
    : _bookId(std::move(bookId)), _pageMetadata(pageMetadata), _isActive(std::move(isActive)),
      _dependencies(std::move(dependencies)), _lowEndMode(lowEndMode) {}

SlidingPrefetchManager::~SlidingPrefetchManager() {
    // Only requests tagged with the opening requester are withdrawn. The whole-book batches go
    // through `fetch` and keep going.
    cancelOpeningRequests();
}

void SlidingPrefetchManager::cancelOpeningRequests() {
    if (_dependencies.cancelOpening)
        _dependencies.cancelOpening();
}

// The Request is taken by value, so the coroutine needs nothing from the manager. A file already
// in the shared failed set fails at once without a queue trip. For example, a data file that
// failed for page 0 is not asked for again by the window or the batches.
QCoro::Task<DownloadResult> SlidingPrefetchManager::ask(Request request, QString fileName,
                                                        DownloadPriority priority) {
    if (request.failed->contains(fileName))
        co_return DownloadResult::failure();
    auto fetching = request.fetch(request.bookId, fileName, priority);
    DownloadResult result = co_await std::move(fetching);
    if (!result.ok())
        request.failed->insert(fileName);
    co_return result;
}

QCoro::Task<DownloadResult> SlidingPrefetchManager::downloadAndVerify(Request request, QString fileName,
                                                                      DownloadPriority priority) {
    auto fetching = ask(request, fileName, priority);
    DownloadResult result = co_await std::move(fetching);
    if (!result.ok())
        co_return result;
    const QFileInfo file(*result.path);
    // A .fsections file under 10 bytes, or any other file under 100 bytes, counts as a broken
    // transfer. For example, a 40-byte page image is removed and fetched again, while a 40-byte
    // media-section file is kept.
    const qint64 minimum = fileName.endsWith(QLatin1String(".fsections")) ? 10 : 100;
    // A path that no longer exists is passed back unchanged, with no retry.
    if (!file.exists() || file.size() >= minimum)
        co_return result;
    // A file this short is a broken transfer that the queue took for a hit: fetch it once more.
    QFile::remove(*result.path);
    // The one retry is always high priority, whatever priority was asked. Its answer is returned
    // as it is, even if it is short again.
    auto again = ask(request, fileName, DownloadPriority::high);
    DownloadResult second = co_await std::move(again);
    co_return second;
}

QCoro::Task<bool> SlidingPrefetchManager::extractAndDownloadMedia(Request request, QString sectionsPath,
                                                                  bool awaitMedia) {
    // Requests are gathered here and awaited only after parsing, so an unreadable file is removed
    // before any waiting starts.
    std::vector<QCoro::Task<DownloadResult>> awaited;
    bool broken = false;
    try {
        QFile file(sectionsPath);
        // No media-section file means nothing to fetch, which counts as success.
        if (!file.exists())
            co_return true;
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        // One section per line. Blank lines, and lines whose parsed section has no name, are
        // skipped.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        file.close();
        for (const QString& line : lines) {
            if (line.trimmed().isEmpty())
                continue;
            const MediaSection section = MediaSection::fromText(line);
            if (section.name.isEmpty())
                continue;
            // Each media file is named "tcontents." + section name + ".fdata", so a section
            // "intro" asks for tcontents.intro.fdata, always at low priority.
            auto media = ask(request, QStringLiteral("tcontents.") + section.name + QStringLiteral(".fdata"),
                             DownloadPriority::low);
            if (awaitMedia)
                awaited.push_back(std::move(media));
            else
                fireAndForget(dropResult(std::move(media)), QStringLiteral("media prefetch"));
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Prefetch] unreadable media-section file" << sectionsPath
                           << "removed:" << e.what();
        broken = true;
    }
    if (broken)
        QFile::remove(sectionsPath); // its next request downloads it again
    // A broken file answers false even though media queued before the error still go on.
    bool allArrived = !broken;
    for (auto& media : awaited) {
        const DownloadResult result = co_await std::move(media);
        allArrived = allArrived && result.ok();
    }
    // After a readable file, a pause spaces out the following work: 500 ms in low-end mode, 50 ms
    // otherwise. There is no pause after a broken file.
    if (!broken) {
        auto pause = Clock::current().sleep(milliseconds(request.lowEndMode ? 500 : 50));
        co_await std::move(pause);
    }
    co_return allArrived;
}

QCoro::Task<bool> SlidingPrefetchManager::fetchWithMedia(Request request, QString fileName,
                                                         DownloadPriority priority, bool isSections,
                                                         bool awaitMedia, std::function<bool()> isActive) {
    auto fetching = downloadAndVerify(request, fileName, priority);
    const DownloadResult result = co_await std::move(fetching);
    if (!result.ok())
        co_return false;
    // isActive is asked only after the main file has arrived, so a closed reader still gets the
    // file but not its media. Non-section files end here as success.
    if (!isSections || !isActive())
        co_return true;
    auto media = extractAndDownloadMedia(request, *result.path, awaitMedia);
    const bool arrived = co_await std::move(media);
    co_return arrived;
}

QCoro::Task<> SlidingPrefetchManager::prefetchPage() {
    // Page 0 only, at most once per manager.
    if (!active() || _pageMetadata.isEmpty() || _prefetchedPages.contains(0) || !_pageMetadata.contains(0))
        co_return;
    const PageEntry entry = _pageMetadata.value(0);
    const Request req = openingRequest();
    QPointer<SlidingPrefetchManager> self(this);
    // The static coroutines may call this after the manager is gone; the QPointer makes it answer
    // false then.
    const std::function<bool()> isActive = [self] { return self && self->active(); };
    std::vector<QCoro::Task<bool>> files;
    const QString data = named(entry, QStringLiteral("fdata"));
    const QString sections = named(entry, QStringLiteral("fsections"));
    // Up to three files start together: the data and media-section files only when the entry names
    // them, the page image always. With awaitMedia false, page 0's media run on in the background
    // and do not delay completion.
    if (!data.isEmpty())
        files.push_back(fetchWithMedia(req, data, DownloadPriority::high, false, false, isActive));
    if (!sections.isEmpty())
        files.push_back(fetchWithMedia(req, sections, DownloadPriority::high, true, false, isActive));
    files.push_back(
        fetchWithMedia(req, PageImageLocator::imageName(0), DownloadPriority::high, false, false, isActive));
    // Recorded before the awaits, so a second call while these files load returns at once.
    _prefetchedPages.insert(0);
    for (auto& file : files)
        co_await std::move(file);
}

QCoro::Task<> SlidingPrefetchManager::downloadPageSequential(int page, DownloadPriority priority) {
    if (!_pageMetadata.contains(page))
        co_return;
    const PageEntry entry = _pageMetadata.value(page);
    const Request req = openingRequest();
    QPointer<SlidingPrefetchManager> self(this);
    const std::function<bool()> isActive = [self] { return self && self->active(); };
    // Image, then data file, then media-section file, one after another. Each waits for the one
    // before it, and each is skipped once the reader is inactive.
    if (isActive()) {
        auto image = downloadAndVerify(req, PageImageLocator::imageName(page), priority);
        co_await std::move(image);
    }
    const QString data = named(entry, QStringLiteral("fdata"));
    if (!data.isEmpty() && isActive()) {
        auto file = downloadAndVerify(req, data, priority);
        co_await std::move(file);
    }
    const QString sections = named(entry, QStringLiteral("fsections"));
    if (!sections.isEmpty() && isActive()) {
        auto file = fetchWithMedia(req, sections, priority, true, false, isActive);
        co_await std::move(file);
    }
    // Once the manager is still alive, the page counts as prefetched whatever each file's result
    // was. The QPointer check is needed because the manager may be destroyed during the awaits.
    if (self)
        _prefetchedPages.insert(page);
}

QCoro::Task<> SlidingPrefetchManager::prefetchSlidingWindow(int current) {
    if (!active())
        co_return;
    QPointer<SlidingPrefetchManager> self(this);
    // The window is capped by the number of entries in the map. For example, with current 5 and 30
    // entries, page 5 goes at high priority and pages 6 to 15 at low; in low-end mode only 6 to 8.
    const int count = static_cast<int>(_pageMetadata.size());
    if (current < count && !_prefetchedPages.contains(current)) {
        auto page = downloadPageSequential(current, DownloadPriority::high);
        co_await std::move(page);
        if (!self)
            co_return;
    }
    const int last = current + (_lowEndMode ? kLowEndWindowPages : kWindowPages);
    for (int i = current + 1; i <= last && i < count; ++i) {
        if (!self || !active())
            co_return;
        if (_prefetchedPages.contains(i))
            continue;
        auto page = downloadPageSequential(i, DownloadPriority::low);
        co_await std::move(page);
        // Each later page rechecks the manager and the reader's activity, so closing the reader
        // stops the window between pages.
        if (!self)
            co_return;
        // Paces the low-priority pages: 200 ms in low-end mode, 50 ms otherwise. There is no pause
        // after the current page.
        auto pause = Clock::current().sleep(milliseconds(_lowEndMode ? 200 : 50));
        co_await std::move(pause);
    }
}

void SlidingPrefetchManager::startFullBookDownload(int totalPages) {
    if (_fullDownloadRunning)
        return;
    isFullDownloading.set(true);
    _fullDownloadRunning = true;
    // Starts as true; any batch with a missing file sets it false for the rest of this run.
    _fullDownloadComplete = true;
    // Each start begins again at page 0. Files already on disk are answered from the cache by the
    // queue.
    _nextBatchStart = 0;
    _fullDownloadTotal = totalPages;
    fireAndForget(downloadNextFullBookBatch(), QStringLiteral("whole-book download"));
}

QCoro::Task<> SlidingPrefetchManager::downloadNextFullBookBatch() {
    QPointer<SlidingPrefetchManager> self(this);
    const std::function<bool()> isActive = [self] { return self && self->active(); };
    // Batches are batchSize pages wide. For example, 25 pages in normal mode give 0–9, 10–19 and
    // 20–24. Activity is checked before each batch, never inside one.
    while (active() && _nextBatchStart < _fullDownloadTotal) {
        const int end = std::min(_fullDownloadTotal, _nextBatchStart + batchSize());
        // Plain `request()`, not the opening one, so cancelOpeningRequests leaves these files
        // alone.
        const Request req = request();
        std::vector<QCoro::Task<bool>> files;
        for (int page = _nextBatchStart; page < end; ++page) {
            if (!_pageMetadata.contains(page))
                continue;
            const PageEntry entry = _pageMetadata.value(page);
            const QString data = named(entry, QStringLiteral("fdata"));
            const QString sections = named(entry, QStringLiteral("fsections"));
            // All files of the batch start together. With awaitMedia true, each page's media are
            // awaited and counted in the batch's result.
            if (!data.isEmpty())
                files.push_back(fetchWithMedia(req, data, DownloadPriority::low, false, true, isActive));
            if (!sections.isEmpty())
                files.push_back(fetchWithMedia(req, sections, DownloadPriority::low, true, true, isActive));
            files.push_back(fetchWithMedia(req, PageImageLocator::imageName(page), DownloadPriority::low,
                                           false, true, isActive));
        }
        bool arrived = true;
        for (auto& file : files) {
            const bool ok = co_await std::move(file);
            arrived = arrived && ok;
        }
        // If the manager is gone, no state is touched and finishFullDownload is not reached.
        if (!self)
            co_return;
        if (!arrived)
            _fullDownloadComplete = false;
        _nextBatchStart = end;
        // For example, end 10 of 25 gives 0.4. The loop only runs while _nextBatchStart <
        // _fullDownloadTotal, so the total is at least 1 here and never divides by zero.
        fullDownloadProgress.set(static_cast<double>(end) / _fullDownloadTotal);
        // Rest between batches: 1500 ms in low-end mode, 300 ms otherwise.
        auto rest = Clock::current().sleep(milliseconds(_lowEndMode ? 1500 : 300));
        co_await std::move(rest);
        if (!self)
            co_return;
    }
    // The mark is honest: the whole book was asked for and every file of it came.
    if (_fullDownloadTotal >= 1 && _nextBatchStart >= _fullDownloadTotal && _fullDownloadComplete) {
        try {
            // A failed mark is only logged; the download still finishes normally below.
            auto marking = _dependencies.markFullyDownloaded(_bookId, _fullDownloadTotal);
            co_await std::move(marking);
        } catch (const std::exception& e) {
            qDebug().noquote() << "[Prefetch] could not mark" << _bookId << "fully downloaded:" << e.what();
        }
        if (!self)
            co_return;
    } else if (_fullDownloadTotal >= 1 && _nextBatchStart >= _fullDownloadTotal) {
        qDebug().noquote() << "[Prefetch]" << _bookId
                           << "not marked fully downloaded: some files did not come";
    }
    // Also reached when the loop stopped because the reader became inactive; then there is neither
    // a mark nor a log line.
    finishFullDownload();
}

void SlidingPrefetchManager::finishFullDownload() {
    isFullDownloading.set(false);
    // Progress is set to 1.0 however far the download got. Clearing _fullDownloadRunning lets
    // startFullBookDownload run again.
    fullDownloadProgress.set(1.0);
    _fullDownloadRunning = false;
}

} // namespace lumaret
