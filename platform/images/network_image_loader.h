#pragma once

#include "platform/images/image_load_error.h"
#include "platform/images/image_memory_cache.h"
#include "platform/registry/seam.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>

class QNetworkAccessManager;
class QNetworkDiskCache;

namespace lumaret {

// Loads and decodes images from http(s), file:// addresses and local paths on the UI thread:
// NetworkImageLoader::current(). Decoded images are kept in a bounded memory LRU; network bodies
// also go through an on-disk cache unless a load asks for memory only. Decoding runs on a worker
// thread at the requested size. Concurrent loads of one address share one request.
//
// targetSize: empty = the image's own size; only a width (height 0) or only a height scales to
// it keeping the proportions; both = fitted inside that box keeping the proportions. Images are
// never scaled up.
class NetworkImageLoader : public QObject, public Seam<NetworkImageLoader> {
    Q_OBJECT
public:
    enum class DiskCache { Use, Skip };

    static constexpr int kDefaultMaxImages = 1000;
    static constexpr qint64 kDefaultMaxBytes = 250LL * 1024 * 1024;
    static constexpr qint64 kDiskCacheBytes = 200LL * 1024 * 1024;

    NetworkImageLoader();

    // Throws ImageLoadError.
    QCoro::Task<QImage> load(QUrl url, QSize targetSize = {});
    QCoro::Task<QImage> load(QUrl url, QSize targetSize, DiskCache diskCache);

    // The decoded image when the memory cache has it (null otherwise); lets a widget show a known
    // image at once instead of flashing its placeholder.
    QImage cached(const QUrl& url, QSize targetSize = {});
    void setLimits(int maxImages, qint64 maxBytes);
    // Drops every decoded image (the reader closing a book).
    void clearMemory();
    const ImageMemoryCache& memoryCache() const { return _memory; }
    // Network requests actually started (diagnostics and tests).
    int requestsStarted() const { return _requestsStarted; }

    // Local paths and file:// addresses are read from disk.
    static bool isLocal(const QUrl& url);

private:
    friend class Seam<NetworkImageLoader>;
    static NetworkImageLoader& processDefault();

    struct Fetch;
    QNetworkAccessManager* network();
    std::shared_ptr<Fetch> fetch(const QUrl& url, DiskCache diskCache);
    static QString cacheKey(const QUrl& url, QSize targetSize);

    ImageMemoryCache _memory{kDefaultMaxImages, kDefaultMaxBytes};
    QPointer<QNetworkAccessManager> _network;
    QHash<QString, std::shared_ptr<Fetch>> _inFlight;
    int _requestsStarted = 0;
};

} // namespace lumaret
