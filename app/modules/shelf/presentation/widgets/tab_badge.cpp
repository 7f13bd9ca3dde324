#include "modules/shelf/presentation/widgets/tab_badge.h"

#include <QPainter>

#include <algorithm>

namespace lumaret {

TabBadge::TabBadge(QWidget* parent) : QLabel(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void TabBadge::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kColour);
        // As on the other platforms, corners larger than half the box meet as a pill.
        const QRectF box = QRectF(rect());
        const qreal radius = std::min({kCornerRadius, box.width() / 2, box.height() / 2});
        painter.drawRoundedRect(box, radius, radius);
    }
    QLabel::paintEvent(event);
}

} // namespace lumaret
