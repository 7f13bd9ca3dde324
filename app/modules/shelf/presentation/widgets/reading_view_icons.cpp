/*
 * Draws the reading view's own line glyphs and routes other icon names to the annotation and
 * reader icon sets. Each local draw function paints one glyph in 24-unit grid coordinates with the
 * painter's current pen. make looks the name up and falls back to the other sets when it is not
 * one of these six. Otherwise it hands the drawing to CachedIcons with a two-unit stroke.
 */
#include "modules/shelf/presentation/widgets/reading_view_icons.h"
#include "shared/widgets/cached_icons.h"
#include "shared/widgets/line_icon.h"

#include "modules/shelf/presentation/widgets/annotation_icons.h"
#include "modules/shelf/presentation/widgets/reader_icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace lumaret {

namespace {

void drawCamera(QPainter& p) {
    p.drawRoundedRect(QRectF(2.5, 6.5, 13, 11), 2, 2);
    // A lens trapezoid to the right of the body.
    p.drawPolygon(QPolygonF({QPointF(15.5, 10.5), QPointF(21.5, 7), QPointF(21.5, 17), QPointF(15.5, 13.5)}));
}

void drawCameraOff(QPainter& p) {
    drawCamera(p);
    // The camera with a diagonal slash from corner to corner.
    p.drawLine(QPointF(3, 3), QPointF(21, 21));
}

void drawAutoFlip(QPainter& p) {
    // Qt arc angles are in sixteenths of a degree: an open circle from 100° running 290°
    // counter-clockwise, leaving a gap where the arrowhead sits; the last polyline is the clock's
    // hands.
    p.drawArc(QRectF(3.5, 3.5, 17, 17), 100 * 16, 290 * 16);
    p.drawPolyline(QPolygonF({QPointF(8, 2.5), QPointF(10.5, 4), QPointF(8.5, 6.5)}));
    p.drawPolyline(QPolygonF({QPointF(12, 7.5), QPointF(12, 12), QPointF(15, 14)}));
}

void drawMenu(QPainter& p) {
    for (const double y : {6.5, 12.0, 17.5})
        p.drawLine(QPointF(4, y), QPointF(20, y));
}

void drawSpeaker(QPainter& p) {
    p.save();
    // The body is filled with the pen colour; save and restore keep that brush off the arcs and
    // any later drawing on the painter.
    p.setBrush(p.pen().color());
    p.drawPolygon(QPolygonF({QPointF(3.5, 9), QPointF(7.5, 9), QPointF(12, 4.5), QPointF(12, 19.5),
                             QPointF(7.5, 15), QPointF(3.5, 15)}));
    p.restore();
    // Two sound waves, each spanning −60° to +60° on the right.
    p.drawArc(QRectF(9, 8, 8, 8), -60 * 16, 120 * 16);
    p.drawArc(QRectF(7, 4.5, 14, 15), -60 * 16, 120 * 16);
}

void drawDocument(QPainter& p) {
    QPainterPath sheet;
    sheet.moveTo(5.5, 2.5);
    // The top edge stops short of the right side, so that corner is cut off diagonally like a
    // folded sheet.
    sheet.lineTo(14, 2.5);
    sheet.lineTo(18.5, 7);
    sheet.lineTo(18.5, 21.5);
    sheet.lineTo(5.5, 21.5);
    sheet.closeSubpath();
    p.drawPath(sheet);
    p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
    p.drawLine(QPointF(8.5, 16), QPointF(15.5, 16));
}

} // namespace

QIcon ReadingViewIcons::make(const QString& name, const QColor& colour, int size) {
    static const QHash<QString, void (*)(QPainter&)> kIcons{
        {QStringLiteral("videocam"), drawCamera},    {QStringLiteral("videocam_off"), drawCameraOff},
        {QStringLiteral("auto_flip"), drawAutoFlip}, {QStringLiteral("menu"), drawMenu},
        {QStringLiteral("volume_up"), drawSpeaker},  {QStringLiteral("description"), drawDocument},
    };
    // The note, bookmark, list and close glyphs are the annotation set's; the rest are the reader's.
    const auto draw = kIcons.value(name);
    if (!draw) {
        const QIcon annotation = AnnotationIcons::make(name, colour, size);
        // AnnotationIcons is tried first; only a null icon from it falls back to ReaderIcons.
        return annotation.isNull() ? ReaderIcons::make(name, colour, size) : annotation;
    }
    // Only these six glyphs are cached here, under the reading_view group with their name, colour
    // and size.
    return CachedIcons::find("reading_view", name, colour, size,
                             [&] { return LineIcon::render(draw, colour, size, 2.0); });
}

} // namespace lumaret
