#pragma once

#include "platform/http/cancel_token.h"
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
#include <optional>

class QNetworkDiskCache;
class QThreadPool;

namespace lumaret {

class DecodeStop;
struct HttpResponse;

// Loads and decodes images from http(s), file:// addresses and local paths on the UI thread:
// NetworkImageLoader::current(). Decoded images are kept in a bounded memory LRU; network bodies
// also go through an on-disk cache unless a load asks for memory only. Requests go through
// HttpClient, so the process-wide connection rule and every transfer limit of the other clients
// hold here too. Decoding runs on a worker thread at the requested size through
// BoundedImageDecoder, only after the image's structure has shown it to be within the load's
// pixel budget and the bounds of the work itself, and once the bytes it needs fit beside those of
// the decodes running (DecodeMemoryBudget). Concurrent loads of one
// address share one request, and concurrent loads of one image at one size share one decode.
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
    // The largest body taken from a server (or a local file) unless the app sets another.
    static constexpr qint64 kDefaultMaxBodyBytes = 64LL * 1024 * 1024;
    // Width × height an image may declare when a load names no budget of its own. A decoder's
    // working memory follows the declared size, not the size asked for: a progressive JPEG keeps
    // every coefficient of the full image (about 3 to 6 bytes a pixel) whatever it is scaled to.
    static constexpr qint64 kDefaultMaxPixels = 16LL * 1024 * 1024;
    // Inactivity limit of one transfer: a stalled server must not leave a spinner forever.
    static constexpr int kTransferTimeoutMs = 30'000;

    NetworkImageLoader();

    // Throws ImageLoadError.
    QCoro::Task<QImage> load(QUrl url, QSize targetSize = {});
    QCoro::Task<QImage> load(QUrl url, QSize targetSize, DiskCache diskCache);
    // maxPixels: the largest width × height the image may declare; a larger one fails
    // (ImageLoadError::Kind::TooLarge) before any decoding.
    QCoro::Task<QImage> load(QUrl url, QSize targetSize, DiskCache diskCache, qint64 maxPixels);

    // The decoded image when the memory cache has it (null otherwise); lets a widget show a known
    // image at once instead of flashing its placeholder.
    QImage cached(const QUrl& url, QSize targetSize = {});
    void setLimits(int maxImages, qint64 maxBytes);
    // The byte ceiling of every body (network answers, disk-cache entries, local files).
    void setMaxBodyBytes(qint64 maxBytes) { _maxBodyBytes = maxBytes; }
    qint64 maxBodyBytes() const { return _maxBodyBytes; }
    // Drops every decoded image (the reader closing a book); the heap memory they leave is given
    // back to the system soon after (ImageHeapRelease::soon).
    void clearMemory();
    // Stops every load whose address starts with `addressPrefix` (a closed reader's page images,
    // from the server or the book's folder): network transfers fail as cancelled, and decodes,
    // queued or running, end as stopped; nothing of them reaches the memory cache.
    void cancelLoads(const QString& addressPrefix);
    const ImageMemoryCache& memoryCache() const { return _memory; }
    // Network requests actually started (diagnostics and tests).
    int requestsStarted() const { return _requestsStarted; }
    // Decodes actually started (diagnostics and tests).
    int decodesStarted() const { return _decodesStarted; }
    // Network transfers under way (diagnostics and tests).
    int fetchesInFlight() const { return static_cast<int>(_fetching.size()); }
    // Decodes started and not yet ended, cancelled ones included (diagnostics and tests).
    int decodesUnderWay() const { return _decodesUnderWay; }

    // Local paths and file:// addresses are read from disk.
    static bool isLocal(const QUrl& url);
    // The threads images decode on. Not Qt's shared pool: the raster painter splits large fills
    // and scaled image draws over that pool and waits for them, so a paint would otherwise sit
    // behind every decode queued before it.
    static QThreadPool& decodeThreads();
    // Ends every decode in flight, running or queued (its load fails); quitting does this. A decode
    // in a decoder's last pass reads no data and runs on: the end of the process waits for it a
    // bounded time only (DecodeShutdown). Answers how many were told.
    static int stopDecodes();

private:
    friend class Seam<NetworkImageLoader>;
    static NetworkImageLoader& processDefault();

    struct PendingBody;
    struct PendingImage;
    QCoro::Task<QImage> decodeOnce(QUrl url, QSize targetSize, DiskCache diskCache, qint64 maxPixels,
                                   std::shared_ptr<DecodeStop> stop);
    QCoro::Task<QByteArray> fetchBody(QUrl url, DiskCache diskCache);
    QNetworkDiskCache* disk();
    std::optional<QByteArray> fromDisk(const QUrl& url);
    void toDisk(const QUrl& url, const HttpResponse& response);
    static QString cacheKey(const QUrl& url, QSize targetSize);

    ImageMemoryCache _memory{kDefaultMaxImages, kDefaultMaxBytes};
    QPointer<QNetworkDiskCache> _disk;
    QHash<QString, std::shared_ptr<PendingBody>> _fetching;
    QHash<QString, CancelToken> _fetchCancels; // by address, beside _fetching
    QHash<QString, std::shared_ptr<PendingImage>> _decoding;
    qint64 _maxBodyBytes = kDefaultMaxBodyBytes;
    int _requestsStarted = 0;
    int _decodesStarted = 0;
    int _decodesUnderWay = 0;
};

} // namespace lumaret
