#include "shared/widgets/page_flip/src/effects/page_flip_effect.h"

#include "shared/widgets/page_flip/src/turn_controller.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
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

QRectF PageFlipEffect::alignedToPixels(const QRectF& target, const QTransform& toDevice) {
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0)
        return target;
    const double left = std::round(target.left() * toDevice.m11() + toDevice.dx());
    const double right = std::round(target.right() * toDevice.m11() + toDevice.dx());
    return QRectF(QPointF((left - toDevice.dx()) / toDevice.m11(), target.top()),
                  QPointF((right - toDevice.dx()) / toDevice.m11(), target.bottom()));
}

namespace {

// Writes `from` turned on its side into `to`, which must be from.height() x from.width(). True when
// every pixel of `from` is opaque.
bool transposeInto(const QImage& from, QImage& to) {
    const int w = from.width();
    const int h = from.height();
    const auto* in = reinterpret_cast<const quint32*>(from.constBits());
    auto* out = reinterpret_cast<quint32*>(to.bits());
    const qsizetype inStride = from.bytesPerLine() / 4;
    const qsizetype outStride = to.bytesPerLine() / 4;
    // In blocks, so that both images are walked within the cache.
    constexpr int kBlock = 32;
    quint32 alpha = 0xff000000u;
#if defined(__SSE2__)
    // Whole 4 x 4 tiles are turned in registers; the ragged right and bottom edges pixel by pixel.
    const int w4 = w & ~3;
    const int h4 = h & ~3;
    __m128i alphas = _mm_set1_epi32(-1);
#else
    const int w4 = 0;
    const int h4 = 0;
#endif
    for (int by = 0; by < h; by += kBlock) {
        const int yEnd = std::min(by + kBlock, h);
        for (int bx = 0; bx < w; bx += kBlock) {
            const int xEnd = std::min(bx + kBlock, w);
#if defined(__SSE2__)
            const int y4End = std::min(yEnd, h4);
            const int x4End = std::min(xEnd, w4);
            for (int y = by; y < y4End; y += 4) {
                const quint32* row = in + y * inStride;
                for (int x = bx; x < x4End; x += 4) {
                    const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
                    const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + inStride + x));
                    const __m128i r2 =
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * inStride + x));
                    const __m128i r3 =
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 3 * inStride + x));
                    alphas =
                        _mm_and_si128(alphas, _mm_and_si128(_mm_and_si128(r0, r1), _mm_and_si128(r2, r3)));
                    const __m128i t0 = _mm_unpacklo_epi32(r0, r1);
                    const __m128i t1 = _mm_unpacklo_epi32(r2, r3);
                    const __m128i t2 = _mm_unpackhi_epi32(r0, r1);
                    const __m128i t3 = _mm_unpackhi_epi32(r2, r3);
                    quint32* column = out + x * outStride + y;
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(column), _mm_unpacklo_epi64(t0, t1));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(column + outStride),
                                     _mm_unpackhi_epi64(t0, t1));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(column + 2 * outStride),
                                     _mm_unpacklo_epi64(t2, t3));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(column + 3 * outStride),
                                     _mm_unpackhi_epi64(t2, t3));
                }
            }
#endif
            for (int y = by; y < yEnd; ++y) {
                const quint32* row = in + y * inStride;
                // Within the tiled rows only the columns right of the tiles are left.
                const int xStart = y < h4 ? std::max(bx, std::min(xEnd, w4)) : bx;
                for (int x = xStart; x < xEnd; ++x) {
                    out[x * outStride + y] = row[x];
                    alpha &= row[x];
                }
            }
        }
    }
#if defined(__SSE2__)
    alignas(16) quint32 lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), alphas);
    alpha &= lanes[0] & lanes[1] & lanes[2] & lanes[3];
#endif
    return (alpha & 0xff000000u) == 0xff000000u;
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
    QImage shadow;
};

CurlScratch& curlScratch() {
    thread_local CurlScratch buffers;
    return buffers;
}

constexpr int kSplitRows = 256;

QThreadPool& curlThread() {
    static QThreadPool pool;
    static const bool once = [] {
        pool.setMaxThreadCount(1);
        return true;
    }();
    Q_UNUSED(once);
    return pool;
}
constexpr int kShadowBlockRows = 64;

} // namespace

