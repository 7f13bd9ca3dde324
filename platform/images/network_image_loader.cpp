#include "platform/images/network_image_loader.h"

#include "platform/images/bounded_image_decoder.h"
#include "platform/images/decode_memory_budget.h"
#include "platform/images/decode_shutdown.h"
#include "platform/images/decode_stop.h"
#include "platform/images/image_buffer_reuse.h"
#include "platform/images/image_heap_release.h"

#include "platform/http/http_client.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkDiskCache>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <coroutine>
#include <vector>

namespace lumaret {

namespace {

// One piece of work and everyone waiting for its outcome.
template <class T> struct Pending {
    bool done = false;
    T value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void finish(T result, std::exception_ptr failure) {
        value = std::move(result);
        error = std::move(failure);
        done = true;
        // Resumed on a later turn of the loop, never inside whoever finished the work.
        for (auto waiter : std::exchange(waiters, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
};

template <class T> struct Joined {
    std::shared_ptr<Pending<T>> pending;
    bool await_ready() const noexcept { return pending->done; }
    void await_suspend(std::coroutine_handle<> waiter) { pending->waiters.push_back(waiter); }
    T await_resume() const {
        if (pending->error)
            std::rethrow_exception(pending->error);
        return pending->value;
    }
};

template <class T> struct Outcome {
    T value;
    std::exception_ptr error;
};

ImageLoadError stoppedError(const QString& what) {
    return ImageLoadError(ImageLoadError::Kind::Stopped,
                          QStringLiteral("Decoding image %1 was stopped").arg(what));
}

// Starts a job on the decode threads. Deliberately not runInWorker: with GCC 12 a lambda built
// inside a co_await expression has its captures destroyed twice, so the worker lambda is made
// here, outside any coroutine, and the coroutine awaits a named future. Work that starts once
// quitting has begun ends at once, before it touches a decoder; work that ends after quitting
// gave up on it reports nothing, since nothing it would report to may still exist.
template <class T, class F> QFuture<Outcome<T>> startOnDecodeThreads(F job, const QString& what) {
    return QtConcurrent::run(&NetworkImageLoader::decodeThreads(), [job = std::move(job), what]() mutable {
        Outcome<T> out;
        if (DecodeShutdown::ending()) {
            out.error = std::make_exception_ptr(stoppedError(what));
        } else {
            try {
                out.value = job();
            } catch (...) {
                out.error = std::current_exception();
            }
        }
        DecodeShutdown::stayIfGaveUp();
        return out;
    });
}

// What decoding an image will take, read on a decode thread, and its data: a body, or the path
// of a local file read again when the decode runs.
struct Prepared {
    QByteArray data;
    QString path;
    BoundedImageDecoder::Plan plan;
};

bool wasStopped(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ImageLoadError& e) {
        return e.kind() == ImageLoadError::Kind::Stopped;
    } catch (...) {
        return false;
    }
}

QByteArray readLocal(const QString& path, const QString& what, qint64 ceiling, const DecodeStop& stop) {
    if (stop.raised())
        throw stoppedError(what);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImageLoadError(ImageLoadError::Kind::File,
                             QStringLiteral("Cannot read image %1: %2").arg(what, file.errorString()));
    if (file.size() > ceiling)
        throw ImageLoadError(ImageLoadError::Kind::TooLarge,
                             QStringLiteral("Image %1 is %2 bytes, over the limit of %3")
                                 .arg(what)
                                 .arg(file.size())
                                 .arg(ceiling));
    return file.read(ceiling + 1);
}

QString displayed(const QUrl& url) {
    return url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

// The client's failure as an image failure; the text names the kind of network trouble in the
// words callers look for ("socket", "host lookup", "connection closed").
ImageLoadError imageErrorOf(const HttpException& e, const QString& what) {
    switch (e.type()) {
    case HttpErrorType::BadResponse:
        return ImageLoadError(
            ImageLoadError::Kind::HttpStatus,
            QStringLiteral("Image request for %1 failed with HTTP %2").arg(what).arg(e.statusCode()),
            e.statusCode());
    case HttpErrorType::TooLarge:
        return ImageLoadError(ImageLoadError::Kind::TooLarge,
                              QStringLiteral("Image request for %1 failed: %2").arg(what, e.message()));
    default:
        break;
    }
    QString category = QStringLiteral("socket error");
    if (e.type() == HttpErrorType::Cancel)
        category = QStringLiteral("cancelled");
    else if (e.message().contains(QLatin1String("not found"), Qt::CaseInsensitive))
        category = QStringLiteral("host lookup failed");
    else if (e.message().contains(QLatin1String("closed"), Qt::CaseInsensitive))
        category = QStringLiteral("connection closed");
    return ImageLoadError(
        ImageLoadError::Kind::Connection,
        QStringLiteral("Image request for %1 failed (%2): %3").arg(what, category, e.message()));
}

} // namespace

struct NetworkImageLoader::PendingBody : Pending<QByteArray> {};
struct NetworkImageLoader::PendingImage : Pending<QImage> {
    QString address;
    // Raised when the app quits (with every other) or when its load is cancelled.
    std::shared_ptr<DecodeStop> stop = DecodeStop::make();
    // Cancelled: whatever the decode still brings back is not kept.
    bool cancelled = false;
};

NetworkImageLoader& NetworkImageLoader::processDefault() {
    // Never destroyed: its cache objects must not outlive the application object.
    static auto* loader = new NetworkImageLoader;
    return *loader;
}

QThreadPool& NetworkImageLoader::decodeThreads() {
    // Never destroyed: destroying a pool waits for every task, and a decode in its last pass
    // cannot be stopped. Quitting waits for them a bounded time instead (DecodeShutdown).
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        DecodeShutdown::endAtExit(*made);
        // A test program's application object is destroyed at its end, taking the plug-ins'
        // users with it: the decodes end before that.
        qAddPostRoutine([] { DecodeShutdown::end(decodeThreads()); });
        return made;
    }();
    return *pool;
}

int NetworkImageLoader::stopDecodes() {
    return DecodeStop::raiseAll();
}

NetworkImageLoader::NetworkImageLoader() {
    ImageBufferReuse::enable();
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [] { stopDecodes(); });
}

bool NetworkImageLoader::isLocal(const QUrl& url) {
    const QString scheme = url.scheme();
    // A one-letter scheme is a Windows drive ("C:/books/x.jpg").
    return url.isLocalFile() || scheme.isEmpty() || scheme.size() == 1 || scheme == QLatin1String("qrc");
}

QString NetworkImageLoader::cacheKey(const QUrl& url, QSize targetSize) {
    return QStringLiteral("%1x%2 ").arg(qMax(0, targetSize.width())).arg(qMax(0, targetSize.height())) +
           url.toString();
}

QNetworkDiskCache* NetworkImageLoader::disk() {
    if (!_disk) {
        _disk = new QNetworkDiskCache(this);
        _disk->setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                 QStringLiteral("/images"));
        _disk->setMaximumCacheSize(kDiskCacheBytes);
    }
    return _disk;
}

std::optional<QByteArray> NetworkImageLoader::fromDisk(const QUrl& url) {
    QNetworkDiskCache* cache = disk();
    std::unique_ptr<QIODevice> entry(cache->data(url));
    if (!entry)
        return std::nullopt;
    if (entry->size() > _maxBodyBytes) {
        // Kept under another ceiling: not read now, asked again.
        entry.reset();
        cache->remove(url);
        return std::nullopt;
    }
    return entry->readAll();
}

void NetworkImageLoader::toDisk(const QUrl& url, const HttpResponse& response) {
    if (response.statusCode != 200 || response.headers.value(QStringLiteral("Cache-Control"))
                                          .contains(QLatin1String("no-store"), Qt::CaseInsensitive))
        return;
    QNetworkCacheMetaData meta;
    meta.setUrl(url);
    meta.setSaveToDisk(true);
    QNetworkCacheMetaData::RawHeaderList headers;
    for (const auto& [name, value] : response.headers.fields())
        headers.append({name.toLatin1(), value.toUtf8()});
    meta.setRawHeaders(headers);
    QNetworkDiskCache* cache = disk();
    if (QIODevice* entry = cache->prepare(meta)) {
        entry->write(response.body);
        cache->insert(entry);
    }
}

QImage NetworkImageLoader::cached(const QUrl& url, QSize targetSize) {
    return _memory.find(cacheKey(url, targetSize));
}

void NetworkImageLoader::setLimits(int maxImages, qint64 maxBytes) {
    _memory.setLimits(maxImages, maxBytes);
}

void NetworkImageLoader::clearMemory() {
    _memory.clear();
    ImageHeapRelease::soon();
}

void NetworkImageLoader::cancelLoads(const QString& addressPrefix) {
    // Their decodes end at their next step, and a load asked for later starts its own.
    for (auto it = _decoding.begin(); it != _decoding.end();) {
        if (it.value()->address.startsWith(addressPrefix)) {
            it.value()->cancelled = true;
            it.value()->stop->raise();
            it = _decoding.erase(it);
        } else {
            ++it;
        }
    }
    // Copies: a cancel may end a fetch, which takes its entry out, before the loop goes on.
    const QHash<QString, CancelToken> running = _fetchCancels;
    for (auto it = running.cbegin(); it != running.cend(); ++it) {
        if (it.key().startsWith(addressPrefix)) {
            CancelToken token = it.value();
            token.cancel(QStringLiteral("no longer wanted"));
        }
    }
}

QCoro::Task<QByteArray> NetworkImageLoader::fetchBody(QUrl url, DiskCache diskCache) {
    if (diskCache == DiskCache::Use) {
        if (std::optional<QByteArray> kept = fromDisk(url))
            co_return *kept;
    }
    const QString key = url.toString();
    if (auto it = _fetching.find(key); it != _fetching.end()) {
        Joined<QByteArray> joined{it.value()};
        co_return co_await joined;
    }
    auto mine = std::make_shared<PendingBody>();
    _fetching.insert(key, mine);
    const CancelToken cancel;
    _fetchCancels.insert(key, cancel);
    ++_requestsStarted;

    BaseOptions options;
    options.responseType = ResponseType::Bytes;
    options.connectTimeout = std::chrono::milliseconds(kTransferTimeoutMs);
    options.receiveTimeout = std::chrono::milliseconds(kTransferTimeoutMs);
    options.maxBytes = _maxBodyBytes;
    const HttpClient client(options);
    QByteArray body;
    std::exception_ptr error;
    try {
        RequestOptions request;
        request.cancelToken = cancel;
        QCoro::Task<HttpResponse> getting = client.get(url.toString(QUrl::FullyEncoded), request);
        const HttpResponse response = co_await std::move(getting);
        // The transfer stops a body that grows past the ceiling while it arrives; one whose last
        // burst crosses it as the reply finishes is caught here.
        if (response.body.size() > _maxBodyBytes)
            throw ImageLoadError(
                ImageLoadError::Kind::TooLarge,
                QStringLiteral("Image request for %1 failed: the answer is over the limit of %2 bytes")
                    .arg(displayed(url))
                    .arg(_maxBodyBytes));
        body = response.body;
        if (diskCache == DiskCache::Use)
            toDisk(url, response);
    } catch (const HttpException& e) {
        error = std::make_exception_ptr(imageErrorOf(e, displayed(url)));
    } catch (...) {
        error = std::current_exception();
    }
    // The loader lives for the whole process, so touching it after the await is safe.
    _fetching.remove(key);
    _fetchCancels.remove(key);
    mine->finish(body, error);
    if (error)
        std::rethrow_exception(error);
    co_return body;
}

QCoro::Task<QImage> NetworkImageLoader::load(QUrl url, QSize targetSize) {
    return load(std::move(url), targetSize, DiskCache::Use, kDefaultMaxPixels);
}

QCoro::Task<QImage> NetworkImageLoader::load(QUrl url, QSize targetSize, DiskCache diskCache) {
    return load(std::move(url), targetSize, diskCache, kDefaultMaxPixels);
}

QCoro::Task<QImage> NetworkImageLoader::load(QUrl url, QSize targetSize, DiskCache diskCache,
                                             qint64 maxPixels) {
    const QString key = cacheKey(url, targetSize);
    if (QImage hit = _memory.find(key); !hit.isNull())
        co_return hit;
    // A page and its thumbnail, or two views of one cover, asking at once get one decode.
    const QString flight = key + QStringLiteral(" <=%1").arg(maxPixels);
    if (auto it = _decoding.find(flight); it != _decoding.end()) {
        Joined<QImage> joined{it.value()};
        co_return co_await joined;
    }
    auto mine = std::make_shared<PendingImage>();
    mine->address = url.toString();
    _decoding.insert(flight, mine);
    QImage image;
    std::exception_ptr error;
    try {
        QCoro::Task<QImage> decoding = decodeOnce(url, targetSize, diskCache, maxPixels, mine->stop);
        image = co_await std::move(decoding);
    } catch (...) {
        error = std::current_exception();
    }
    if (_decoding.value(flight) == mine)
        _decoding.remove(flight);
    // A decode whose last pass reads no more data ends with its picture even once stopped.
    if (!error && mine->cancelled)
        error = std::make_exception_ptr(stoppedError(displayed(url)));
    if (!error)
        _memory.insert(key, image);
    mine->finish(image, error);
    if (error)
        std::rethrow_exception(error);
    co_return image;
}

QCoro::Task<QImage> NetworkImageLoader::decodeOnce(QUrl url, QSize targetSize, DiskCache diskCache,
                                                   qint64 maxPixels, std::shared_ptr<DecodeStop> stop) {
    const QString what = displayed(url);
    ++_decodesStarted;
    struct UnderWay {
        int& count;
        explicit UnderWay(int& c) : count(++c) {}
        ~UnderWay() { --count; }
        UnderWay(const UnderWay&) = delete;
        UnderWay& operator=(const UnderWay&) = delete;
    } underWay(_decodesUnderWay);
    QFuture<Outcome<Prepared>> preparing;
    if (isLocal(url)) {
        QString path =
            url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
        if (url.scheme() == QLatin1String("qrc"))
            path = QLatin1Char(':') + url.path();
        // Only the plan is kept while the decode waits for its bytes: a queue of pages waiting
        // must not hold their files' contents. The file is read again once admitted.
        auto readAndPlan = [path, targetSize, maxPixels, what, stop, ceiling = _maxBodyBytes]() -> Prepared {
            Prepared prepared;
            prepared.path = path;
            prepared.plan =
                BoundedImageDecoder::plan(readLocal(path, what, ceiling, *stop), targetSize, maxPixels, what);
            return prepared;
        };
        preparing = startOnDecodeThreads<Prepared>(std::move(readAndPlan), what);
    } else {
        if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            throw ImageLoadError(ImageLoadError::Kind::Connection,
                                 QStringLiteral("Unsupported image address %1").arg(what));
        QCoro::Task<QByteArray> fetching = fetchBody(url, diskCache);
        QByteArray body = co_await std::move(fetching);
        auto plan = [body = std::move(body), targetSize, maxPixels, what, stop]() -> Prepared {
            if (stop->raised())
                throw stoppedError(what);
            return Prepared{body, QString(), BoundedImageDecoder::plan(body, targetSize, maxPixels, what)};
        };
        preparing = startOnDecodeThreads<Prepared>(std::move(plan), what);
    }
    Outcome<Prepared> prepared = co_await preparing;
    std::exception_ptr failure = prepared.error;
    if (!failure && stop->raised())
        failure = std::make_exception_ptr(stoppedError(what));
    QImage image;
    if (!failure) {
        // Admitted once its bytes fit beside the decodes running; waiting holds no thread.
        DecodeMemoryBudget::Admission admission =
            DecodeMemoryBudget::shared().admit(prepared.value.plan.bytes);
        std::shared_ptr<DecodeMemoryBudget::Hold> admitted = co_await admission;
        auto decodeAdmitted = [admitted = std::move(admitted), prepared = std::move(prepared.value),
                               targetSize, maxPixels, what, stop, ceiling = _maxBodyBytes]() mutable {
            const std::shared_ptr<DecodeMemoryBudget::Hold> held = std::move(admitted);
            if (stop->raised())
                throw stoppedError(what);
            if (!prepared.path.isEmpty()) {
                prepared.data = readLocal(prepared.path, what, ceiling, *stop);
                // Planned again: the file may have been replaced while the decode waited.
                prepared.plan = BoundedImageDecoder::plan(prepared.data, targetSize, maxPixels, what);
            }
            return BoundedImageDecoder::decode(prepared.data, prepared.plan, maxPixels, what, stop.get());
        };
        QFuture<Outcome<QImage>> decoding = startOnDecodeThreads<QImage>(std::move(decodeAdmitted), what);
        Outcome<QImage> outcome = co_await decoding;
        failure = outcome.error;
        image = std::move(outcome.value);
    }
    if (failure && !isLocal(url) && diskCache == DiskCache::Use && !wasStopped(failure)) {
        // A body that is no image (a maintenance page answered with 200) must not be served from
        // the disk cache again and again.
        disk()->remove(url);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return image;
}

} // namespace lumaret
