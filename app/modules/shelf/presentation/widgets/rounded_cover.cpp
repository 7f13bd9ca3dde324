/*
 * Produces tile faces with rounded corners: a cover clipped to the tile's outline, or one of two
 * placeholder faces. cut renders any drawing into a transparent image at the device pixel ratio,
 * clipped to RoundedCover::shape. make calls it afresh for every cover. loading and failed go
 * through shared, which keeps one image per kind, tile size and ratio in a process-wide table.
 */
#include "modules/shelf/presentation/widgets/rounded_cover.h"

#include "modules/shelf/presentation/widgets/shelf_style.h"

#include <QHash>
#include <QPainter>

#include <cmath>
#include <functional>

namespace lumaret {

namespace {

enum class Kind { Loading, Failed };

struct FaceKey {
    Kind kind;
    int width;
    int height;
    // Stored ×100 and rounded so a fractional ratio hashes and compares exactly: 1.25 becomes 125.
    int ratio; // device pixel ratio × 100
    bool operator==(const FaceKey&) const = default;
};

size_t qHash(const FaceKey& key, size_t seed = 0) {
    return qHashMulti(seed, static_cast<int>(key.kind), key.width, key.height, key.ratio);
}

// When the table reaches this many faces it is emptied entirely rather than trimmed one at a time.
constexpr int kMaxFaces = 24;

QHash<FaceKey, QImage>& faces() {
    static QHash<FaceKey, QImage> held;
    return held;
}

// A transparent picture of `tile` size with `draw` painted inside the rounded outline.
QImage cut(QSize tile, qreal devicePixelRatio, const std::function<void(QPainter&, const QRectF&)>& draw) {
    // Physical pixels: a 100 × 150 tile at ratio 2 is 200 × 300, while the ratio set on the image
    // lets drawing use tile coordinates.
    QImage face(tile * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    face.setDevicePixelRatio(devicePixelRatio);
    face.fill(Qt::transparent);
    QPainter painter(&face);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF rect(QPointF(0, 0), QSizeF(tile));
    painter.setClipPath(RoundedCover::shape(rect));
    draw(painter, rect);
    painter.end();
    return face;
}

QImage shared(Kind kind, QSize tile, qreal devicePixelRatio) {
    // An empty tile gives a null image and is never stored.
    if (tile.isEmpty())
        return {};
    const FaceKey key{kind, tile.width(), tile.height(),
                      static_cast<int>(std::lround(devicePixelRatio * 100))};
    QHash<FaceKey, QImage>& held = faces();
    if (auto it = held.constFind(key); it != held.constEnd())
        return *it;
    if (held.size() >= kMaxFaces)
        held.clear();
    QImage made = cut(tile, devicePixelRatio, [kind](QPainter& painter, const QRectF& rect) {
        // A failed cover is a flat grey box; the loading face is the light grey box with a 16 px
        // ring three-quarters drawn, starting at the top and running clockwise (negative span).
        if (kind == Kind::Failed) {
            painter.fillRect(rect, QColor(0xBD, 0xBD, 0xBD));
            return;
        }
        painter.fillRect(rect, shelf_style::kLightGrey);
        painter.setPen(QPen(shelf_style::kGrey, 2, Qt::SolidLine, Qt::RoundCap));
        const QPointF centre = rect.center();
        painter.drawArc(QRectF(centre - QPointF(8, 8), QSizeF(16, 16)), 90 * 16, -270 * 16);
    });
    held.insert(key, made);
    return made;
}

} // namespace

QPainterPath RoundedCover::shape(const QRectF& tile) {
    QPainterPath path;
    path.addRoundedRect(tile, kRadius, kRadius);
    return path;
}

QImage RoundedCover::make(const QImage& cover, QSize tile, const QRectF& target, qreal devicePixelRatio) {
    if (tile.isEmpty() || cover.isNull())
        return {};
    // The rect argument is unused: the cover is drawn into target, which may overhang, and the
    // clip trims it to the rounded shape.
    return cut(tile, devicePixelRatio,
               [&cover, &target](QPainter& painter, const QRectF&) { painter.drawImage(target, cover); });
}

QImage RoundedCover::loading(QSize tile, qreal devicePixelRatio) {
    return shared(Kind::Loading, tile, devicePixelRatio);
}

QImage RoundedCover::failed(QSize tile, qreal devicePixelRatio) {
    return shared(Kind::Failed, tile, devicePixelRatio);
}

void RoundedCover::clear() {
    faces().clear();
}

} // namespace lumaret
