/*
 * Draws the stroke icons of the annotation tools on a 24 × 24 grid with the painter's current pen.
 * A name is looked up in a static table of drawing functions. make hands the found function to
 * LineIcon::render and keeps the result in CachedIcons under the "annotation" group with the name,
 * colour and size. An unknown name returns a null icon without touching the cache.
 */
#include "modules/shelf/presentation/widgets/annotation_icons.h"
#include "shared/widgets/cached_icons.h"
#include "shared/widgets/line_icon.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace lumaret {

namespace {

// Every icon is drawn on a 24 × 24 grid and scaled.
void drawPage(QPainter& p) {
    // closeSubpath runs from (18, 7) back to (14, 3), which cuts the sheet's top-right corner
    // diagonally.
    QPainterPath sheet;
    sheet.moveTo(14, 3);
    sheet.lineTo(6, 3);
    sheet.lineTo(6, 21);
    sheet.lineTo(18, 21);
    sheet.lineTo(18, 7);
    sheet.closeSubpath();
    p.drawPath(sheet);
}

void drawNoteAdd(QPainter& p) {
    drawPage(p);
    p.drawLine(QPointF(12, 10), QPointF(12, 17));
    p.drawLine(QPointF(8.5, 13.5), QPointF(15.5, 13.5));
}

void drawPencil(QPainter& p, double dx, double dy, double scale) {
    // save and restore keep the translate and scale from leaking into the caller's later strokes.
    p.save();
    p.translate(dx, dy);
    p.scale(scale, scale);
    QPainterPath pencil;
    pencil.moveTo(4, 20);
    pencil.lineTo(5, 15.5);
    pencil.lineTo(15.5, 5);
    pencil.lineTo(19, 8.5);
    pencil.lineTo(8.5, 19);
    pencil.closeSubpath();
    p.drawPath(pencil);
    p.drawLine(QPointF(13, 7.5), QPointF(16.5, 11));
    p.restore();
}

void drawEdit(QPainter& p) {
    drawPencil(p, 0, 0, 1);
}

void drawEditNote(QPainter& p) {
    p.drawLine(QPointF(3, 6), QPointF(14, 6));
    p.drawLine(QPointF(3, 10.5), QPointF(14, 10.5));
    p.drawLine(QPointF(3, 15), QPointF(8, 15));
    // At scale 0.6 with offset (9, 9), the pencil's 4..20 span lands at 11.4..21, in the lower
    // right below the three text lines.
    drawPencil(p, 9, 9, 0.6);
}

void drawBin(QPainter& p) {
    p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
    // The handle stands on the lid line; the can's path is left open, so its top edge is the lid
    // itself.
    p.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(15, 6.5)}));
    QPainterPath can;
    can.moveTo(6, 6.5);
    can.lineTo(7, 20.5);
    can.lineTo(17, 20.5);
    can.lineTo(18, 6.5);
    p.drawPath(can);
}

// delete adds two upright slats to the shared bin, while delete_forever adds a cross.
void drawDelete(QPainter& p) {
    drawBin(p);
    p.drawLine(QPointF(10, 10), QPointF(10, 17));
    p.drawLine(QPointF(14, 10), QPointF(14, 17));
}

void drawDeleteForever(QPainter& p) {
    drawBin(p);
    p.drawLine(QPointF(9.5, 10.5), QPointF(14.5, 16.5));
    p.drawLine(QPointF(14.5, 10.5), QPointF(9.5, 16.5));
}

void drawClose(QPainter& p) {
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
}

void drawAddComment(QPainter& p) {
    QPainterPath bubble;
    bubble.moveTo(4, 4);
    bubble.lineTo(20, 4);
    bubble.lineTo(20, 16);
    bubble.lineTo(8, 16);
    bubble.lineTo(4, 20);
    bubble.closeSubpath();
    p.drawPath(bubble);
    p.drawLine(QPointF(12, 7), QPointF(12, 13));
    p.drawLine(QPointF(9, 10), QPointF(15, 10));
}

