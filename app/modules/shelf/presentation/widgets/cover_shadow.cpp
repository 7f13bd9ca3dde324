/*
 * Draws tile shadows either directly or from a small cache of pixmaps keyed by tile size, press
 * state and device pixel ratio. draw() uses the cache only at press 0 or 1 and paints directly in
 * between, and the cache is emptied whole once it holds kMaxShadows entries.
 */
#include "modules/shelf/presentation/widgets/cover_shadow.h"

#include <QHash>
#include <QPainter>

#include <cmath>

namespace lumaret {

namespace {

struct ShadowKey {
    int width;
    int height;
    bool pressed;
    int ratio; // device pixel ratio × 100
    bool operator==(const ShadowKey&) const = default;
};

size_t qHash(const ShadowKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.width, key.height, key.pressed, key.ratio);
}

// A shelf shows a handful of tile sizes at a time; a window dragged through many widths must not
// keep a pixmap for each.
constexpr int kMaxShadows = 24;

QHash<ShadowKey, QPixmap>& shadows() {
    static QHash<ShadowKey, QPixmap> held;
    return held;
}

} // namespace

void CoverShadow::paint(QPainter& painter, const QRectF& tile, double press) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // At rest alpha is 0.25 and blur 8, giving rings at i = 8, 6, 4, 2; fully pressed, alpha 0.4
    // and blur 12 give six rings. Each ring's alpha is 255 × alpha / (blur/2) × 0.5, which is 7 at
    // rest and 8 pressed, so overlapping rings darken toward the middle.
    const double shadowAlpha = 0.25 + 0.15 * press;
    const int blur = 8 + static_cast<int>(4 * press);
    for (int i = blur; i > 0; i -= 2) {
        painter.setBrush(QColor(0, 0, 0, static_cast<int>(255 * shadowAlpha / (blur / 2.0) * 0.5)));
        // Ring i widens by i/4 on each side and sits 4 px lower. For i = 8 it reaches 2 px beyond
        // the tile's left and right, starts 2 px below the tile's top, ends 6 px below its bottom
        // and has corner radius 4.
        painter.drawRoundedRect(tile.adjusted(-i / 4.0, 4 - i / 4.0, i / 4.0, 4 + i / 4.0), 2 + i / 4.0,
                                2 + i / 4.0);
    }
    painter.restore();
}

QPixmap CoverShadow::pixmap(QSize size, bool pressed, qreal devicePixelRatio) {
    if (size.isEmpty())
        return {};
    // The ratio is rounded to hundredths, so 1.25 keys as 125 and equal ratios always find the
    // same entry.
    const ShadowKey key{size.width(), size.height(), pressed,
                        static_cast<int>(std::lround(devicePixelRatio * 100))};
    QHash<ShadowKey, QPixmap>& held = shadows();
    if (auto it = held.constFind(key); it != held.constEnd())
        return *it;
    // Clearing every entry bounds memory; tiles still on screen rebuild their sizes on their next
    // paint.
    if (held.size() >= kMaxShadows)
        held.clear();
    const QSize padded = size + QSize(2 * kPad, 2 * kPad);
    // The pixmap is sized in device pixels and tagged with the ratio, so it paints at logical size
    // with kPad extra on each side of the tile.
    QPixmap made(padded * devicePixelRatio);
    made.setDevicePixelRatio(devicePixelRatio);
    made.fill(Qt::transparent);
    QPainter painter(&made);
    paint(painter, QRectF(QPointF(kPad, kPad), QSizeF(size)), pressed ? 1.0 : 0.0);
    painter.end();
    held.insert(key, made);
    return made;
}

void CoverShadow::draw(QPainter& painter, const QRect& tile, double press, qreal devicePixelRatio) {
    if (press != 0 && press != 1) {
        paint(painter, tile, press);
        return;
    }
    const QPixmap shadow = pixmap(tile.size(), press == 1, devicePixelRatio);
    painter.drawPixmap(tile.topLeft() - QPoint(kPad, kPad), shadow);
}

int CoverShadow::cachedCount() {
    return static_cast<int>(shadows().size());
}

void CoverShadow::clear() {
    shadows().clear();
}

} // namespace lumaret
