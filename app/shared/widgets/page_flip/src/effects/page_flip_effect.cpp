#include "shared/widgets/page_flip/src/effects/page_flip_effect.h"

#include "shared/widgets/page_flip/src/turn_controller.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumaret {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kRadiusShare = 0.1; // of the page width
constexpr double kMaxShade = 0.35;
} // namespace

PageFlipEffect::PageFlipEffect(TurnController* controller, QImage snapshot, QColor backgroundColor,
                               QWidget* parent)
    : QWidget(parent), _controller(controller), _snapshot(std::move(snapshot)),
      _backgroundColor(backgroundColor) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    if (_controller)
        connect(_controller, &TurnController::valueChanged, this, qOverload<>(&QWidget::update));
}

void PageFlipEffect::setSnapshot(QImage snapshot) {
    if (snapshot.cacheKey() == _snapshot.cacheKey())
        return;
    _snapshot = std::move(snapshot);
    _sideways = QImage();
    update();
}

void PageFlipEffect::paintEvent(QPaintEvent*) {
    if (!_controller)
        return;
    const double value = _controller->value();
    // Made on the first curled frame: pages that only lie flat or turned away never need it.
    if (_sideways.isNull() && value > 0.0 && value < 1.0)
        _sideways = transposed(_snapshot);
    QPainter painter(this);
    paintCurl(painter, QSizeF(size()), value, _snapshot, _backgroundColor, _sideways);
}

QList<double> PageFlipEffect::slicePositions(double width, double value) {
    QList<double> positions;
    const double fold = width * value;
    const double r = kRadiusShare * width;
    const double halfRound = fold + r * kPi / 2;
    const double fullRound = fold + kPi * r;
    positions.reserve(static_cast<qsizetype>(width / kSliceWidth) + 4);
    for (double x = 0; x < fold; x += kSliceWidth)
        positions.append(x);
    for (double x = width; x >= fullRound; x -= kSliceWidth)
        positions.append(x);
    for (double x = std::min(width, fullRound); x >= halfRound; x -= kSliceWidth)
        positions.append(x);
    for (double x = fold; x < halfRound; x += kSliceWidth)
        positions.append(x);
    return positions;
}

CurlSlice PageFlipEffect::slice(double x, QSizeF size, double value, QSize imageSize) {
    const double W = size.width();
    const double H = size.height();
    const double imgW = imageSize.width();
    const double fold = W * value;
    const double r = kRadiusShare * W;
    const double s = kSliceWidth;

    CurlSlice out;
    const double left = x / W * imgW;
    const double right = std::min(imgW, left + imgW / W * s);
    out.source = QRectF(QPointF(left, 0), QPointF(right, imageSize.height()));

    double target = x;
    double lift = 0.0;
    if (x >= fold) {
        out.theta = (x - fold) / r;
        if (out.theta >= kPi) {
            target = fold - 2 * r - (x - fold - kPi * r);
        } else {
            target = fold - r + r * std::cos(out.theta);
            lift = r * std::sin(out.theta);
        }
    }
    // The part of the curl that rises towards the viewer is drawn wider and taller.
    const double h = 0.05 * H * lift / r;
    out.target = QRectF(QPointF(target, -h), QPointF(target + s * (1 + 0.1 * lift / r), H + h));
    if (out.theta > kPi / 2)
        out.shade = std::min(kMaxShade, (out.theta - kPi / 2) / (kPi / 2) * kMaxShade);
    return out;
}

