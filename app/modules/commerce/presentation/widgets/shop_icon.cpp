/*
 * Maps icon names to drawing functions on a 24 × 24 grid and hands the chosen function to
 * LineIcon::render with the colour and size. The table is built on the first call and shared
 * afterwards. The drawings read their colour from the painter's pen: outlines are stroked with it,
 * and filled parts use p.pen().color(). That keeps strokes and fills in the same colour as
 * whatever pen the renderer sets.
 */
#include "modules/commerce/presentation/widgets/shop_icon.h"
#include "shared/widgets/line_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>
#include <map>

namespace lumaret {

namespace {

using Draw = std::function<void(QPainter&)>;

// One path serves both "heart" (stroked) and "heart_fill" (filled), so the two have the same
// shape. The lobes meet at (12, 6.5) and the point is at (12, 20).
QPainterPath heartPath() {
    QPainterPath heart;
    heart.moveTo(12, 20);
    heart.cubicTo(5, 15, 2.5, 11.5, 2.5, 8.5);
    heart.cubicTo(2.5, 5.5, 4.8, 3.5, 7.3, 3.5);
    heart.cubicTo(9.3, 3.5, 11, 4.8, 12, 6.5);
    heart.cubicTo(13, 4.8, 14.7, 3.5, 16.7, 3.5);
    heart.cubicTo(19.2, 3.5, 21.5, 5.5, 21.5, 8.5);
    heart.cubicTo(21.5, 11.5, 19, 15, 12, 20);
    return heart;
}

// This is a function-local static, so the map is built once. C++ initialises it safely even on a
// first call from several threads. Names must match exactly.
const std::map<QString, Draw>& drawings() {
    static const std::map<QString, Draw> table{
        {QStringLiteral("check_circle"),
         [](QPainter& p) {
             // This circle of diameter 18 centred on (12, 12) is the ring shared by check_circle,
             // error, info and globe.
             p.drawEllipse(QRectF(3, 3, 18, 18));
             p.drawPolyline(QPolygonF({QPointF(8, 12.5), QPointF(11, 15.5), QPointF(16.5, 9)}));
         }},
        {QStringLiteral("hourglass"),
         [](QPainter& p) {
             p.drawLine(QPointF(6, 3), QPointF(18, 3));
             p.drawLine(QPointF(6, 21), QPointF(18, 21));
             // The two sides pinch in to meet at the centre (12, 12), between the bars at y 3 and
             // y 21.
             p.drawPolyline(
                 QPolygonF({QPointF(7, 3), QPointF(7, 7), QPointF(12, 12), QPointF(7, 17), QPointF(7, 21)}));
             p.drawPolyline(QPolygonF(
                 {QPointF(17, 3), QPointF(17, 7), QPointF(12, 12), QPointF(17, 17), QPointF(17, 21)}));
         }},
        {QStringLiteral("error"),
         [](QPainter& p) {
             p.drawEllipse(QRectF(3, 3, 18, 18));
             p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
             // error puts the dot below the bar, while info puts it above.
             p.drawPoint(QPointF(12, 16.5));
         }},
        {QStringLiteral("info"),
         [](QPainter& p) {
             p.drawEllipse(QRectF(3, 3, 18, 18));
             p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
             p.drawPoint(QPointF(12, 7.5));
         }},
        {QStringLiteral("search"),
         [](QPainter& p) {
             // The lens is centred at (10, 10) with radius 6. The handle starts just outside the
             // ring.
             p.drawEllipse(QRectF(4, 4, 12, 12));
             p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
         }},
        {QStringLiteral("mic"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
             // Qt gives arc angles in sixteenths of a degree. A start of 180° with a span of 180°
             // draws the lower half, which cradles the capsule.
             p.drawArc(QRectF(5.5, 6, 13, 11), 180 * 16, 180 * 16);
             p.drawLine(QPointF(12, 17), QPointF(12, 21));
         }},
        {QStringLiteral("qr"),
         [](QPainter& p) {
             // These are the three corner squares, each 7 × 7 with a 2 × 2 filled centre inset by
             // 2.5.
             for (const QPointF& corner : {QPointF(3, 3), QPointF(14, 3), QPointF(3, 14)}) {
                 p.drawRect(QRectF(corner, QSizeF(7, 7)));
                 p.fillRect(QRectF(corner + QPointF(2.5, 2.5), QSizeF(2, 2)), p.pen().color());
             }
             // Four small squares fill the bottom-right quarter that the corner squares leave
             // empty.
             p.fillRect(QRectF(14, 14, 2.5, 2.5), p.pen().color());
             p.fillRect(QRectF(18.5, 18.5, 2.5, 2.5), p.pen().color());
             p.fillRect(QRectF(18.5, 14, 2.5, 2.5), p.pen().color());
             p.fillRect(QRectF(14, 18.5, 2.5, 2.5), p.pen().color());
         }},
        {QStringLiteral("bookmark"),
         [](QPainter& p) {
             QPainterPath mark;
             mark.moveTo(6, 3);
             mark.lineTo(18, 3);
             mark.lineTo(18, 21);
             mark.lineTo(12, 16);
             mark.lineTo(6, 21);
             mark.closeSubpath();
             // The bookmark is filled, not stroked, with its notch at (12, 16).
             p.fillPath(mark, p.pen().color());
         }},
        {QStringLiteral("heart"), [](QPainter& p) { p.drawPath(heartPath()); }},
        {QStringLiteral("heart_fill"), [](QPainter& p) { p.fillPath(heartPath(), p.pen().color()); }},
        {QStringLiteral("globe"),
         [](QPainter& p) {
             p.drawEllipse(QRectF(3, 3, 18, 18));
             // The narrow inner ellipse is the meridian and the line is the equator.
             p.drawEllipse(QRectF(8, 3, 8, 18));
             p.drawLine(QPointF(3, 12), QPointF(21, 12));
         }},
        {QStringLiteral("sparkle"),
         [](QPainter& p) {
             // This is a four-pointed star whose quadratic curves bend toward the centre between
             // its tips at 2 and 22.
             QPainterPath star;
             star.moveTo(12, 2);
             star.quadTo(13, 11, 22, 12);
             star.quadTo(13, 13, 12, 22);
             star.quadTo(11, 13, 2, 12);
             star.quadTo(11, 11, 12, 2);
             p.fillPath(star, p.pen().color());
         }},
        {QStringLiteral("sweep"),
         [](QPainter& p) {
             // A line at y 7 caps a 10 × 13 body. A short bar sits above it and two vertical
             // strokes are drawn inside.
             p.drawLine(QPointF(5, 7), QPointF(19, 7));
             p.drawRect(QRectF(7, 7, 10, 13));
             p.drawLine(QPointF(10, 4), QPointF(14, 4));
             p.drawLine(QPointF(10.5, 10.5), QPointF(10.5, 16.5));
             p.drawLine(QPointF(13.5, 10.5), QPointF(13.5, 16.5));
         }},
        {QStringLiteral("chat"),
         [](QPainter& p) {
             QPainterPath bubble;
             bubble.addRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
             p.drawPath(bubble);
             // This is the bubble's tail below its lower edge.
             p.drawPolyline(QPolygonF({QPointF(8, 17), QPointF(7, 21), QPointF(12, 17)}));
         }},
        {QStringLiteral("chevron_left"),
         [](QPainter& p) {
             p.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)}));
         }},
        {QStringLiteral("chevron_right"),
         [](QPainter& p) {
             p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
         }},
        {QStringLiteral("book"),
         [](QPainter& p) {
             // The vertical line at x 9 marks the spine.
             p.drawRoundedRect(QRectF(5, 3, 14, 18), 1.5, 1.5);
             p.drawLine(QPointF(9, 3), QPointF(9, 21));
         }},
        {QStringLiteral("box"), [](QPainter& p) { p.drawRoundedRect(QRectF(4, 4, 16, 16), 2.5, 2.5); }},
        {QStringLiteral("box_checked"),
         [](QPainter& p) {
             QPainterPath box;
             box.addRoundedRect(QRectF(4, 4, 16, 16), 2.5, 2.5);
             // The box is filled with the pen colour first. The pen is then swapped to white, 2.2
             // wide with round ends, so the tick shows against the fill.
             p.fillPath(box, p.pen().color());
             p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.drawPolyline(QPolygonF({QPointF(8, 12.5), QPointF(11, 15.5), QPointF(16.5, 9)}));
         }},
    };
    return table;
}

} // namespace

QIcon ShopIcon::make(const QString& name, const QColor& colour, int size) {
    const auto found = drawings().find(name);
    // An unknown name returns a null QIcon without calling the renderer.
    if (found == drawings().end())
        return {};
    return LineIcon::render(found->second, colour, size);
}

} // namespace lumaret
