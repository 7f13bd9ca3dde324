/*
 * Brings single book files into the cache through a download queue that runs at most
 * kParallelLimit transfers and calls executeAttempt once per try. getOrDownloadFile answers a
 * non-empty cached file at once and otherwise enqueues a task and waits for its shared result.
 * Each attempt checks free space on the first try, downloads into a fresh scratch file, verifies
 * it, renames it over the save path and emits fileArrived, or asks the queue to retry after a
 * growing pause. The cover, archive and cache-upkeep methods hand the shared client and free-space
 * source to their own services. The device id is asked once and kept in _deviceId.
 */
#include "modules/shelf/data/services/book_download_service.h"

#include "core/api/api_client.h"
#include "core/device/device_util.h"
#include "modules/shelf/data/providers/cached_book_database.h"
#include "modules/shelf/data/services/book_archive_service.h"
#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/shelf/data/services/book_content_urls.h"
#include "modules/shelf/data/services/book_cover_service.h"
#include "modules/shelf/data/services/cache_maintenance.h"
#include "modules/shelf/data/services/download_limits.h"
#include "modules/shelf/data/services/file_verifier.h"
#include "modules/shelf/data/services/server_404_exception.h"
#include "platform/registry/registry.h"
#include "platform/workers/worker.h"

#include <qcoro/qcorofuture.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace lumaret {

namespace {

// Both defaults ask DeviceUtil; the constructor uses them only for sources the caller left empty.
BookDownloadService::Sources defaultSources() {
    return {[]() { return DeviceUtil::getFreeStorageBytes(); }, []() { return DeviceUtil::getDeviceId(); }};
}

QString parentFolder(const QString& path) {
    return QFileInfo(path).absolutePath();
}

// The service is held by QPointer: once it is gone, a fetch answers nullopt instead of touching a
// dead object. Only the path is kept, so a cache hit and a fresh download look the same to the
// manifest reader.
QCoro::Task<std::optional<QString>> fetchPath(QPointer<BookDownloadService> service, QString bookId,
                                              QString fileName) {
    if (!service)
        co_return std::nullopt;
    auto fetch = service->getOrDownloadFile(std::move(bookId), std::move(fileName));
    const DownloadResult result = co_await std::move(fetch);
    co_return result.path;
}

} // namespace

BookDownloadService::BookDownloadService() : BookDownloadService(defaultSources()) {}

// Each empty source is filled separately, so a test may supply just one of the two.
BookDownloadService::BookDownloadService(Sources sources) : _sources(std::move(sources)) {
    const Sources fallback = defaultSources();
    if (!_sources.freeSpace)
        _sources.freeSpace = fallback.freeSpace;
    if (!_sources.deviceId)
        _sources.deviceId = fallback.deviceId;
    ApiClient::configureClient(_client);
    QPointer<BookDownloadService> self(this);
    // The attempt function holds a QPointer: a queue that outlives the service gets an immediate
    // failure instead of calling into a destroyed object. The failure comes from a lambda without
    // captures that is invoked at once, so nothing it needs dies with the lambda.
    _queue = new DownloadQueue(
        [self](std::shared_ptr<DownloadTask> task) -> QCoro::Task<AttemptOutcome> {
            if (!self)
                return []() -> QCoro::Task<AttemptOutcome> {
                    co_return AttemptOutcome::done(DownloadResult::failure());
                }();
            return self->executeAttempt(std::move(task));
        },
        kParallelLimit, this);
}

BookDownloadService::~BookDownloadService() = default;

// One value serves as connect, receive and send timeout, so each phase of a transfer fails after
// the same pause without data.
void BookDownloadService::setInactivityTimeout(std::chrono::milliseconds timeout) {
    _client.options().connectTimeout = timeout;
    _client.options().receiveTimeout = timeout;
    _client.options().sendTimeout = timeout;
}

QCoro::Task<QString> BookDownloadService::basePath() {
    co_return BookCacheLocation::directory();
}