namespace {

// Writes `from` turned on its side into `to`, which must be from.height() x from.width().
void transposeInto(const QImage& from, QImage& to) {
    const int w = from.width();
    const int h = from.height();
    const auto* in = reinterpret_cast<const quint32*>(from.constBits());
    auto* out = reinterpret_cast<quint32*>(to.bits());
    const qsizetype inStride = from.bytesPerLine() / 4;
    const qsizetype outStride = to.bytesPerLine() / 4;
    // In blocks, so that both images are walked within the cache.
    constexpr int kBlock = 32;
    for (int by = 0; by < h; by += kBlock) {
        const int yEnd = std::min(by + kBlock, h);
        for (int bx = 0; bx < w; bx += kBlock) {
            const int xEnd = std::min(bx + kBlock, w);
            for (int y = by; y < yEnd; ++y) {
                const quint32* row = in + y * inStride;
                for (int x = bx; x < xEnd; ++x)
                    out[x * outStride + y] = row[x];
            }
        }
    }
}

// A w x h image over a buffer kept between frames: the frames of a turn reuse the same memory
// instead of mapping and unmapping megabytes sixty times a second. Valid until the next call
// with the same store.
QImage scratch(QImage& store, int w, int h) {
    if (store.width() < w || store.height() < h)
        store = QImage(std::max(w, store.width()), std::max(h, store.height()),
                       QImage::Format_ARGB32_Premultiplied);
    return QImage(store.bits(), w, h, store.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
}

struct CurlScratch {
    QImage layer;
    QImage upright;
};

CurlScratch& curlScratch() {
    thread_local CurlScratch buffers;
    return buffers;
}

} // namespace

QImage PageFlipEffect::transposed(const QImage& image) {
    if (image.isNull())
        return {};
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(source.height(), source.width(), QImage::Format_ARGB32_Premultiplied);
    transposeInto(source, out);
    return out;
}

namespace {

void drawSlice(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source,
               double shade, const QColor& backgroundColor) {
    // A transparent background under a slice changes no pixel, so only a visible one is filled.
    if (backgroundColor.alpha() > 0)
        painter.fillRect(target, backgroundColor);
    painter.drawImage(target, image, source);
    // Multiplying by black at opacity a and laying black at opacity a over the drawn slice give the
    // same pixels inside the slice (transparent ones included); the second needs no filtered copy
    // of the snapshot.
    if (shade > 0)
        painter.fillRect(target, QColor::fromRgbF(0, 0, 0, static_cast<float>(shade)));
}

// The slices right of the fold, painted in order into a layer that holds the page turned on its
// side (device columns as rows), then laid over the page in one piece. Qt's raster engine spreads
// every image draw of more than about a hundred rows over worker threads; a 2-px slice 720 rows
// tall pays that hand-over hundreds of times a frame, whereas on its side it is two rows long.
// Layering is exact: slices laid over a transparent layer that is then laid over the page give the
// pixels of slices laid over the page one by one.
void paintCurledOnItsSide(QPainter& painter, const QList<CurlSlice>& slices, const QImage& sideways,
                          const QColor& backgroundColor) {
    const QTransform toDevice = painter.deviceTransform();
    QRectF box;
    for (const CurlSlice& part : slices)
        box |= toDevice.mapRect(part.target);
    const QPaintDevice* device = painter.device();
    const qreal ratio = device ? device->devicePixelRatio() : 1.0;
    const QRectF deviceArea = device ? QRectF(0, 0, device->width() * ratio, device->height() * ratio) : box;
    const QRect area = box.intersected(deviceArea).toAlignedRect();
    if (area.isEmpty())
        return;

    CurlScratch& buffers = curlScratch();
    QImage layer = scratch(buffers.layer, area.height(), area.width());
    layer.fill(Qt::transparent);
    {
        QPainter side(&layer);
        side.setRenderHint(QPainter::Antialiasing);
        side.setRenderHint(QPainter::SmoothPixmapTransform);
        const int imageRows = sideways.width();
        for (const CurlSlice& part : slices) {
            const QRectF onDevice = toDevice.mapRect(part.target);
            const QRectF target(onDevice.top() - area.top(), onDevice.left() - area.left(), onDevice.height(),
                                onDevice.width());
            const QRectF source(0, part.source.left(), imageRows, part.source.width());
            drawSlice(side, target, sideways, source, part.shade, backgroundColor);
        }
    }
    QImage upright = scratch(buffers.upright, area.width(), area.height());
    transposeInto(layer, upright);

    painter.save();
    painter.resetTransform();
    const QTransform base = painter.deviceTransform();
    upright.setDevicePixelRatio(base.m11() > 0 ? base.m11() : 1.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(base.inverted().map(QPointF(area.topLeft())), upright);
    painter.restore();
}

} // namespace

void PageFlipEffect::paintCurl(QPainter& painter, QSizeF size, double value, const QImage& snapshot,
                               QColor backgroundColor, const QImage& sideways) {
    const double W = size.width();
    const double H = size.height();
    if (snapshot.isNull() || W <= 0 || H <= 0)
        return;
    const double t = 1.0 - value;
    if (t >= 1.0)
        return;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (t <= 0.0) {
        painter.drawImage(QRectF(0, 0, W, H), snapshot, QRectF(snapshot.rect()));
        painter.restore();
        return;
    }

    QLinearGradient shadow(0, 0, W, 0);
    shadow.setColorAt(0.0, QColor::fromRgbF(0, 0, 0, static_cast<float>(0.2 * value)));
    shadow.setColorAt(0.2, QColor::fromRgbF(0, 0, 0, static_cast<float>(0.05 * value)));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    painter.fillRect(QRectF(0, 0, W, H), shadow);

    const QSize imageSize = snapshot.size();
    const QList<double> positions = slicePositions(W, value);
    const double fold = W * value;

    // Left of the fold the slices lie flat side by side, each where it comes from: together they
    // are one piece of the snapshot, drawn at once (a last slice cut short by the snapshot's edge,
    // which is stretched, on its own).
    qsizetype flat = 0;
    while (flat < positions.size() && positions[flat] < fold)
        ++flat;
    if (flat > 0) {
        qsizetype whole = flat;
        if (slice(positions[flat - 1], size, value, imageSize).source.width() <
            imageSize.width() / W * kSliceWidth)
            --whole;
        if (whole > 0) {
            const double end = positions[whole - 1] + kSliceWidth;
            drawSlice(painter, QRectF(0, 0, end, H), snapshot,
                      QRectF(0, 0, end / W * imageSize.width(), imageSize.height()), 0.0, backgroundColor);
        }
        for (qsizetype i = whole; i < flat; ++i) {
            const CurlSlice part = slice(positions[i], size, value, imageSize);
            if (part.source.width() > 0)
                drawSlice(painter, part.target, snapshot, part.source, part.shade, backgroundColor);
        }
    }

    QList<CurlSlice> curled;
    curled.reserve(positions.size() - flat);
    for (qsizetype i = flat; i < positions.size(); ++i) {
        const CurlSlice part = slice(positions[i], size, value, imageSize);
        // A slice at or beyond the far edge takes no pixels from the snapshot and draws nothing.
        if (part.source.width() > 0)
            curled.append(part);
    }
    if (curled.isEmpty()) {
        painter.restore();
        return;
    }
    if (painter.deviceTransform().type() <= QTransform::TxScale) {
        paintCurledOnItsSide(painter, curled, sideways.isNull() ? transposed(snapshot) : sideways,
                             backgroundColor);
    } else {
        for (const CurlSlice& part : curled)
            drawSlice(painter, part.target, snapshot, part.source, part.shade, backgroundColor);
    }
    painter.restore();
}

} // namespace lumaret
