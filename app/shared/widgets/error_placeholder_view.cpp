/*
 * Paints the surface colour over the whole widget, then a red ring centred in it, with an
 * exclamation mark made of a stroke and a dot.
 */
#include "shared/widgets/error_placeholder_view.h"

#include <QPainter>

namespace lumaret {

ErrorPlaceholderView::ErrorPlaceholderView(QWidget* parent) : QWidget(parent) {
    setLayoutDirection(Qt::LeftToRight);
}

void ErrorPlaceholderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(surfaceColor));
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor redAccent(0xFF, 0x52, 0x52);
    // Each side is inset by 2, so iconSize 40 gives a 36-wide circle whose 3.5 pen stays inside
    // the 40 square; at 200 × 100 the circle spans (82, 32) to (118, 68).
    const QRectF circle(width() / 2.0 - iconSize / 2.0 + 2, height() / 2.0 - iconSize / 2.0 + 2, iconSize - 4,
                        iconSize - 4);
    QPen pen(redAccent);
    pen.setWidthF(3.5);
    painter.setPen(pen);
    painter.drawEllipse(circle);
    // The exclamation mark of the "error outline" icon.
    const QPointF c = circle.center();
    painter.drawLine(QPointF(c.x(), c.y() - 9), QPointF(c.x(), c.y() + 3));
    painter.setBrush(redAccent);
    painter.drawEllipse(QPointF(c.x(), c.y() + 9), 1.8, 1.8);
}

} // namespace lumaret
