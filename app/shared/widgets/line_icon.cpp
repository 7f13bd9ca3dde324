/*
 * Maps an icon name to a drawing function and hands CachedIcons::find the name, colour and size,
 * together with a lambda that renders the icon. Each drawing function strokes on a 24-unit grid
 * with whatever pen render sets, so the shapes carry no colour or size of their own. render paints
 * the glyph into transparent pixmaps at device pixel ratios 1 and 2 and puts both into one QIcon.
 */
#include "shared/widgets/line_icon.h"
#include "shared/widgets/cached_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace lumaret {

namespace {

// Every icon is drawn on a 24 × 24 grid and scaled.
void drawCompass(QPainter& p) {
    p.drawEllipse(QRectF(3, 3, 18, 18));
    QPainterPath needle;
    // The needle is a closed quadrilateral that points up-right and down-left from the centre.
    needle.moveTo(15.5, 8.5);
    needle.lineTo(13.5, 13.5);
    needle.lineTo(8.5, 15.5);
    needle.lineTo(10.5, 10.5);
    needle.closeSubpath();
    p.drawPath(needle);
}

void drawTablet(QPainter& p) {
    p.drawRoundedRect(QRectF(5, 2.5, 14, 19), 2, 2);
    p.drawLine(QPointF(10, 18.5), QPointF(14, 18.5));
}

void drawDownload(QPainter& p) {
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.drawLine(QPointF(12, 7), QPointF(12, 14));
    p.drawPolyline(QPolygonF({QPointF(9, 11.5), QPointF(12, 14.5), QPointF(15, 11.5)}));
    p.drawLine(QPointF(8.5, 17), QPointF(15.5, 17));
}

void drawBook(QPainter& p) {
    QPainterPath left;
    left.moveTo(12, 6.5);
    left.cubicTo(9.5, 5, 6, 4.5, 2.5, 5);
    left.lineTo(2.5, 19);
    left.cubicTo(6, 18.5, 9.5, 19, 12, 20.5);
    QPainterPath right;
    right.moveTo(12, 6.5);
    right.cubicTo(14.5, 5, 18, 4.5, 21.5, 5);
    right.lineTo(21.5, 19);
    right.cubicTo(18, 18.5, 14.5, 19, 12, 20.5);
    p.drawPath(left);
    p.drawPath(right);
    p.drawLine(QPointF(12, 6.5), QPointF(12, 20.5));
}

void drawPerson(QPainter& p) {
    p.drawEllipse(QRectF(8, 3.5, 8, 8));
    QPainterPath body;
    body.moveTo(4, 21);
    body.cubicTo(4, 16, 8, 14, 12, 14);
    body.cubicTo(16, 14, 20, 16, 20, 21);
    p.drawPath(body);
}

void drawEye(QPainter& p) {
    QPainterPath lids;
    lids.moveTo(2, 12);
    lids.cubicTo(5, 6.5, 8.5, 5, 12, 5);
    lids.cubicTo(15.5, 5, 19, 6.5, 22, 12);
    lids.cubicTo(19, 17.5, 15.5, 19, 12, 19);
    lids.cubicTo(8.5, 19, 5, 17.5, 2, 12);
    p.drawPath(lids);
    p.drawEllipse(QPointF(12, 12), 3.2, 3.2);
}

void drawApps(QPainter& p) {
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            p.fillRect(QRectF(4 + column * 6, 4 + row * 6, 4, 4), p.pen().color());
    }
}

void drawEyeOff(QPainter& p) {
    drawEye(p);
    // The slash is drawn over the open eye, from corner to corner.
    p.drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
}

} // namespace

QIcon LineIcon::make(const QString& name, const QColor& colour, int size) {
    Draw draw = nullptr;
    if (name == QLatin1String("compass"))
        draw = drawCompass;
    else if (name == QLatin1String("tablet"))
        draw = drawTablet;
    else if (name == QLatin1String("download"))
        draw = drawDownload;
    else if (name == QLatin1String("book"))
        draw = drawBook;
    else if (name == QLatin1String("person"))
        draw = drawPerson;
    else if (name == QLatin1String("apps"))
        draw = drawApps;
    else if (name == QLatin1String("eye"))
        draw = drawEye;
    else if (name == QLatin1String("eye_off"))
        draw = drawEyeOff;
    // An unknown name, or a size of zero or less, returns an empty icon before any cache lookup.
    if (!draw || size <= 0)
        return {};
    return CachedIcons::find("line", name, colour, size, [&] { return render(draw, colour, size); });
}

QIcon LineIcon::render(const Draw& draw, const QColor& colour, int size, qreal penWidth) {
    if (!draw || size <= 0)
        return {};
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        // At size 24 the 2x pixmap is 48 × 48 device pixels; with ratio 2 it still measures 24
        // logical pixels.
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The scale maps the 24-unit grid onto the icon and scales the pen as well: at size 48 the
        // default 1.8 strokes 3.6 logical pixels.
        painter.scale(size / 24.0, size / 24.0);
        painter.setPen(QPen(colour, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        draw(painter);
        // Painting ends before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace lumaret
