#include "modules/shelf/presentation/widgets/reading_view_icons.h"
#include "shared/widgets/line_icon.h"

#include "modules/shelf/presentation/widgets/reader_icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace lumaret {

namespace {

void drawCamera(QPainter& p) {
    p.drawRoundedRect(QRectF(2.5, 6.5, 13, 11), 2, 2);
    p.drawPolygon(QPolygonF({QPointF(15.5, 10.5), QPointF(21.5, 7), QPointF(21.5, 17), QPointF(15.5, 13.5)}));
}

void drawCameraOff(QPainter& p) {
    drawCamera(p);
    p.drawLine(QPointF(3, 3), QPointF(21, 21));
}

void drawAutoFlip(QPainter& p) {
    p.drawArc(QRectF(3.5, 3.5, 17, 17), 100 * 16, 290 * 16);
    p.drawPolyline(QPolygonF({QPointF(8, 2.5), QPointF(10.5, 4), QPointF(8.5, 6.5)}));
    p.drawPolyline(QPolygonF({QPointF(12, 7.5), QPointF(12, 12), QPointF(15, 14)}));
}

void drawEdit(QPainter& p) {
    QPainterPath pen;
    pen.moveTo(4, 20);
    pen.lineTo(4.5, 16);
    pen.lineTo(15.5, 5);
    pen.lineTo(19, 8.5);
    pen.lineTo(8, 19.5);
    pen.closeSubpath();
    p.drawPath(pen);
    p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
}

void drawList(QPainter& p) {
    for (const double y : {6.0, 12.0, 18.0}) {
        p.drawPoint(QPointF(4.5, y));
        p.drawLine(QPointF(8.5, y), QPointF(20, y));
    }
}

QPainterPath bookmarkPath() {
    QPainterPath path;
    path.moveTo(6, 3.5);
    path.lineTo(18, 3.5);
    path.lineTo(18, 20.5);
    path.lineTo(12, 16.5);
    path.lineTo(6, 20.5);
    path.closeSubpath();
    return path;
}

void drawBookmark(QPainter& p) {
    p.save();
    p.setBrush(p.pen().color());
    p.drawPath(bookmarkPath());
    p.restore();
}

void drawBookmarkBorder(QPainter& p) {
    p.drawPath(bookmarkPath());
}

void drawMenu(QPainter& p) {
    for (const double y : {6.5, 12.0, 17.5})
        p.drawLine(QPointF(4, y), QPointF(20, y));
}

void drawSpeaker(QPainter& p) {
    p.save();
    p.setBrush(p.pen().color());
    p.drawPolygon(QPolygonF({QPointF(3.5, 9), QPointF(7.5, 9), QPointF(12, 4.5), QPointF(12, 19.5),
                             QPointF(7.5, 15), QPointF(3.5, 15)}));
    p.restore();
    p.drawArc(QRectF(9, 8, 8, 8), -60 * 16, 120 * 16);
    p.drawArc(QRectF(7, 4.5, 14, 15), -60 * 16, 120 * 16);
}

void drawDocument(QPainter& p) {
    QPainterPath sheet;
    sheet.moveTo(5.5, 2.5);
    sheet.lineTo(14, 2.5);
    sheet.lineTo(18.5, 7);
    sheet.lineTo(18.5, 21.5);
    sheet.lineTo(5.5, 21.5);
    sheet.closeSubpath();
    p.drawPath(sheet);
    p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
    p.drawLine(QPointF(8.5, 16), QPointF(15.5, 16));
}

void drawClose(QPainter& p) {
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
}

} // namespace

QIcon ReadingViewIcons::make(const QString& name, const QColor& colour, int size) {
    static const QHash<QString, void (*)(QPainter&)> kIcons{
        {QStringLiteral("videocam"), drawCamera},
        {QStringLiteral("videocam_off"), drawCameraOff},
        {QStringLiteral("auto_flip"), drawAutoFlip},
        {QStringLiteral("edit"), drawEdit},
        {QStringLiteral("list"), drawList},
        {QStringLiteral("bookmark"), drawBookmark},
        {QStringLiteral("bookmark_border"), drawBookmarkBorder},
        {QStringLiteral("menu"), drawMenu},
        {QStringLiteral("volume_up"), drawSpeaker},
        {QStringLiteral("description"), drawDocument},
        {QStringLiteral("close"), drawClose},
    };
    const auto draw = kIcons.value(name);
    if (!draw)
        return ReaderIcons::make(name, colour, size);
    return LineIcon::render(draw, colour, size, 2.0);
}

} // namespace lumaret
