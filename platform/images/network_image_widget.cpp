/*
 * Shows one image fetched through the process's NetworkImageLoader, painting a placeholder, an
 * optional progress arc or a failure mark until it has one. setUrl first asks the loader's memory
 * cache and shows a hit at once; otherwise it starts loadInto, which runs detached and hands its
 * image or error to showImage or showError. Those set the state paintEvent draws and emit loaded
 * or failed. A generation counter bumped by every setUrl lets a load that finishes late find it no
 * longer applies.
 */
#include "platform/images/network_image_widget.h"

#include "platform/async/fire_and_forget.h"

#include <QPainter>
#include <QPainterPath>

namespace lumaret {

NetworkImageWidget::NetworkImageWidget(QWidget* parent) : QWidget(parent) {}

void NetworkImageWidget::setUrl(const QUrl& url) {
    _url = url;
    // Bumped before anything else, so a load still running for the previous address is ignored
    // when it returns.
    ++_generation;
    _image = QImage();
    _error.clear();
    if (url.isEmpty()) {
        showError(QStringLiteral("No image address"));
        return;
    }
    // Asked with the same decode size the load would use, since the cache key includes it; a hit
    // emits loaded synchronously, inside setUrl.
    if (QImage known = NetworkImageLoader::current().cached(url, _decodeSize); !known.isNull()) {
        showImage(known);
        return;
    }
    _state = State::Loading;
    update();
    // The widget goes as a QPointer and the generation by value, so the detached load can check
    // both after its await.
    fireAndForget(loadInto(this, _generation, url, _decodeSize, _diskCache, _maxPixels),
                  QStringLiteral("image widget"));
}

QCoro::Task<> NetworkImageWidget::loadInto(QPointer<NetworkImageWidget> self, quint64 generation, QUrl url,
                                           QSize size, NetworkImageLoader::DiskCache diskCache,
                                           qint64 maxPixels) {
    QImage image;
    QString error;
    try {
        QCoro::Task<QImage> loading = NetworkImageLoader::current().load(url, size, diskCache, maxPixels);
        image = co_await std::move(loading);
    } catch (const std::exception& e) {
        // The exception's message becomes the text shown and emitted by failed.
        error = QString::fromUtf8(e.what());
    }
    // The widget may be gone, or showing another address by now.
    if (!self || self->_generation != generation)
        co_return;
    // A null image with no error text still fails with a generic message, so failed never carries
    // an empty text here.
    if (image.isNull())
        self->showError(error.isEmpty() ? QStringLiteral("Image could not be loaded") : error);
    else
        self->showImage(image);
}

void NetworkImageWidget::showImage(const QImage& image) {
    _image = image;
    _state = State::Ready;
    update();
    emit loaded(image.size());
}

void NetworkImageWidget::showError(const QString& error) {
    _error = error;
    _state = State::Failed;
    update();
    emit failed(error);
}

void NetworkImageWidget::setFit(Fit fit) {
    _fit = fit;
    update();
}
void NetworkImageWidget::setCornerRadius(qreal radius, bool topOnly) {
    _radius = radius;
    _topOnly = topOnly;
    update();
}
void NetworkImageWidget::setPlaceholderColor(const QColor& color) {
    _placeholder = color;
    update();
}
void NetworkImageWidget::setShowsProgress(bool shows) {
    _showsProgress = shows;
    update();
}
void NetworkImageWidget::setErrorColor(const QColor& color) {
    _errorColor = color;
    update();
}
void NetworkImageWidget::setErrorIcon(const QIcon& icon, int size) {
    _errorIcon = icon;
    _errorIconSize = size;
    update();
}

void NetworkImageWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    if (_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, _radius, _radius);
        if (_topOnly) {
            // Square again below the middle: only the top corners stay round.
            QPainterPath lower;
            lower.addRect(box.adjusted(0, box.height() / 2, 0, 0));
            clip = clip.united(lower);
        }
        painter.setClipPath(clip);
    }
    switch (_state) {
    case State::Ready: {
        // Fill stretches the image to the box, ignoring its proportions.
        if (_fit == Fit::Fill) {
            painter.drawImage(box, _image);
            break;
        }
        // A 400×200 image in a 100×100 box becomes 200×100 for Cover, overflowing 50 on each side
        // and cut at the widget's edge, and 100×50 for other fits, leaving 25 above and below.
        const QSizeF scaled = QSizeF(_image.size())
                                  .scaled(box.size(), _fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding
                                                                         : Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        painter.drawImage(target, _image);
        break;
    }
    case State::Failed:
        painter.fillRect(box, _errorColor);
        paintError(painter);
        break;
    case State::Loading:
    case State::Empty:
        painter.fillRect(box, _placeholder);
        if (_showsProgress && _state == State::Loading) {
            // The spinner is at most 20 across and at most half the shorter side: a 30×60 box
            // gives 15.
            const qreal d = qMin<qreal>(20, qMin(box.width(), box.height()) / 2);
            QPen pen(QColor(0x9E, 0x9E, 0x9E), 2);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            // Angles are in sixteenths of a degree, counterclockwise positive: the arc starts at
            // twelve o'clock and sweeps three quarters of a turn clockwise, the same on every
            // paint.
            painter.drawArc(QRectF(box.center() - QPointF(d / 2, d / 2), QSizeF(d, d)), 90 * 16, -270 * 16);
        }
        break;
    }
}

void NetworkImageWidget::paintError(QPainter& painter) {
    // The mark keeps 4 pixels of margin inside the shorter side; a widget 4 pixels or less across
    // gets none.
    const int side = qMin(_errorIconSize, qMin(width(), height()) - 4);
    if (side <= 0)
        return;
    const QRect mark(rect().center() - QPoint(side / 2, side / 2), QSize(side, side));
    if (!_errorIcon.isNull()) {
        _errorIcon.paint(&painter, mark);
        return;
    }
    // A picture frame with a mountain, split by a crack: the usual broken-image mark.
    const QColor grey(0x9E, 0x9E, 0x9E);
    // The stroke grows with the mark, side/16, but never thinner than 1.5.
    painter.setPen(QPen(grey, qMax(1.5, side / 16.0)));
    painter.setBrush(Qt::NoBrush);
    // Inset 10% of the side left and right and 15% top and bottom: a side of 40 gives a 32×28
    // frame.
    const QRectF frame = QRectF(mark).adjusted(side * 0.1, side * 0.15, -side * 0.1, -side * 0.15);
    painter.drawRoundedRect(frame, side * 0.06, side * 0.06);
    QPolygonF mountain;
    mountain << QPointF(frame.left(), frame.bottom() - frame.height() * 0.2)
             << QPointF(frame.left() + frame.width() * 0.35, frame.top() + frame.height() * 0.45)
             << QPointF(frame.left() + frame.width() * 0.55, frame.bottom() - frame.height() * 0.35)
             << QPointF(frame.right(), frame.top() + frame.height() * 0.35);
    painter.drawPolyline(mountain);
    painter.setPen(QPen(_errorColor, qMax(2.0, side / 10.0)));
    // The crack runs one pixel past the frame's top and bottom and is drawn in the error colour
    // the box was filled with, so it reads as a gap cut through the grey strokes.
    painter.drawLine(QPointF(frame.center().x() + side * 0.1, frame.top() - 1),
                     QPointF(frame.center().x() - side * 0.1, frame.bottom() + 1));
}

} // namespace lumaret
