/*
 * Shows one book page, loaded through the shared NetworkImageLoader from a cached file when
 * PageImageLocator finds one, else from the page's URL. The constructor calls _start, after any
 * PageDecodeHold on the page lets go. An image already in the loader's memory is shown at once;
 * otherwise _takeLater parks the started load and hands it, on the next event-loop turn, to the
 * _showFile or _showServer coroutine. Those coroutines reach the widget only through a QPointer,
 * so a widget deleted mid-load is simply not updated. _show and _fail set the state, stop the
 * spinner and emit the signals; paintEvent draws the image, a turning ring or a broken mark.
 */
#include "modules/shelf/presentation/widgets/book_page_image.h"

#include "core/constants/image_budgets.h"
#include "modules/shelf/presentation/managers/page_image_locator.h"
#include "modules/shelf/presentation/widgets/reader_icons.h"

#include "platform/async/fire_and_forget.h"
#include "platform/images/image_load_error.h"
#include "platform/images/network_image_loader.h"

#include <QFile>
#include <QPainter>
#include <QUrl>

namespace lumaret {

qint64 BookPageImage::pixelBudget(Role role) {
    return role == Role::Thumbnail ? ImageBudgets::kThumbnail : ImageBudgets::kPage;
}

BookPageImage::BookPageImage(int pageIndex, QString url, Source source, QWidget* parent)
    : QWidget(parent), _pageIndex(pageIndex), _url(std::move(url)), _source(std::move(source)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // 30 degrees every 60 ms: the ring turns once in 12 ticks, or 720 ms.
    _spinner.setInterval(60);
    connect(&_spinner, &QTimer::timeout, this, [this] {
        _spin = (_spin + 30) % 360;
        update();
    });
    if (_source.hold && _source.hold->isHeldFor(_pageIndex)) {
        _held = true;
        // Both the general release and the per-page release may arrive; _held lets only the first
        // one start the load.
        const auto startNow = [this] {
            if (!_held)
                return;
            _held = false;
            _start(_source);
        };
        connect(_source.hold, &PageDecodeHold::released, this, startNow);
        connect(_source.hold, &PageDecodeHold::pageReleased, this, [this, startNow](int page) {
            if (page == _pageIndex)
                startNow();
        });
        // Nothing is searched or loaded while the page is held, which is what isHeld() reports.
        return;
    }
    _start(_source);
}

void BookPageImage::retryFromCache() {
    // Only a failed image that is not held retries, and only once the cache has a file for the
    // page.
    if (_state != State::Failed || _held)
        return;
    if (!PageImageLocator::findCachedImage(_source.basePath, _source.bookId, _pageIndex, _url))
        return;
    _state = State::Loading;
    _origin = Origin::None;
    _error.clear();
    // Reset so that framePainted is emitted again after the retried result is first painted.
    _framePainted = false;
    update();
    _start(_source);
}

void BookPageImage::_start(const Source& source) {
    const bool thumbnail = source.role == Role::Thumbnail;
    // The server width is worked out even on the cache path, because a broken cached file falls
    // back to the server at this width. Example: a low-end page decodes the file at 800 and the
    // server image at 1600; a thumbnail uses 160 for both.
    const int serverWidth = thumbnail ? kThumbnailDecodeWidth : serverDecodeWidth(source.lowEnd);
    const qint64 budget = pixelBudget(source.role);
    const std::optional<QString> file =
        PageImageLocator::findCachedImage(source.basePath, source.bookId, _pageIndex, _url);
    NetworkImageLoader& loader = NetworkImageLoader::current();
    if (file) {
        const int width = cacheDecodeWidth(source);
        // A height of 0 asks for the width only; the memory lookup uses the same address and size
        // as the load below.
        const QUrl address = QUrl::fromLocalFile(*file);
        // A page turned to again shows at once from the decoded-image cache.
        const QImage known = loader.cached(address, QSize(width, 0));
        if (!known.isNull()) {
            _show(known, Origin::Cache);
            return;
        }
        _spinner.start();
        // The decode starts now, ahead of whatever the caller builds next.
        _takeLater(loader.load(address, QSize(width, 0), NetworkImageLoader::DiskCache::Skip, budget),
                   [self = QPointer<BookPageImage>(this), path = *file, url = _url, serverWidth,
                    budget](QCoro::Task<QImage> loading) {
                       // The path and URL are copied into the callback because the widget may be
                       // gone when it runs; self is null then.
                       fireAndForget(_showFile(self, std::move(loading), path, url, serverWidth, budget),
                                     QStringLiteral("page image"));
                   });
        return;
    }
    // With no cached file, the server image is taken from memory if it is there, else from a load
    // that may use the loader's disk cache.
    const QImage known = loader.cached(QUrl(_url), QSize(serverWidth, 0));
    if (!known.isNull()) {
        _show(known, Origin::Server);
        return;
    }
    _spinner.start();
    _takeLater(_startServer(_url, serverWidth, budget),
               [self = QPointer<BookPageImage>(this)](QCoro::Task<QImage> loading) {
                   fireAndForget(_showServer(self, std::move(loading)), QStringLiteral("page image"));
               });
}

void BookPageImage::startCachedDecode(int pageIndex, const QString& url, const Source& source) {
    const std::optional<QString> file =
        PageImageLocator::findCachedImage(source.basePath, source.bookId, pageIndex, url);
    // With no usable copy, nothing is decoded ahead, and the widget later goes to the server
    // itself.
    if (!file)
        return;
    // The same request as the widget's, so the loader hands both one decode. A failure is the
    // widget's to report when it asks again.
    QCoro::Task<QImage> loading =
        NetworkImageLoader::current().load(QUrl::fromLocalFile(*file), QSize(cacheDecodeWidth(source), 0),
                                           NetworkImageLoader::DiskCache::Skip, pixelBudget(source.role));
    fireAndForget(_finishQuietly(std::move(loading)), QStringLiteral("page decode ahead"));
}

QCoro::Task<> BookPageImage::_finishQuietly(QCoro::Task<QImage> loading) {
    try {
        co_await std::move(loading);
    } catch (...) {
    }
}

void BookPageImage::_takeLater(QCoro::Task<QImage> loading, std::function<void(QCoro::Task<QImage>)> take) {
    // The load is already running; only taking its result is deferred.
    _started.emplace(std::move(loading));
    QMetaObject::invokeMethod(
        this,
        [this, take = std::move(take)] {
            // There is nothing to take when an earlier queued call already took the stored load.
            // If the widget is deleted first, the queued call is dropped along with the stored
            // task.
            if (!_started)
                return;
            QCoro::Task<QImage> loading = std::move(*_started);
            _started.reset();
            take(std::move(loading));
        },
        Qt::QueuedConnection);
}

QCoro::Task<QImage> BookPageImage::_startServer(const QString& url, int width, qint64 budget) {
    // Page images from the server go through the loader's disk cache; the book folder is not
    // written.
    return NetworkImageLoader::current().load(QUrl(url), QSize(width, 0), NetworkImageLoader::DiskCache::Use,
                                              budget);
}

QCoro::Task<> BookPageImage::_showFile(QPointer<BookPageImage> self, QCoro::Task<QImage> loading,
                                       QString path, QString url, int serverWidth, qint64 budget) {
    bool failed = false;
    try {
        const QImage image = co_await std::move(loading);
        if (self)
            self->_show(image, Origin::Cache);
    } catch (const ImageLoadError& e) {
        // A decode stopped as the app quits says nothing about the file: it stays.
        if (e.kind() == ImageLoadError::Kind::Stopped)
            co_return;
        failed = true;
    } catch (...) {
        failed = true;
    }
    if (!failed)
        co_return;
    // A copy that does not decode (or declares more than the budget) is broken: drop it and show
    // the server's image instead.
    QFile::remove(path);
    // The file is removed even when the widget is gone; only the fallback needs the widget.
    if (!self)
        co_return;
    // The fallback runs inside this coroutine, so the widget goes straight from Loading to the
    // server's result.
    auto fallback = _showServer(self, _startServer(url, serverWidth, budget));
    co_await std::move(fallback);
}

QCoro::Task<> BookPageImage::_showServer(QPointer<BookPageImage> self, QCoro::Task<QImage> loading) {
    try {
        const QImage image = co_await std::move(loading);
        if (self)
            self->_show(image, Origin::Server);
    } catch (const ImageLoadError& e) {
        // Only an error of kind Connection counts as a network failure; any other exception is
        // reported as the image's fault.
        if (self)
            self->_fail(e.kind() == ImageLoadError::Kind::Connection, e.message());
    } catch (const std::exception& e) {
        if (self)
            self->_fail(false, QString::fromUtf8(e.what()));
    }
}

void BookPageImage::_show(const QImage& image, Origin origin) {
    _spinner.stop();
    _image = image;
    _origin = origin;
    _state = State::Ready;
    update();
    emit imageShown(_pageIndex, image.size());
}

void BookPageImage::_fail(bool connectionFailure, const QString& error) {
    _spinner.stop();
    _state = State::Failed;
    // A failure is reported with the server as origin because _fail is reached only from
    // _showServer; a failed cache copy has already fallen back to the server.
    _origin = Origin::Server;
    _error = error;
    update();
    emit imageFailed(_pageIndex, connectionFailure, error);
}

void BookPageImage::paintEvent(QPaintEvent*) {
    // Only the first paint past Loading emits, and none does while the ring shows.
    if (_state != State::Loading && !_framePainted) {
        _framePainted = true;
        // Posted now, so it runs once this frame is on screen.
        QMetaObject::invokeMethod(
            this, [this] { emit framePainted(_pageIndex); }, Qt::QueuedConnection);
    }
    QPainter p(this);
    // WA_OpaquePaintEvent promises that the whole rectangle is painted, so white is filled first
    // and lies under any transparency in the image.
    p.fillRect(rect(), Qt::white);
    switch (_state) {
    case State::Ready:
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stretched over the whole box; the aspect ratio is not kept here.
        p.drawImage(QRectF(rect()), _image);
        break;
    case State::Loading: {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF ring(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20);
        p.setPen(QPen(QColor(0, 0, 0, 40), 2, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree. A start of minus _spin turns the 270-degree arc
        // clockwise as _spin grows, leaving a 90-degree gap.
        p.drawArc(ring, -_spin * 16, 270 * 16);
        break;
    }
    case State::Failed: {
        const QIcon broken = ReaderIcons::make(QStringLiteral("broken_image"), QColor(0x9E, 0x9E, 0x9E), 48);
        // A 48 px mark centred on the page.
        broken.paint(&p, QRect(width() / 2 - 24, height() / 2 - 24, 48, 48));
        break;
    }
    }
}

} // namespace lumaret
