/*
 * Draws a three-quarter arc whose position is computed from the clock at paint time rather than
 * stored, so a 33 ms timer only has to ask for repaints, and it does so just while the ring is
 * shown.
 */
#include "shared/widgets/progress_ring.h"

#include "platform/async/clock.h"

#include <QPainter>

namespace lumaret {

ProgressRing::ProgressRing(int diameter, qreal stroke, QColor color, QWidget* parent)
    : QWidget(parent), _stroke(stroke), _color(color) {
    setObjectName(QStringLiteral("progressRing"));
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _frames.setInterval(33);
    connect(&_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

int ProgressRing::angle() const {
    // Multiplying before dividing keeps integer precision: at 1250 ms, 250 * 360 / 1000 gives 90
    // degrees.
    return static_cast<int>(Clock::current().nowMs() % kTurnMs * 360 / kTurnMs);
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(_color, _stroke, Qt::SolidLine, Qt::RoundCap));
    // A half-stroke inset keeps the round-capped pen inside the widget's edges.
    const qreal inset = _stroke / 2;
    // Qt counts angles anticlockwise from three o'clock in sixteenths of a degree.
    painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), (90 - angle()) * 16, -270 * 16);
}

void ProgressRing::showEvent(QShowEvent*) {
    _frames.start();
}

void ProgressRing::hideEvent(QHideEvent*) {
    _frames.stop();
}

} // namespace lumaret
