#include "shared/widgets/splash_view.h"

#include <QPainter>
#include <QTimerEvent>

namespace lumaret {

SplashView::SplashView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void SplashView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int size = 36;
    const QRectF ring(width() / 2.0 - size / 2.0, height() / 2.0 - size / 2.0, size, size);
    QPen pen{QColor::fromRgba(indicatorColor)};
    pen.setWidthF(4.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // A quarter-turn arc that rotates: the usual indeterminate indicator.
    painter.drawArc(ring, -_angle * 16, 270 * 16);
}

// The animation only runs while the splash is visible, so a hidden splash costs nothing.
void SplashView::showEvent(QShowEvent*) {
    if (!_timerId)
        _timerId = startTimer(16);
}

void SplashView::hideEvent(QHideEvent*) {
    if (_timerId)
        killTimer(_timerId);
    _timerId = 0;
}

void SplashView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != _timerId)
        return;
    _angle = (_angle + 6) % 360;
    update();
}

} // namespace lumaret