QCoro::Task<QString> BookDownloadService::deviceId() {
    if (_deviceId) {
        // GCC 12 moves from the operand of co_return even when it names a member: hand back a copy.
        const QString remembered = *_deviceId;
        co_return remembered;
    }
    QPointer<BookDownloadService> self(this);
    auto ask = _sources.deviceId();
    const QString id = co_await std::move(ask);
    // The service may be destroyed while the source is asked. Of two racing first calls, only the
    // first answer is stored, and each caller still gets the id it was handed.
    if (self && !self->_deviceId)
        self->_deviceId = id;
    co_return id;
}

// A probe that throws gives 0, which executeAttempt reads as an unknown amount and lets the
// download go ahead.
QCoro::Task<qint64> BookDownloadService::freeSpace() {
    qint64 free = 0;
    try {
        auto ask = _sources.freeSpace();
        free = co_await std::move(ask);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Download] free space unknown:" << e.what();
    }
    co_return free;
}

QCoro::Task<DownloadResult> BookDownloadService::getOrDownloadFile(QString bookId, QString fileName,
                                                                   DownloadProgressCallback onProgress,
                                                                   DownloadPriority priority,
                                                                   quint64 requester) {
    // filePath gives nullopt for a name that is not one plain file name; that becomes an empty
    // path and a failure without any transfer.
    const QString savePath = BookCacheLocation::filePath(bookId, fileName).value_or(QString());
    if (savePath.isEmpty()) {
        qDebug().noquote() << "[Download] refused a file name that is not one plain name:" << fileName;
        co_return DownloadResult::failure();
    }
    const QFileInfo cached(savePath);
    // A zero-byte file is never a cache hit: it is deleted and the file is fetched again.
    if (cached.isFile()) {
        if (cached.size() > 0)
            co_return DownloadResult{savePath, true};
        QFile::remove(savePath);
    }
    const std::shared_ptr<DownloadTask> task =
        _queue->enqueueTask(bookId, fileName, savePath, priority, std::move(onProgress), requester);
    DownloadTask::ResultAwaiter waiting = task->result();
    DownloadResult result = co_await waiting;
    co_return result;
}