void drawBrush(QPainter& p) {
    p.drawLine(QPointF(20, 4), QPointF(11, 13));
    QPainterPath tip;
    tip.moveTo(11, 13);
    tip.cubicTo(8, 11, 5, 13, 5.5, 16.5);
    tip.cubicTo(5.5, 18.5, 4.5, 19.5, 3.5, 20);
    tip.cubicTo(8, 21, 12.5, 19, 11, 13);
    p.drawPath(tip);
}

QPainterPath bookmarkShape() {
    QPainterPath mark;
    mark.moveTo(6, 3);
    mark.lineTo(18, 3);
    mark.lineTo(18, 21);
    mark.lineTo(12, 16.5);
    mark.lineTo(6, 21);
    mark.closeSubpath();
    return mark;
}

void drawBookmark(QPainter& p) {
    p.save();
    // The pen's colour becomes the fill; restore keeps that brush from spreading to other
    // drawings.
    p.setBrush(p.pen().color());
    p.drawPath(bookmarkShape());
    p.restore();
}

void drawBookmarkBorder(QPainter& p) {
    p.drawPath(bookmarkShape());
}

void drawList(QPainter& p) {
    for (double y : {6.0, 12.0, 18.0}) {
        // The bullet is a point whose size comes from the pen.
        p.drawPoint(QPointF(4, y));
        p.drawLine(QPointF(8, y), QPointF(20, y));
    }
}

void drawArrowForward(QPainter& p) {
    p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
}

void drawEraser(QPainter& p) {
    QPainterPath body;
    body.moveTo(3.5, 15);
    body.lineTo(13, 5.5);
    body.lineTo(20.5, 13);
    body.lineTo(13.5, 20);
    body.lineTo(8.5, 20);
    body.closeSubpath();
    p.drawPath(body);
    p.drawLine(QPointF(8, 10.5), QPointF(15.5, 18));
    p.drawLine(QPointF(13.5, 20), QPointF(21, 20));
}

void drawSweep(QPainter& p) {
    p.drawLine(QPointF(20, 3), QPointF(12, 11));
    QPainterPath broom;
    broom.moveTo(9, 9);
    broom.lineTo(15, 15);
    broom.lineTo(10, 21);
    broom.lineTo(3, 14);
    broom.closeSubpath();
    p.drawPath(broom);
    p.drawLine(QPointF(6.5, 17.5), QPointF(9, 15));
}

using Draw = void (*)(QPainter&);

const QHash<QString, Draw>& drawings() {
    // The table is a function-local static built once on first use; its keys are the names make
    // accepts.
    static const QHash<QString, Draw> table{
        {QStringLiteral("note_add"), drawNoteAdd},
        {QStringLiteral("edit_note"), drawEditNote},
        {QStringLiteral("edit"), drawEdit},
        {QStringLiteral("delete"), drawDelete},
        {QStringLiteral("delete_forever"), drawDeleteForever},
        {QStringLiteral("close"), drawClose},
        {QStringLiteral("add_comment"), drawAddComment},
        {QStringLiteral("brush"), drawBrush},
        {QStringLiteral("bookmark"), drawBookmark},
        {QStringLiteral("bookmark_border"), drawBookmarkBorder},
        {QStringLiteral("list"), drawList},
        {QStringLiteral("arrow_forward"), drawArrowForward},
        {QStringLiteral("eraser"), drawEraser},
        {QStringLiteral("sweep"), drawSweep},
    };
    return table;
}

} // namespace

QIcon AnnotationIcons::make(const QString& name, const QColor& colour, int size) {
    // An unknown name gives a null function, so no icon is rendered.
    const Draw draw = drawings().value(name, nullptr);
    if (!draw)
        return {};
    return CachedIcons::find("annotation", name, colour, size,
                             [&] { return LineIcon::render(draw, colour, size, 2.0); });
}

} // namespace lumaret
