/*
 * Pure helpers that turn a media section's relative box into pixels over the drawn page and
 * decide, from the box's size, how an area looks and what a tap plays. areaBox takes its vertical
 * scale from unitHeight and uses isSpreadHalf to remap spread coordinates; sizeClass feeds both
 * look and tap.
 */
#include "modules/shelf/presentation/widgets/media_overlay_geometry.h"

#include "core/constants/app_config.h"

#include <cmath>

namespace lumaret {

double MediaOverlayGeometry::unitHeight(QSizeF page, std::optional<double> ratio) {
    // NaN, infinite, zero and negative ratios all fall back to the width, so both axes then scale
    // by the drawn width.
    if (ratio && std::isfinite(*ratio) && *ratio > 0)
        return page.height() * *ratio;
    return page.width();
}

bool MediaOverlayGeometry::isSpreadHalf(bool digitalBook, std::optional<double> ratio) {
    // A ratio above 1 is a landscape image, which is not taken as a half.
    return digitalBook && ratio && std::isfinite(*ratio) && *ratio > 0 && *ratio <= 1;
}

std::optional<QRectF> MediaOverlayGeometry::areaBox(const MediaSection& section, int page, QSizeF pageSize,
                                                    std::optional<double> ratio, bool digitalBook) {
    double left = section.left;
    double top = section.top;
    double width = section.width;
    double height = section.height;
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(width) || !std::isfinite(height) ||
        width <= 0 || height <= 0 || section.points.isEmpty())
        return std::nullopt;
    if (isSpreadHalf(digitalBook, ratio)) {
        // The page's half is shifted to 0 and doubled: on odd page 3, left 0.6 becomes (0.6 - 0.5)
        // × 2 = 0.2; on even page 2 it becomes 1.2, outside the page.
        left = (left - (page % 2 != 0 ? 0.5 : 0.0)) * 2;
        top *= 2;
        width *= 2;
        height *= 2;
    }
    const double v = unitHeight(pageSize, ratio);
    // Example: a 400×600 page with ratio 1.5 gives v = 900, so left 0.25, top 0.1, size 0.5×0.2
    // become (100, 90, 200, 180).
    return QRectF(left * pageSize.width(), top * v, width * pageSize.width(), height * v);
}

QList<std::optional<QRectF>> MediaOverlayGeometry::areaBoxes(const QList<MediaSection>& sections, int page,
                                                             QSizeF pageSize, std::optional<double> ratio,
                                                             bool digitalBook) {
    QList<std::optional<QRectF>> boxes;
    boxes.reserve(sections.size());
    for (const MediaSection& section : sections)
        boxes.append(areaBox(section, page, pageSize, ratio, digitalBook));
    return boxes;
}

bool MediaOverlayGeometry::isDigitalBook(const BookRecord& book) {
    if (AppConfig::isLandscapeOnlyBook(QJsonValue(book.json())))
        return true;
    // Spread books are also marked by the record's own "f02", which the shelves do not read.
    return book.json().value(QLatin1String("f02")).toVariant().toString() == QLatin1String("Digital Book");
}

MediaOverlayGeometry::SizeClass MediaOverlayGeometry::sizeClass(QSizeF box) {
    const bool narrow = box.width() < kSmallSide;
    const bool low = box.height() < kSmallSide;
    // A 40×100 box is small and thin; 40×40 is small but not thin; 100×100 is neither.
    return {narrow || low, narrow != low};
}

MediaOverlayGeometry::Look MediaOverlayGeometry::look(bool loading, bool isAudio, SizeClass size) {
    if (loading)
        return Look::spinner;
    if (isAudio)
        return size.thin ? Look::nothing : Look::speaker;
    // A small video box with both sides under 60 shows the small speaker; one with only one short
    // side shows nothing.
    if (size.small)
        return size.thin ? Look::nothing : Look::smallSpeaker;
    return Look::video;
}

MediaOverlayGeometry::Tap MediaOverlayGeometry::tap(bool isAudio, SizeClass size) {
    // A small video area is played as sound.
    return isAudio || size.small ? Tap::playAudio : Tap::playVideo;
}

std::chrono::milliseconds MediaOverlayGeometry::entranceDelay(int index) {
    // Negative indexes count as 0; index 3 waits 450 ms.
    return std::chrono::milliseconds(150 * std::max(0, index));
}

QSizeF MediaOverlayGeometry::videoDesignSize(const MediaSection& section) {
    // Keeps the section's aspect at a width of 1000: 0.4 wide by 0.3 high gives 1000×750; a
    // non-positive width gives a 1000 square.
    const double height = section.width > 0 ? 1000 * section.height / section.width : 1000;
    return QSizeF(1000, height);
}

bool MediaOverlayGeometry::showsPlayIcon(bool initialised, bool playing, bool atEnd) {
    return !(initialised && playing && !atEnd);
}

QPolygonF MediaOverlayGeometry::outline(const QList<QPointF>& points, QSizeF box) {
    QPolygonF polygon;
    polygon.reserve(points.size());
    for (const QPointF& p : points)
        polygon.append(QPointF(p.x() * box.width(), p.y() * box.height()));
    return polygon;
}

} // namespace lumaret