QCoro::Task<AttemptOutcome> BookDownloadService::executeAttempt(std::shared_ptr<DownloadTask> task) {
    QPointer<BookDownloadService> self(this);
    // The counter lives on the task, so a retried task keeps counting across attempts. Free space
    // is checked only before the first attempt.
    const int attempt = ++task->attempt;
    if (attempt == 1) {
        auto asking = freeSpace();
        const qint64 free = co_await std::move(asking);
        if (!self)
            co_return AttemptOutcome::done(DownloadResult::failure());
        // Example: 10,485,760 free bytes is below 20,971,520, so the request fails with no retry.
        // 0 means unknown and passes.
        if (free > 0 && free < kMinimumFreeBytes) {
            qDebug().noquote() << "[Download]"
                               << QStringLiteral("พื้นที่เก็บข้อมูลในเครื่องไม่เพียงพอสำหรับการดาวน์โหลดไฟล์หนังสือ");
            co_return AttemptOutcome::done(DownloadResult::failure());
        }
    }
    auto asking = deviceId();
    const QString device = co_await std::move(asking);
    if (!self)
        co_return AttemptOutcome::done(DownloadResult::failure());
    const QString url = BookContentUrls::fileUrl(task->bookId, task->fileName, device);
    // Written in the scratch folder: only a checked file ever appears in the book's folder, so an
    // interrupted transfer can never become a cache hit nor lie where a book file may.
    const QString partPath = BookCacheLocation::newScratchFile(task->bookId).value_or(QString());
    // These flags carry the outcome out of the try block: placed marks success, and permanent
    // stops retries.
    bool permanent = false;
    bool placed = false;
    QString error;
    try {
        if (partPath.isEmpty())
            throw std::runtime_error("cannot create the scratch folder");
        if (!QDir().mkpath(parentFolder(task->savePath)))
            throw std::runtime_error("cannot create the book folder");
        // The progress callback holds only a weak reference, so it does not keep a finished task
        // alive. When the total length is unknown (total <= 0), no progress is reported.
        std::weak_ptr<DownloadTask> weakTask = task;
        DownloadProgress progress = [weakTask](qint64 received, qint64 total) {
            if (auto t = weakTask.lock(); t && total > 0)
                t->reportProgress(static_cast<double>(received) / static_cast<double>(total));
        };
        RequestOptions options;
        // The byte cap depends on the file name, so one oversized response cannot fill the disk.
        options.maxBytes = DownloadLimits::forBookFile(task->fileName);
        options.cancelToken = task->cancelToken;
        // The scratch name is new and this attempt's alone: the body is written there directly.
        auto transfer = _client.downloadToNewFile(url, partPath, progress, options);
        const HttpResponse response = co_await std::move(transfer);
        // The transfer saw the file's first and last bytes; reading it back is the fallback.
        const FileVerifier::Verdict verdict = response.fileSize >= 0
                                                  ? FileVerifier::verify(response.fileHead, response.fileTail,
                                                                         response.fileSize, task->fileName)
                                                  : FileVerifier::verify(partPath, task->fileName);
        // An HTML error page counts as a permanent failure through Server404Exception. A corrupted
        // file is a plain error and may be tried again.
        switch (verdict) {
        case FileVerifier::Verdict::HtmlErrorPage:
            throw Server404Exception(QStringLiteral("File ") + task->fileName +
                                     QStringLiteral(" is an HTML error page"));
        case FileVerifier::Verdict::Corrupted:
            throw std::runtime_error("Downloaded file is corrupted");
        case FileVerifier::Verdict::Good:
            break;
        }
        // One call that replaces whatever lies at the save path.
        std::error_code renameError;
        // The rename needs the book folder made above. The error_code overload reports failure
        // without throwing a filesystem exception.
        std::filesystem::rename(std::filesystem::path(partPath.toStdU16String()),
                                std::filesystem::path(task->savePath.toStdU16String()), renameError);
        if (renameError)
            throw std::runtime_error("the downloaded file could not be put in place");
        placed = true;
    } catch (const HttpException& e) {
        // Only an HTTP 404 is final; other HTTP errors and timeouts are retried.
        permanent = e.statusCode() == 404;
        error = QString::fromUtf8(e.what());
    } catch (const Server404Exception& e) {
        permanent = true;
        error = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // The file is already in place even when the service is gone; only the signal depends on the
    // service still existing. fromCache is false because this was a fresh transfer.
    if (placed) {
        if (self)
            emit self->fileArrived(task->bookId, task->fileName);
        co_return AttemptOutcome::done(DownloadResult{task->savePath, false});
    }
    // A failed attempt deletes its own scratch file, so warmUpCache is left only the scratch of
    // work that was interrupted.
    if (!partPath.isEmpty())
        QFile::remove(partPath);
    qDebug().noquote() << "[Download]" << task->fileName << "attempt" << attempt << "failed:" << error;
    // Retries stop on a permanent error, a cancelled task, or when the attempt count reaches the
    // task's maxRetries.
    if (permanent || task->cancelled || attempt >= task->maxRetries)
        co_return AttemptOutcome::done(DownloadResult::failure());
    // The pause doubles with each attempt: attempt 1 waits 1<<2 = 4 s, attempt 2 waits 8 s,
    // attempt 3 waits 16 s.
    co_return AttemptOutcome::retry(std::chrono::seconds(1LL << (attempt + 1)));
}

// The cover transfer uses this service's client, and therefore the inactivity timeout set on it,
// but it does not go through the queue.
QCoro::Task<> BookDownloadService::downloadBookCover(QString bookId, QString deviceId,
                                                     std::function<void(double)> onProgress,
                                                     std::optional<CancelToken> cancelToken) {
    auto cover = BookCoverService::downloadBookCover(_client, std::move(bookId), std::move(deviceId),
                                                     std::move(onProgress), std::move(cancelToken),
                                                     _sources.freeSpace);
    co_await std::move(cover);
}

namespace {

// An empty or missing folder gives an empty list. Only real directories named as book codes that
// hold a regular cover file are listed; symbolic links are skipped.
QStringList booksWithCovers(const QString& folder) {
    QStringList covers;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return covers;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (BookCacheLocation::isBookCode(entry.fileName()) &&
            QFileInfo(entry.absoluteFilePath() + QStringLiteral("/tconfig.fcover")).isFile())
            covers.append(entry.fileName());
    }
    return covers;
}

} // namespace

