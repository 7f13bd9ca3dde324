/*
 * Maps icon names to drawing functions on a 24 by 24 grid. The chosen function is rendered by
 * LineIcon in one colour with a 2-unit stroke. The result is looked up in CachedIcons under the
 * "reader" group by name, colour and size.
 */
#include "modules/shelf/presentation/widgets/reader_icons.h"
#include "shared/widgets/cached_icons.h"
#include "shared/widgets/line_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace lumaret {

namespace {

// Every icon is drawn on a 24 × 24 grid and scaled.
void drawWifiOff(QPainter& p) {
    // Two arcs from 40 to 140 degrees form the upper waves over a dot, and a diagonal line slashes
    // them.
    p.drawArc(QRectF(2, 5, 20, 20), 40 * 16, 100 * 16);
    p.drawArc(QRectF(5.5, 8.5, 13, 13), 40 * 16, 100 * 16);
    p.drawEllipse(QPointF(12, 18.5), 1.2, 1.2);
    p.drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
}

void drawErrorOutline(QPainter& p) {
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
    p.drawPoint(QPointF(12, 16.5));
}

void drawBrokenImage(QPainter& p) {
    QPainterPath frame;
    frame.moveTo(3, 3);
    frame.lineTo(21, 3);
    frame.lineTo(21, 11);
    frame.lineTo(17, 14);
    frame.lineTo(13, 11);
    frame.lineTo(9, 14);
    frame.lineTo(3, 10);
    frame.closeSubpath();
    p.drawPath(frame);
    QPainterPath lower;
    lower.moveTo(3, 14);
    lower.lineTo(9, 18);
    lower.lineTo(13, 15);
    lower.lineTo(17, 18);
    lower.lineTo(21, 15);
    lower.lineTo(21, 21);
    lower.lineTo(3, 21);
    lower.closeSubpath();
    p.drawPath(lower);
}

void drawArrowBack(QPainter& p) {
    p.drawLine(QPointF(20, 12), QPointF(4.5, 12));
    p.drawPolyline(QPolygonF({QPointF(11, 5.5), QPointF(4.5, 12), QPointF(11, 18.5)}));
}

void drawCheckCircle(QPainter& p) {
    p.save();
    // The disc is filled with the pen's colour, then the tick is drawn over it in white.
    p.setBrush(p.pen().color());
    p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
    p.restore();
    QPen tick = p.pen();
    tick.setColor(Qt::white);
    p.setPen(tick);
    p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.5, 15.5), QPointF(16.5, 9)}));
}

} // namespace

QIcon ReaderIcons::make(const QString& name, const QColor& colour, int size) {
    void (*draw)(QPainter&) = nullptr;
    if (name == QLatin1String("wifi_off"))
        draw = drawWifiOff;
    else if (name == QLatin1String("error_outline"))
        draw = drawErrorOutline;
    else if (name == QLatin1String("broken_image"))
        draw = drawBrokenImage;
    else if (name == QLatin1String("arrow_back"))
        draw = drawArrowBack;
    else if (name == QLatin1String("check_circle"))
        draw = drawCheckCircle;
    // An unknown name returns an empty icon without touching the cache.
    if (!draw)
        return {};
    return CachedIcons::find("reader", name, colour, size,
                             [&] { return LineIcon::render(draw, colour, size, 2.0); });
}

} // namespace lumaret
