#include "platform/images/network_image_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <coroutine>
#include <vector>

namespace lumaret {

// One network request and everyone waiting for its body.
struct NetworkImageLoader::Fetch {
    bool done = false;
    QByteArray bytes;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void finish() {
        done = true;
        // Resumed on a later turn of the loop, never inside the reply's own signal.
        for (auto waiter : std::exchange(waiters, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
};

namespace {

// Inactivity limit of one transfer: a stalled server must not leave a spinner forever.
constexpr int kTransferTimeoutMs = 30'000;

QSize scaledSize(QSize original, QSize target) {
    if (!original.isValid() || original.isEmpty())
        return original;
    QSize wanted;
    if (target.width() > 0 && target.height() > 0)
        wanted = original.scaled(target, Qt::KeepAspectRatio);
    else if (target.width() > 0)
        wanted = QSize(target.width(),
                       qMax(1, qRound(double(original.height()) * target.width() / original.width())));
    else if (target.height() > 0)
        wanted = QSize(qMax(1, qRound(double(original.width()) * target.height() / original.height())),
                       target.height());
    else
        return original;
    // Never scale up: a bigger copy shows nothing more and costs memory.
    return wanted.width() >= original.width() ? original : wanted;
}

QImage decode(QByteArray bytes, QSize target, const QString& what) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize original = reader.size();
    const QSize scaled = scaledSize(original, target);
    if (scaled.isValid() && scaled != original)
        reader.setScaledSize(scaled);
    QImage image = reader.read();
    if (image.isNull())
        throw ImageLoadError(ImageLoadError::Kind::Decode,
                             QStringLiteral("Cannot decode image %1: %2").arg(what, reader.errorString()));
    return image;
}

struct DecodeOutcome {
    QImage image;
    std::exception_ptr error;
};

// Starts a decode on a worker thread. Deliberately not runInWorker: with GCC 12 a lambda built
// inside a co_await expression has its captures destroyed twice, so the worker lambda is made
// here, outside any coroutine, and the coroutine awaits a named future.
template <class F> QFuture<DecodeOutcome> startDecode(F job) {
    return QtConcurrent::run([job = std::move(job)]() {
        DecodeOutcome out;
        try {
            out.image = job();
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
}

QImage imageOf(DecodeOutcome outcome) {
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    return outcome.image;
}

QString networkCategory(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("host lookup failed");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("connection closed");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("cancelled");
    default:
        return QStringLiteral("socket error");
    }
}

} // namespace

NetworkImageLoader& NetworkImageLoader::processDefault() {
    // Never destroyed: its network objects must not outlive the application object.
    static auto* loader = new NetworkImageLoader;
    return *loader;
}

NetworkImageLoader::NetworkImageLoader() = default;

bool NetworkImageLoader::isLocal(const QUrl& url) {
    const QString scheme = url.scheme();
    // A one-letter scheme is a Windows drive ("C:/books/x.jpg").
    return url.isLocalFile() || scheme.isEmpty() || scheme.size() == 1 || scheme == QLatin1String("qrc");
}

QString NetworkImageLoader::cacheKey(const QUrl& url, QSize targetSize) {
    return QStringLiteral("%1x%2 ").arg(qMax(0, targetSize.width())).arg(qMax(0, targetSize.height())) +
           url.toString();
}

QNetworkAccessManager* NetworkImageLoader::network() {
    if (!_network) {
        _network = new QNetworkAccessManager(this);
        auto* disk = new QNetworkDiskCache(_network);
        disk->setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                QStringLiteral("/images"));
        disk->setMaximumCacheSize(kDiskCacheBytes);
        _network->setCache(disk);
    }
    return _network;
}

QImage NetworkImageLoader::cached(const QUrl& url, QSize targetSize) {
    return _memory.find(cacheKey(url, targetSize));
}

void NetworkImageLoader::setLimits(int maxImages, qint64 maxBytes) {
    _memory.setLimits(maxImages, maxBytes);
}

void NetworkImageLoader::clearMemory() {
    _memory.clear();
}

std::shared_ptr<NetworkImageLoader::Fetch> NetworkImageLoader::fetch(const QUrl& url, DiskCache diskCache) {
    const QString key = url.toString();
    if (auto it = _inFlight.find(key); it != _inFlight.end())
        return it.value();
    auto state = std::make_shared<Fetch>();
    _inFlight.insert(key, state);
    ++_requestsStarted;

    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    if (diskCache == DiskCache::Use) {
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    } else {
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    }
    QNetworkReply* reply = network()->get(request);
    const QString what = url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    connect(reply, &QNetworkReply::finished, this, [this, reply, state, key, what] {
        reply->deleteLater();
        _inFlight.remove(key);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 0 && (status < 200 || status > 299)) {
            state->error = std::make_exception_ptr(ImageLoadError(
                ImageLoadError::Kind::HttpStatus,
                QStringLiteral("Image request for %1 failed with HTTP %2").arg(what).arg(status), status));
        } else if (reply->error() != QNetworkReply::NoError) {
            state->error = std::make_exception_ptr(
                ImageLoadError(ImageLoadError::Kind::Connection,
                               QStringLiteral("Image request for %1 failed (%2): %3")
                                   .arg(what, networkCategory(reply->error()), reply->errorString())));
        } else {
            state->bytes = reply->readAll();
        }
        state->finish();
    });
    return state;
}

QCoro::Task<QImage> NetworkImageLoader::load(QUrl url, QSize targetSize) {
    return load(std::move(url), targetSize, DiskCache::Use);
}

QCoro::Task<QImage> NetworkImageLoader::load(QUrl url, QSize targetSize, DiskCache diskCache) {
    const QString key = cacheKey(url, targetSize);
    if (QImage hit = _memory.find(key); !hit.isNull())
        co_return hit;
    const QString what = url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);

    QImage image;
    if (isLocal(url)) {
        QString path =
            url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
        if (url.scheme() == QLatin1String("qrc"))
            path = QLatin1Char(':') + url.path();
        auto readAndDecode = [path, targetSize, what]() -> QImage {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw ImageLoadError(
                    ImageLoadError::Kind::File,
                    QStringLiteral("Cannot read image %1: %2").arg(what, file.errorString()));
            return decode(file.readAll(), targetSize, what);
        };
        QFuture<DecodeOutcome> decoding = startDecode(std::move(readAndDecode));
        image = imageOf(co_await decoding);
    } else {
        if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            throw ImageLoadError(ImageLoadError::Kind::Connection,
                                 QStringLiteral("Unsupported image address %1").arg(what));
        std::shared_ptr<Fetch> state = fetch(url, diskCache);
        struct Awaiter {
            std::shared_ptr<Fetch> state;
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
            void await_resume() const noexcept {}
        };
        Awaiter bodyArrived{state};
        co_await bodyArrived;
        if (state->error)
            std::rethrow_exception(state->error);
        auto decodeBody = [bytes = state->bytes, targetSize, what]() {
            return decode(bytes, targetSize, what);
        };
        QFuture<DecodeOutcome> decoding = startDecode(std::move(decodeBody));
        DecodeOutcome outcome = co_await decoding;
        if (outcome.error && _network && _network->cache()) {
            // A body that is no image (a maintenance page answered with 200) must not be served
            // from the disk cache again and again.
            _network->cache()->remove(url);
        }
        image = imageOf(std::move(outcome));
    }
    // The loader lives for the whole process, so touching it after the awaits is safe.
    _memory.insert(key, image);
    co_return image;
}

} // namespace lumaret