// The disk scan runs on a worker. If it fails, the covers set stays unfilled but the leftover
// sweep still runs. markCached is called back on this thread once the scan returns.
QCoro::Task<> BookDownloadService::warmUpCache() {
    const QString folder = BookCacheLocation::directory();
    QStringList covers;
    try {
        auto scan = [folder] { return booksWithCovers(folder); };
        auto scanning = runInWorker(std::move(scan));
        covers = co_await std::move(scanning);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BookCache] warm-up stopped:" << e.what();
    }
    for (const QString& code : covers)
        BookCoverService::markCached(code);
    // Leftovers of work that a kill or a power cut interrupted; running work keeps its own.
    auto sweeping = CacheMaintenance::sweepLeftovers(folder);
    const int swept = co_await std::move(sweeping);
    if (swept > 0)
        qDebug().noquote() << "[BookCache] removed" << swept << "leftovers of interrupted work";
}

// Like the cover, the archive uses the shared client and free-space source outside the per-file
// queue.
QCoro::Task<bool> BookDownloadService::downloadAndExtractBookZip(QString bookId, QString deviceId,
                                                                 std::function<void(double)> onProgress,
                                                                 QString userId,
                                                                 std::optional<CancelToken> cancelToken) {
    auto archive = BookArchiveService::downloadAndExtractBookZip(
        _client, std::move(bookId), std::move(deviceId), std::move(onProgress), std::move(userId),
        std::move(cancelToken), _sources.freeSpace);
    const bool ok = co_await std::move(archive);
    co_return ok;
}

// The oldest-accessed books come from the "id" column of the database rows. They are read only
// when CacheMaintenance finds the cache over its limit.
QCoro::Task<> BookDownloadService::maintainCacheSize() {
    CacheMaintenance::OldestBooksSource oldest = []() -> QCoro::Task<QStringList> {
        QStringList codes;
        auto read = registered<CachedBookDatabase>().getOldestAccessedBooks();
        const QList<CachedBookRow> rows = co_await std::move(read);
        for (const CachedBookRow& row : rows)
            codes.append(row.value(QStringLiteral("id")).toString());
        co_return codes;
    };
    auto trim = CacheMaintenance::maintainCacheSize(BookCacheLocation::directory(), std::move(oldest));
    co_await std::move(trim);
}

QCoro::Task<> BookDownloadService::clearBookCache(QString bookId) {
    auto clear = CacheMaintenance::clearBookCache(std::move(bookId));
    co_await std::move(clear);
}

// A failed measurement reports 0 bytes rather than throwing.
QCoro::Task<qint64> BookDownloadService::getDirectorySize(QString folder) {
    qint64 size = 0;
    try {
        auto job = [folder] { return CacheMaintenance::directorySize(folder); };
        auto measuring = runInWorker(std::move(job));
        size = co_await std::move(measuring);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BookCache] size unknown:" << e.what();
    }
    co_return size;
}

QCoro::Task<bool> BookDownloadService::isBookIntegrityValid(QString bookId) {
    auto check = CacheMaintenance::isBookIntegrityValid(std::move(bookId));
    const bool valid = co_await std::move(check);
    co_return valid;
}

BookFileFetch BookDownloadService::fileSource() {
    QPointer<BookDownloadService> self(this);
    // The lambda only starts the coroutine: a coroutine lambda's captures would die with the
    // function object while the download is still running.
    return [self](QString bookId, QString fileName) {
        return fetchPath(self, std::move(bookId), std::move(fileName));
    };
}

} // namespace lumaret
