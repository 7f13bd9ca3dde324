/*
 * Draws the shelf screens' single-colour line icons in code on a 24 × 24 grid and hands them out
 * as QIcons. A function-local table maps each icon name to a routine that strokes its shape on a
 * QPainter. make() sends two names to LineIcon's shared set instead, and for any other known name
 * asks CachedIcons for an icon, rendering the table's routine through LineIcon::render when one is
 * needed. Every coordinate stays within 0 to 24, so one routine serves whatever size the caller
 * asks for.
 */
#include "modules/shelf/presentation/widgets/shelf_icons.h"
#include "shared/widgets/cached_icons.h"
#include "shared/widgets/line_icon.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace lumaret {

namespace {

using Draw = std::function<void(QPainter&)>;

// The circle is centred at (10, 10) with radius 6; the handle starts at (14.5, 14.5), close to
// where the 45° diagonal meets the rim (10 + 6/√2 ≈ 14.24), so the stroke reads as joined to the
// lens.
void magnifier(QPainter& p) {
    p.drawEllipse(QRectF(4, 4, 12, 12));
    p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
}

// Draws both diagonals of a square inset by `inset` from every edge of the grid. An inset of 6
// spans 6 to 18, a 12-unit cross on its own. An inset of 8.5 spans 8.5 to 15.5, small enough to
// sit inside the 18-unit circle of "clear".
void cross(QPainter& p, qreal inset) {
    p.drawLine(QPointF(inset, inset), QPointF(24 - inset, 24 - inset));
    p.drawLine(QPointF(24 - inset, inset), QPointF(inset, 24 - inset));
}

// The table is a function-local static, built on the first call and shared by every later one.
// make() keeps an iterator into it inside the render lambda, which stays valid because the table
// is never destroyed or changed.
const QHash<QString, Draw>& drawings() {
    static const QHash<QString, Draw> table = {
        {QStringLiteral("search"), magnifier},
        {QStringLiteral("mic"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
             // Qt arc angles are in sixteenths of a degree: a start of 180° with a 180°
             // counter-clockwise sweep draws the lower half of the ellipse, a cradle under the
             // capsule. Its lowest point, y = 18, is where the stem begins.
             p.drawArc(QRectF(6, 7, 12, 11), 180 * 16, 180 * 16);
             p.drawLine(QPointF(12, 18), QPointF(12, 21));
         }},
        {QStringLiteral("clear"),
         [](QPainter& p) {
             p.drawEllipse(QRectF(3, 3, 18, 18));
             // The small cross sits inside the circle.
             cross(p, 8.5);
         }},
        {QStringLiteral("close"), [](QPainter& p) { cross(p, 6); }},
        {QStringLiteral("globe"),
         [](QPainter& p) {
             p.drawEllipse(QRectF(3, 3, 18, 18));
             // A narrower ellipse of width 8, centred on x = 12, forms the meridian, and the
             // single line at y = 12 is the equator.
             p.drawEllipse(QRectF(8, 3, 8, 18));
             p.drawLine(QPointF(3, 12), QPointF(21, 12));
         }},
        {QStringLiteral("language"),
         [](QPainter& p) {
             p.drawEllipse(QRectF(3, 3, 18, 18));
             p.drawEllipse(QRectF(8, 3, 8, 18));
             // Unlike "globe", two parallels at y = 9 and y = 15 replace the equator. At those
             // heights the circle spans about x = 3.5 to 20.5, so lines from 4 to 20 stay inside
             // it.
             p.drawLine(QPointF(4, 9), QPointF(20, 9));
             p.drawLine(QPointF(4, 15), QPointF(20, 15));
         }},
        {QStringLiteral("back"),
         [](QPainter& p) {
             p.drawLine(QPointF(5, 12), QPointF(20, 12));
             // The arrowhead's apex (5, 12) is the shaft's left end, so head and shaft meet in one
             // point.
             p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
         }},
        {QStringLiteral("forward"),
         [](QPainter& p) {
             p.drawLine(QPointF(4, 12), QPointF(19, 12));
             // This is the mirror of "back", with the shaft running 4 to 19 and the apex at (19,
             // 12).
             p.drawPolyline(QPolygonF({QPointF(13, 6), QPointF(19, 12), QPointF(13, 18)}));
         }},
        {QStringLiteral("grid"),
         [](QPainter& p) {
             // Two by two rounded squares of side 7, stepped by 9: the cells cover 4–11 and 13–20
             // on each axis, leaving a 2-unit gap between them.
             for (int row = 0; row < 2; ++row)
                 for (int column = 0; column < 2; ++column)
                     p.drawRoundedRect(QRectF(4 + column * 9, 4 + row * 9, 7, 7), 1, 1);
         }},
        {QStringLiteral("bookmark"),
         [](QPainter& p) {
             // This is a closed polygon; the point (12, 16.5) between the two bottom corners cuts
             // the V-shaped notch.
             p.drawPolygon(QPolygonF(
                 {QPointF(6, 3), QPointF(18, 3), QPointF(18, 21), QPointF(12, 16.5), QPointF(6, 21)}));
         }},
        {QStringLiteral("book"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(5, 3, 14, 18), 1.5, 1.5);
             // The spine runs the full 18-unit height of the cover at x = 8.
             p.drawLine(QPointF(8, 3), QPointF(8, 21));
         }},
        {QStringLiteral("download"),
         [](QPainter& p) {
             p.drawLine(QPointF(12, 3), QPointF(12, 15));
             // The head's tip at y = 15.5 sits half a unit below the shaft's end at 15, so the
             // point stays sharp; the tray line at y = 20 sits under it.
             p.drawPolyline(QPolygonF({QPointF(7, 10.5), QPointF(12, 15.5), QPointF(17, 10.5)}));
             p.drawLine(QPointF(4, 20), QPointF(20, 20));
         }},
        {QStringLiteral("search_off"),
         [](QPainter& p) {
             magnifier(p);
             // The slash runs corner to corner across the whole magnifier.
             p.drawLine(QPointF(3, 3), QPointF(21, 21));
         }},
        {QStringLiteral("fullscreen"),
         [](QPainter& p) {
             // Four corner brackets, each made of two 5-unit arms meeting 4 units in from a corner
             // of the grid.
             p.drawPolyline(QPolygonF({QPointF(4, 9), QPointF(4, 4), QPointF(9, 4)}));
             p.drawPolyline(QPolygonF({QPointF(15, 4), QPointF(20, 4), QPointF(20, 9)}));
             p.drawPolyline(QPolygonF({QPointF(20, 15), QPointF(20, 20), QPointF(15, 20)}));
             p.drawPolyline(QPolygonF({QPointF(9, 20), QPointF(4, 20), QPointF(4, 15)}));
         }},
        {QStringLiteral("broken_image"),
         [](QPainter& p) {
             p.drawRect(QRectF(3.5, 4.5, 17, 15));
             // A zig-zag from the frame's left edge (3.5) to its right edge (20.5) draws the
             // picture's hills.
             p.drawPolyline(QPolygonF(
                 {QPointF(3.5, 15), QPointF(8, 11), QPointF(11, 14), QPointF(14, 10), QPointF(20.5, 16)}));
             // The diagonal from bottom left to top right strikes through the picture.
             p.drawLine(QPointF(4, 20), QPointF(20, 4));
         }},
        {QStringLiteral("error"),
         [](QPainter& p) {
             p.drawEllipse(QRectF(3, 3, 18, 18));
             p.drawLine(QPointF(12, 7), QPointF(12, 13.5));
             // The dot under the bar is a single point, so its size follows the pen's width.
             p.drawPoint(QPointF(12, 17));
         }},
        {QStringLiteral("delete"),
         [](QPainter& p) {
             p.drawLine(QPointF(4, 6), QPointF(20, 6));
             p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(9, 3.5), QPointF(15, 3.5), QPointF(15, 6)}));
             // The bin tapers from 12 units wide under the lid line to 10 at the bottom, with the
             // handle above and two slats inside.
             p.drawPolygon(QPolygonF({QPointF(6, 6), QPointF(18, 6), QPointF(17, 21), QPointF(7, 21)}));
             p.drawLine(QPointF(10, 10), QPointF(10, 17));
             p.drawLine(QPointF(14, 10), QPointF(14, 17));
         }},
        {QStringLiteral("logout"),
         [](QPainter& p) {
             // The door bracket is open on the right, where the arrow from x = 9 leaves it at x =
             // 21.
             p.drawPolyline(QPolygonF({QPointF(13, 4), QPointF(4, 4), QPointF(4, 20), QPointF(13, 20)}));
             p.drawLine(QPointF(9, 12), QPointF(21, 12));
             p.drawPolyline(QPolygonF({QPointF(17, 8), QPointF(21, 12), QPointF(17, 16)}));
         }},
        {QStringLiteral("phone"),
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(6.5, 2.5, 11, 19), 2, 2);
             p.drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
         }},
        {QStringLiteral("chip"),
         [](QPainter& p) {
             // Three pins on each side sit at 9, 12 and 15, each 3.5 units long, from the body's
             // edge (6 or 18) out to 2.5 or 21.5.
             p.drawRect(QRectF(6, 6, 12, 12));
             for (qreal at : {9.0, 12.0, 15.0}) {
                 p.drawLine(QPointF(at, 2.5), QPointF(at, 6));
                 p.drawLine(QPointF(at, 18), QPointF(at, 21.5));
                 p.drawLine(QPointF(2.5, at), QPointF(6, at));
                 p.drawLine(QPointF(18, at), QPointF(21.5, at));
             }
         }},
        {QStringLiteral("info"),
         [](QPainter& p) {
             p.drawEllipse(QRectF(3, 3, 18, 18));
             p.drawLine(QPointF(12, 10.5), QPointF(12, 17));
             // This is "error" turned over: the dot sits above at y = 7.5 and the bar runs below
             // it.
             p.drawPoint(QPointF(12, 7.5));
         }},
        {QStringLiteral("trophy"),
         [](QPainter& p) {
             // The cup's outline closes by repeating its first point (7, 3.5); the stem hangs from
             // the cup's lowest point at (12, 14.5).
             p.drawPolyline(
                 QPolygonF({QPointF(7, 3.5), QPointF(7, 10), QPointF(9, 13.5), QPointF(12, 14.5),
                            QPointF(15, 13.5), QPointF(17, 10), QPointF(17, 3.5), QPointF(7, 3.5)}));
             p.drawLine(QPointF(12, 14.5), QPointF(12, 18.5));
             p.drawLine(QPointF(8, 20.5), QPointF(16, 20.5));
         }},
    };
    return table;
}

} // namespace

// "open_book" maps to LineIcon's "book", not to this table's "book", so the two names give
// different glyphs. "person" passes on under its own name. Both skip the size check below.
QIcon ShelfIcons::make(const QString& name, const QColor& colour, int size) {
    // The open book and the person are the shared set's glyphs.
    if (name == QLatin1String("open_book"))
        return LineIcon::make(QStringLiteral("book"), colour, size);
    if (name == QLatin1String("person"))
        return LineIcon::make(name, colour, size);
    const auto it = drawings().constFind(name);
    // An unknown name or a size of 0 or less returns a null QIcon before the cache is touched, so
    // no entry is ever made for those.
    if (it == drawings().constEnd() || size <= 0)
        return {};
    // A grid of cards asks for the same few glyphs hundreds of times: each is drawn once.
    return CachedIcons::find("shelf", name, colour, size,
                             [&] { return LineIcon::render(*it, colour, size); });
}

} // namespace lumaret
