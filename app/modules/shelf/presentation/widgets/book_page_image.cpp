#include "modules/shelf/presentation/widgets/book_page_image.h"

#include "modules/shelf/presentation/managers/page_image_locator.h"
#include "modules/shelf/presentation/widgets/reader_icons.h"

#include "platform/async/fire_and_forget.h"
#include "platform/images/image_load_error.h"
#include "platform/images/network_image_loader.h"

#include <QFile>
#include <QPainter>
#include <QUrl>

namespace lumaret {

BookPageImage::BookPageImage(int pageIndex, QString url, Source source, QWidget* parent)
    : QWidget(parent), _pageIndex(pageIndex), _url(std::move(url)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    _spinner.setInterval(60);
    connect(&_spinner, &QTimer::timeout, this, [this] {
        _spin = (_spin + 30) % 360;
        update();
    });
    const int serverWidth = serverDecodeWidth(source.lowEnd);
    const std::optional<QString> file =
        PageImageLocator::findCachedImage(source.basePath, source.bookId, _pageIndex, _url);
    NetworkImageLoader& loader = NetworkImageLoader::current();
    if (file) {
        const int width = source.lowEnd ? kLowEndCacheDecodeWidth : kCacheDecodeWidth;
        // A page turned to again shows at once from the decoded-image cache.
        const QImage known = loader.cached(QUrl::fromLocalFile(*file), QSize(width, 0));
        if (!known.isNull()) {
            _show(known, Origin::Cache);
            return;
        }
        _spinner.start();
        // Started from the event loop, so whoever made the widget has connected its signals.
        QMetaObject::invokeMethod(
            this,
            [this, path = *file, width, serverWidth] {
                fireAndForget(_loadFile(this, path, width, _url, serverWidth), QStringLiteral("page image"));
            },
            Qt::QueuedConnection);
        return;
    }
    const QImage known = loader.cached(QUrl(_url), QSize(serverWidth, 0));
    if (!known.isNull()) {
        _show(known, Origin::Server);
        return;
    }
    _spinner.start();
    QMetaObject::invokeMethod(
        this,
        [this, serverWidth] {
            fireAndForget(_loadServer(this, _url, serverWidth), QStringLiteral("page image"));
        },
        Qt::QueuedConnection);
}

QCoro::Task<> BookPageImage::_loadFile(QPointer<BookPageImage> self, QString path, int width, QString url,
                                       int serverWidth) {
    bool failed = false;
    try {
        auto loading = NetworkImageLoader::current().load(QUrl::fromLocalFile(path), QSize(width, 0),
                                                          NetworkImageLoader::DiskCache::Skip);
        const QImage image = co_await std::move(loading);
        if (self)
            self->_show(image, Origin::Cache);
    } catch (...) {
        failed = true;
    }
    if (!failed)
        co_return;
    // A copy that does not decode is broken: drop it and show the server's image instead.
    QFile::remove(path);
    if (!self)
        co_return;
    auto fallback = _loadServer(self, url, serverWidth);
    co_await std::move(fallback);
}

QCoro::Task<> BookPageImage::_loadServer(QPointer<BookPageImage> self, QString url, int width) {
    try {
        auto loading = NetworkImageLoader::current().load(QUrl(url), QSize(width, 0));
        const QImage image = co_await std::move(loading);
        if (self)
            self->_show(image, Origin::Server);
    } catch (const ImageLoadError& e) {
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
    _origin = Origin::Server;
    _error = error;
    update();
    emit imageFailed(_pageIndex, connectionFailure, error);
}

void BookPageImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    switch (_state) {
    case State::Ready:
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(rect()), _image);
        break;
    case State::Loading: {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF ring(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20);
        p.setPen(QPen(QColor(0, 0, 0, 40), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(ring, -_spin * 16, 270 * 16);
        break;
    }
    case State::Failed: {
        const QIcon broken = ReaderIcons::make(QStringLiteral("broken_image"), QColor(0x9E, 0x9E, 0x9E), 48);
        broken.paint(&p, QRect(width() / 2 - 24, height() / 2 - 24, 48, 48));
        break;
    }
    }
}

} // namespace lumaret
