#include "shared/widgets/page_flip/src/effects/page_flip_effect.h"

#include "shared/widgets/page_flip/src/turn_controller.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumaret {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kRadiusShare = 0.1; // of the page width
constexpr double kMaxShade = 0.35;
} // namespace

PageFlipEffect::PageFlipEffect(TurnController* controller, QImage snapshot, QColor backgroundColor,
                               QWidget* parent)
    : QWidget(parent), _controller(controller), _snapshot(std::move(snapshot)),
      _backgroundColor(backgroundColor) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    if (_controller)
        connect(_controller, &TurnController::valueChanged, this, qOverload<>(&QWidget::update));
}

void PageFlipEffect::setSnapshot(QImage snapshot) {
    if (snapshot.cacheKey() == _snapshot.cacheKey())
        return;
    _snapshot = std::move(snapshot);
    update();
}

void PageFlipEffect::paintEvent(QPaintEvent*) {
    if (!_controller)
        return;
    QPainter painter(this);
    paintCurl(painter, QSizeF(size()), _controller->value(), _snapshot, _backgroundColor);
}

QList<double> PageFlipEffect::slicePositions(double width, double value) {
    QList<double> positions;
    const double fold = width * value;
    const double r = kRadiusShare * width;
    const double halfRound = fold + r * kPi / 2;
    const double fullRound = fold + kPi * r;
    positions.reserve(static_cast<qsizetype>(width / kSliceWidth) + 4);
    for (double x = 0; x < fold; x += kSliceWidth)
        positions.append(x);
    for (double x = width; x >= fullRound; x -= kSliceWidth)
        positions.append(x);
    for (double x = std::min(width, fullRound); x >= halfRound; x -= kSliceWidth)
        positions.append(x);
    for (double x = fold; x < halfRound; x += kSliceWidth)
        positions.append(x);
    return positions;
}

CurlSlice PageFlipEffect::slice(double x, QSizeF size, double value, QSize imageSize) {
    const double W = size.width();
    const double H = size.height();
    const double imgW = imageSize.width();
    const double fold = W * value;
    const double r = kRadiusShare * W;
    const double s = kSliceWidth;

    CurlSlice out;
    const double left = x / W * imgW;
    const double right = std::min(imgW, left + imgW / W * s);
    out.source = QRectF(QPointF(left, 0), QPointF(right, imageSize.height()));

    double target = x;
    double lift = 0.0;
    if (x >= fold) {
        out.theta = (x - fold) / r;
        if (out.theta >= kPi) {
            target = fold - 2 * r - (x - fold - kPi * r);
        } else {
            target = fold - r + r * std::cos(out.theta);
            lift = r * std::sin(out.theta);
        }
    }
    // The part of the curl that rises towards the viewer is drawn wider and taller.
    const double h = 0.05 * H * lift / r;
    out.target = QRectF(QPointF(target, -h), QPointF(target + s * (1 + 0.1 * lift / r), H + h));
    if (out.theta > kPi / 2)
        out.shade = std::min(kMaxShade, (out.theta - kPi / 2) / (kPi / 2) * kMaxShade);
    return out;
}

void PageFlipEffect::paintCurl(QPainter& painter, QSizeF size, double value, const QImage& snapshot,
                               QColor backgroundColor) {
    const double W = size.width();
    const double H = size.height();
    if (snapshot.isNull() || W <= 0 || H <= 0)
        return;
    const double t = 1.0 - value;
    if (t >= 1.0)
        return;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (t <= 0.0) {
        painter.drawImage(QRectF(0, 0, W, H), snapshot, QRectF(snapshot.rect()));
        painter.restore();
        return;
    }

    QLinearGradient shadow(0, 0, W, 0);
    shadow.setColorAt(0.0, QColor::fromRgbF(0, 0, 0, static_cast<float>(0.2 * value)));
    shadow.setColorAt(0.2, QColor::fromRgbF(0, 0, 0, static_cast<float>(0.05 * value)));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    painter.fillRect(QRectF(0, 0, W, H), shadow);

    const QSize imageSize = snapshot.size();
    const bool fillsBackground = backgroundColor.alpha() > 0;
    for (const double x : slicePositions(W, value)) {
        const CurlSlice part = slice(x, size, value, imageSize);
        // A slice at the far edge takes no pixels from the snapshot and draws nothing.
        if (part.source.width() <= 0)
            continue;
        // A transparent background under a slice changes no pixel, so only a visible one is filled.
        if (fillsBackground)
            painter.fillRect(part.target, backgroundColor);
        painter.drawImage(part.target, snapshot, part.source);
        // Multiplying by black at opacity a and laying black at opacity a over the drawn slice give
        // the same pixels inside the slice (transparent ones included); the second needs no
        // filtered copy of the snapshot.
        if (part.shade > 0)
            painter.fillRect(part.target, QColor::fromRgbF(0, 0, 0, static_cast<float>(part.shade)));
    }
    painter.restore();
}

} // namespace lumaret