QImage PageFlipEffect::transposed(const QImage& image) {
    if (image.isNull())
        return {};
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(source.height(), source.width(), QImage::Format_ARGB32_Premultiplied);
    // Premultiplied pixels that are all opaque are RGB32 pixels byte for byte; saying so lets the
    // painter leave out what the page covers.
    if (transposeInto(source, out))
        out.reinterpretAsFormat(QImage::Format_RGB32);
    return out;
}

namespace {

// The shadow under the page over `area` (page coordinates) of a page `width` wide turned to `value`.
// The gradient runs along x only, so on an unrotated painter one device row of it is worked out and
// stretched over the others: the same pixels as a gradient fill, without its per-pixel arithmetic.
void paintShadow(QPainter& painter, const QRectF& area, double width, double value) {
    QLinearGradient shadow(0, 0, width, 0);
    shadow.setColorAt(0.0, QColor::fromRgbF(0, 0, 0, static_cast<float>(0.2 * value)));
    shadow.setColorAt(0.2, QColor::fromRgbF(0, 0, 0, static_cast<float>(0.05 * value)));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    const QTransform toDevice = painter.deviceTransform();
    const QRectF onDevice = toDevice.mapRect(area);
    const QRect aligned = onDevice.toAlignedRect();
    if (toDevice.type() > QTransform::TxScale || QRectF(aligned) != onDevice || aligned.isEmpty()) {
        painter.fillRect(area, shadow);
        return;
    }
    QImage& store = curlScratch().shadow;
    const int blockRows = std::min(aligned.height(), kShadowBlockRows);
    QImage block = scratch(store, aligned.width(), blockRows);
    {
        QImage row(block.bits(), block.width(), 1, block.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
        row.fill(Qt::transparent);
        QPainter rowPainter(&row);
        rowPainter.setTransform(QTransform(toDevice.m11(), 0, 0, 1, toDevice.dx() - aligned.left(), 0));
        rowPainter.fillRect(QRectF(area.left(), 0, area.width(), 1), shadow);
    }
    const auto rowBytes = static_cast<size_t>(block.width()) * 4;
    for (int y = 1; y < blockRows; ++y)
        std::memcpy(block.scanLine(y), block.constScanLine(0), rowBytes);
    painter.save();
    painter.resetTransform();
    const QTransform toLogical = painter.deviceTransform().inverted();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int top = aligned.top(); top <= aligned.bottom(); top += blockRows) {
        const int height = std::min(blockRows, aligned.bottom() + 1 - top);
        const QRectF onDevice(aligned.left(), top, aligned.width(), height);
        painter.drawImage(toLogical.mapRect(onDevice), block, QRectF(0, 0, aligned.width(), height));
    }
    painter.restore();
}

// `aligned`: the target's edges already lie on device pixels (a layer turned on its side, whose
// edges are the page's rows, which stay where they are).
void drawSlice(QPainter& painter, const QRectF& unaligned, const QImage& image, const QRectF& source,
               double shade, const QColor& backgroundColor, bool aligned = false) {
    const QRectF target =
        aligned ? unaligned : PageFlipEffect::alignedToPixels(unaligned, painter.deviceTransform());
    if (target.width() <= 0)
        return;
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
        box |= toDevice.mapRect(PageFlipEffect::alignedToPixels(part.target, toDevice));
    const QPaintDevice* device = painter.device();
    const qreal ratio = device ? device->devicePixelRatio() : 1.0;
    const QRectF deviceArea = device ? QRectF(0, 0, device->width() * ratio, device->height() * ratio) : box;
    const QRect area = box.intersected(deviceArea).toAlignedRect();
    if (area.isEmpty())
        return;

    CurlScratch& buffers = curlScratch();
    QImage layer = scratch(buffers.layer, area.height(), area.width());
    QImage upright = scratch(buffers.upright, area.width(), area.height());
    // The layer's columns are the page's rows: the top and the bottom half of the page are painted
    // and stood upright side by side on two threads. A half clips what reaches into the other one,
    // so the pixels are those of one painter.
    const auto paintRows = [&](int from, int to) {
        QImage part(layer.bits() + static_cast<qsizetype>(from) * 4, to - from, layer.height(),
                    layer.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
        part.fill(Qt::transparent);
        {
            QPainter side(&part);
            side.setRenderHint(QPainter::Antialiasing);
            side.setRenderHint(QPainter::SmoothPixmapTransform);
            const int imageRows = sideways.width();
            for (const CurlSlice& slice : slices) {
                const QRectF onDevice =
                    toDevice.mapRect(PageFlipEffect::alignedToPixels(slice.target, toDevice));
                if (onDevice.width() <= 0)
                    continue;
                const QRectF target(onDevice.top() - area.top() - from, onDevice.left() - area.left(),
                                    onDevice.height(), onDevice.width());
                const QRectF source(0, slice.source.left(), imageRows, slice.source.width());
                drawSlice(side, target, sideways, source, slice.shade, backgroundColor, true);
            }
        }
        QImage standing(upright.bits() + static_cast<qsizetype>(from) * upright.bytesPerLine(),
                        upright.width(), to - from, upright.bytesPerLine(),
                        QImage::Format_ARGB32_Premultiplied);
        transposeInto(part, standing);
    };
    const int rows = area.height();
    // Below a few hundred rows the hand-over costs more than the second thread saves.
    if (rows >= kSplitRows && QThread::idealThreadCount() > 1) {
        const int half = rows / 2;
        QSemaphore done;
        // The helper thread is the curl's own: a pool busy decoding pages must not hold up a frame.
        // When it has not picked the top half up by the time the bottom half is done, this thread
        // paints it too.
        std::unique_ptr<QRunnable> top(QRunnable::create([&] {
            paintRows(0, half);
            done.release();
        }));
        top->setAutoDelete(false);
        QThreadPool& pool = curlThread();
        pool.start(top.get());
        paintRows(half, rows);
        if (pool.tryTake(top.get()))
            paintRows(0, half);
        else
            done.acquire();
    } else {
        paintRows(0, rows);
    }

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

    const QSize imageSize = snapshot.size();
    const QList<double> positions = slicePositions(W, value);
    const double fold = W * value;

    // Left of the fold the slices lie flat side by side, each where it comes from: together they
    // are one piece of the snapshot, drawn at once (a last slice cut short by the snapshot's edge,
    // which is stretched, on its own).
    qsizetype flat = 0;
    while (flat < positions.size() && positions[flat] < fold)
        ++flat;
    qsizetype whole = flat;
    if (flat > 0 && slice(positions[flat - 1], size, value, imageSize).source.width() <
                        imageSize.width() / W * kSliceWidth)
        --whole;
    const double flatEnd = whole > 0 ? positions[whole - 1] + kSliceWidth : 0.0;

    // An opaque page hides the shadow under its flat part: only the rest is shaded.
    const bool opaque = !snapshot.hasAlphaChannel() || (!sideways.isNull() && !sideways.hasAlphaChannel());
    // Where the flat part's draw ends on the device: the shadow takes over from that pixel edge.
    const double flatEdge = alignedToPixels(QRectF(0, 0, flatEnd, H), painter.deviceTransform()).right();
    const double shadowLeft = opaque ? std::clamp(flatEdge, 0.0, W) : 0.0;
    if (shadowLeft < W)
        paintShadow(painter, QRectF(shadowLeft, 0, W - shadowLeft, H), W, value);
    if (shadowLeft > 0) {
        // A page edge that ends inside a device row covers that row only in part: the shadow
        // shows there under the page too.
        const QTransform toDevice = painter.deviceTransform();
        if (toDevice.type() <= QTransform::TxScale && toDevice.m22() > 0) {
            const double top = toDevice.dy();
            const double bottom = H * toDevice.m22() + toDevice.dy();
            if (std::floor(top) != top)
                paintShadow(painter, QRectF(0, 0, shadowLeft, (std::ceil(top) - top) / toDevice.m22()), W,
                            value);
            if (std::floor(bottom) != bottom)
                paintShadow(painter,
                            QRectF(0, (std::floor(bottom) - top) / toDevice.m22(), shadowLeft,
                                   (bottom - std::floor(bottom)) / toDevice.m22()),
                            W, value);
        }
    }

    if (flat > 0) {
        if (whole > 0) {
            const double end = flatEnd;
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
