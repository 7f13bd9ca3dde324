#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace lumaret {

// The outline of a media area, stroked over its content: the area's polygon for a sound area,
// the whole box for a video area.
struct PolygonBorderPainter {
    QList<QPointF> points; // fractions of the box
    QColor borderColor = Qt::transparent;
    bool isVideo = false;

    static constexpr double kStrokeWidth = 2;

    void paint(QPainter& painter, QSizeF size) const;
    bool shouldRepaint(const PolygonBorderPainter& old) const;
};

// The clip of a media area's content: the closed polygon of a sound area's points, or the whole
// box for a video area and for an area without points.
struct MediaPolygonClipper {
    QList<QPointF> points; // fractions of the box
    bool isVideo = false;

    QPainterPath getClip(QSizeF size) const;
};

// The icons and indicators drawn on media areas.
class MediaPainters {
public:
    static QColor blueAccent() { return QColor(0x44, 0x8A, 0xFF); }

    // A progress spinner of `side` pixels centred in `box`; `angle` turns it (degrees).
    static void paintSpinner(QPainter& painter, const QRectF& box, double side, const QColor& color,
                             double stroke, int angle);
    // The rounded speaker ("volume up") icon of `side` pixels centred in `box`, with an optional
    // soft black shadow (opacity, blur radius).
    static void paintSpeaker(QPainter& painter, const QRectF& box, double side, const QColor& color,
                             double shadowOpacity = 0, double shadowBlur = 0);
    // A filled play circle of `side` pixels centred in `box`, with a soft black shadow.
    static void paintPlayCircle(QPainter& painter, const QRectF& box, double side, const QColor& color,
                                double shadowOpacity, double shadowBlur);
    // Where the small play/pause button of a video area sits: 8 pixels from the left and bottom
    // edges, a 20-pixel icon with a 6-pixel margin.
    static QRectF playPauseButtonRect(QSizeF box);
    // The button: a black circle at opacity 0.6 around a white pause (while playing) or play icon.
    static void paintPlayPauseButton(QPainter& painter, QSizeF box, bool playing);
};

} // namespace lumaret
