/*
 * Draws the outline and clip of a media area and the icons shown on it, all with QPainter. Area
 * points are fractions of the box and are scaled by its width and height at paint time, so the
 * same points fit any page size. The icons are drawn on a 24-unit grid scaled to the requested
 * side and centred in the given box. Every public painter wraps its drawing in save and restore,
 * so the caller's pen, brush and opacity come back unchanged.
 */
#include "modules/shelf/presentation/widgets/media_painters.h"

#include <QPainter>

#include <algorithm>

namespace lumaret {

namespace {

// Scales each fractional point by the box, so (0.5, 0.25) in a 200 by 100 box lands at (100, 25).
// An empty list gives an empty path.
QPainterPath closedPolygon(const QList<QPointF>& points, QSizeF size) {
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.front().x() * size.width(), points.front().y() * size.height());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i].x() * size.width(), points[i].y() * size.height());
    path.closeSubpath();
    return path;
}

// The square may reach outside the box when side is larger than the box.
QRectF centred(const QRectF& box, double side) {
    return QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
}

// The speaker in a 24-unit square: a rounded body and cone with two sound waves.
QPainterPath speakerPath(const QRectF& square) {
    // One grid unit in pixels: a 48-pixel square gives u = 2, so at(3, 10) is 6 pixels right of
    // and 20 pixels below the corner.
    const double u = square.width() / 24.0;
    auto at = [&](double x, double y) { return QPointF(square.left() + x * u, square.top() + y * u); };
    QPainterPath cone;
    cone.moveTo(at(3, 10));
    cone.lineTo(at(3, 14));
    cone.quadTo(at(3, 15), at(4, 15));
    cone.lineTo(at(7, 15));
    cone.lineTo(at(10.3, 18.3));
    cone.quadTo(at(12, 19.4), at(12, 17.6));
    cone.lineTo(at(12, 6.4));
    cone.quadTo(at(12, 4.6), at(10.3, 5.7));
    cone.lineTo(at(7, 9));
    cone.lineTo(at(4, 9));
    cone.quadTo(at(3, 9), at(3, 10));
    cone.closeSubpath();
    return cone;
}

// Two arcs around the grid centre (12, 12), with radii of 4.5 and 8 units. Qt angles are in
// sixteenths of a degree, so the first arc sweeps from -45 to +45 degrees, on the right of the
// cone.
void strokeWaves(QPainter& painter, const QRectF& square, const QColor& color) {
    const double u = square.width() / 24.0;
    QPen pen(color, 2 * u, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF centre(square.left() + 12 * u, square.top() + 12 * u);
    painter.drawArc(QRectF(centre.x() - 4.5 * u, centre.y() - 4.5 * u, 9 * u, 9 * u), -45 * 16, 90 * 16);
    painter.drawArc(QRectF(centre.x() - 8 * u, centre.y() - 8 * u, 16 * u, 16 * u), -50 * 16, 100 * 16);
}

// A soft shadow under an icon: the shape drawn a few times, growing and fading.
template <class Draw> void softShadow(QPainter& painter, double opacity, double blur, Draw draw) {
    // Nothing is drawn when either value is not positive.
    if (opacity <= 0 || blur <= 0)
        return;
    const int steps = 5;
    // Five passes, from the widest spread down to blur / 5, each at a fifth of the opacity. With
    // opacity 0.5 and blur 10, the spreads are 10, 8, 6, 4 and 2, each at 0.1, so they stack
    // darker towards the shape.
    for (int i = steps; i >= 1; --i) {
        painter.save();
        painter.setOpacity(painter.opacity() * opacity / steps);
        draw(blur * i / steps);
        painter.restore();
    }
}

} // namespace

void PolygonBorderPainter::paint(QPainter& painter, QSizeF size) const {
    // With no points nothing is drawn, even for a video area, whose rectangle does not use them.
    if (points.isEmpty())
        return;
    QPainterPath path;
    if (isVideo)
        path.addRect(QRectF(QPointF(0, 0), size));
    else
        path = closedPolygon(points, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The stroke is centred on the path, so for a video area half of it lies outside the box.
    painter.setPen(QPen(borderColor, kStrokeWidth));
    painter.drawPath(path);
    painter.restore();
}

bool PolygonBorderPainter::shouldRepaint(const PolygonBorderPainter& old) const {
    // Only the points and the video flag are compared, so a change of borderColor alone reports no
    // repaint.
    return old.points != points || old.isVideo != isVideo;
}

QPainterPath MediaPolygonClipper::getClip(QSizeF size) const {
    if (!isVideo && !points.isEmpty())
        return closedPolygon(points, size);
    QPainterPath whole;
    whole.addRect(QRectF(QPointF(0, 0), size));
    return whole;
}

void MediaPainters::paintSpinner(QPainter& painter, const QRectF& box, double side, const QColor& color,
                                 double stroke, int angle) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Inset by half the stroke, so the line stays inside the square. The arc is 270 degrees, and
    // the negated angle turns it clockwise as angle grows.
    const QRectF ring = centred(box, side).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    painter.drawArc(ring, -angle * 16, 270 * 16);
    painter.restore();
}

void MediaPainters::paintSpeaker(QPainter& painter, const QRectF& box, double side, const QColor& color,
                                 double shadowOpacity, double shadowBlur) {
    const QRectF square = centred(box, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow goes down first, and its pen width equals the spread, so each pass is a thicker
    // copy of the outline. The icon is painted over it.
    softShadow(painter, shadowOpacity, shadowBlur, [&](double spread) {
        painter.setPen(QPen(Qt::black, spread, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::black);
        painter.drawPath(speakerPath(square));
    });
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(speakerPath(square));
    strokeWaves(painter, square, color);
    painter.restore();
}

void MediaPainters::paintPlayCircle(QPainter& painter, const QRectF& box, double side, const QColor& color,
                                    double shadowOpacity, double shadowBlur) {
    // The circle is 20/24 of the side, which leaves the grid's 2-unit margin: a side of 24 gives a
    // diameter of 20.
    const QRectF circle = centred(box, side * 20.0 / 24.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    softShadow(painter, shadowOpacity, shadowBlur, [&](double spread) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        // The shadow circle grows by the full spread, half on each side.
        painter.drawEllipse(circle.adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2));
    });
    // The filled circle with the triangle cut out of it, so the page shows through.
    QPainterPath shape;
    shape.addEllipse(circle);
    QPainterPath triangle;
    const double r = circle.width() / 2;
    const QPointF c = circle.center();
    triangle.moveTo(c.x() - r * 0.3, c.y() - r * 0.45);
    triangle.lineTo(c.x() + r * 0.45, c.y());
    triangle.lineTo(c.x() - r * 0.3, c.y() + r * 0.45);
    triangle.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(shape.subtracted(triangle));
    painter.restore();
}

QRectF MediaPainters::playPauseButtonRect(QSizeF box) {
    // 32 pixels, the 20-pixel icon plus 6 on each side. In a box 100 high the button's top is at
    // 100 - 8 - 32 = 60.
    const double side = 20 + 2 * 6;
    return QRectF(8, box.height() - 8 - side, side, side);
}

void MediaPainters::paintPlayPauseButton(QPainter& painter, QSizeF box, bool playing) {
    const QRectF button = playPauseButtonRect(box);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Alpha 153 of 255.
    painter.setBrush(QColor(0, 0, 0, static_cast<int>(0.6 * 255)));
    painter.drawEllipse(button);
    const QRectF icon = button.adjusted(6, 6, -6, -6);
    painter.setBrush(Qt::white);
    if (playing) {
        // Each pause bar is 22% of the icon's width and inset 22% from its edge, and runs from 18%
        // to 82% of the height. With a 20-pixel icon that gives bars 4.4 pixels wide.
        const double bar = icon.width() * 0.22;
        painter.drawRect(QRectF(icon.left() + icon.width() * 0.22, icon.top() + icon.height() * 0.18, bar,
                                icon.height() * 0.64));
        painter.drawRect(QRectF(icon.right() - icon.width() * 0.22 - bar, icon.top() + icon.height() * 0.18,
                                bar, icon.height() * 0.64));
    } else {
        QPainterPath triangle;
        triangle.moveTo(icon.left() + icon.width() * 0.32, icon.top() + icon.height() * 0.2);
        triangle.lineTo(icon.right() - icon.width() * 0.18, icon.center().y());
        triangle.lineTo(icon.left() + icon.width() * 0.32, icon.bottom() - icon.height() * 0.2);
        triangle.closeSubpath();
        painter.drawPath(triangle);
    }
    painter.restore();
}

} // namespace lumaret
