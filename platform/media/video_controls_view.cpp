/*
 * Paints the player's current frame, a spinning placeholder while no frame is there, and a bottom
 * bar with a play/pause icon and a seek slider, all in design coordinates that toWidget stretches
 * to the widget. It repaints on the player's changed and frameReady signals, on the controller's
 * disposed signal and on spinner ticks. Presses are mapped back into design space: the button
 * toggles playback, the track starts a drag that seeks as the pointer moves, and any other press
 * is ignored so the widget underneath receives it.
 */
#include "platform/media/video_controls_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace lumaret {

namespace {
constexpr double kBarHeight = 48;
constexpr double kBarPadding = 12;
} // namespace

VideoControlsView::VideoControlsView(VideoControlsController* controller, Style style, QWidget* parent)
    : QWidget(parent), _controller(controller), _style(style) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(true);
    // At 30 degrees every 50 ms, the arc makes a full turn in 12 ticks, or 600 ms.
    _spinner.setInterval(50);
    connect(&_spinner, &QTimer::timeout, this, [this] {
        _spinnerAngle = (_spinnerAngle + 30) % 360;
        update();
    });
    if (!_controller)
        return;
    if (VideoPlayer* player = _controller->player()) {
        connect(player, &VideoPlayer::changed, this, qOverload<>(&QWidget::update));
        connect(player, &VideoPlayer::frameReady, this, qOverload<>(&QWidget::update));
    }
    connect(_controller, &VideoControlsController::disposed, this, qOverload<>(&QWidget::update));
}

// Hidden until the player is initialised; after that it shows while hovered, dragging or not
// playing, so a playing video hides its bar once the pointer leaves.
bool VideoControlsView::controlsShown() const {
    const VideoPlayer* player = _controller ? _controller->player() : nullptr;
    if (!player || !player->value().isInitialized)
        return false;
    return _hovered || _dragging || !player->value().isPlaying;
}

// A disposed controller or a missing player shows the spinner, and a player without a picture
// never does; otherwise it shows until currentFrame is non-null.
bool VideoControlsView::showsPlaceholder() const {
    const VideoPlayer* player = _controller && !_controller->isDisposed() ? _controller->player() : nullptr;
    if (player && !player->value().hasPicture)
        return false;
    return !player || player->currentFrame().isNull();
}

// With the default style, top = 562.5 - 48 + 12 = 526.5, which gives a 24-unit square at x 12.
QRectF VideoControlsView::playButtonRect() const {
    const QSizeF d = _style.designSize;
    const double top = d.height() - kBarHeight + (kBarHeight - _style.iconSize) / 2;
    return QRectF(kBarPadding, top, _style.iconSize, _style.iconSize);
}

// Runs from after the button to before the right padding, inset by the thumb radius so the handle
// fits at both ends. The default style gives left 54, right 982, width 928, centred at y 538.5.
QRectF VideoControlsView::trackRect() const {
    const QSizeF d = _style.designSize;
    const double left = kBarPadding * 2 + _style.iconSize + _style.thumbRadius;
    const double right = d.width() - kBarPadding - _style.thumbRadius;
    const double centre = d.height() - kBarHeight / 2;
    return QRectF(left, centre - _style.trackHeight / 2, std::max(0.0, right - left), _style.trackHeight);
}

// An empty design size falls back to the identity transform. Each axis is scaled on its own, so a
// widget of another aspect ratio stretches the picture.
QTransform VideoControlsView::toWidget() const {
    const QSizeF d = _style.designSize;
    if (d.width() <= 0 || d.height() <= 0)
        return {};
    return QTransform::fromScale(width() / d.width(), height() / d.height());
}

QPointF VideoControlsView::toDesign(const QPointF& widgetPoint) const {
    return toWidget().inverted().map(widgetPoint);
}

// Layers the frame, then the placeholder, then the bar. The frame fills the whole design area
// whatever its own aspect ratio.
void VideoControlsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(toWidget());
    const QRectF area(QPointF(0, 0), _style.designSize);
    VideoPlayer* player = _controller && !_controller->isDisposed() ? _controller->player() : nullptr;
    const QImage frame = player ? player->currentFrame() : QImage();
    if (!frame.isNull())
        painter.drawImage(area, frame);
    if (showsPlaceholder())
        paintPlaceholder(painter);
    else
        _spinner.stop();
    if (controlsShown())
        paintBar(painter);
}

void VideoControlsView::paintPlaceholder(QPainter& painter) {
    // A transparent box with a centred spinner until the first frame is there.
    if (!_spinner.isActive() && isVisible())
        _spinner.start();
    const VideoControlsController::Options o =
        _controller ? _controller->options() : VideoControlsController::Options{};
    const double side = 36;
    const QRectF box(_style.designSize.width() / 2 - side / 2, _style.designSize.height() / 2 - side / 2,
                     side, side);
    QPen pen(o.placeholderSpinnerColor, o.placeholderSpinnerStrokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, and the start is negated so the 270-degree arc turns
    // clockwise as the angle grows.
    painter.drawArc(box, -_spinnerAngle * 16, 270 * 16);
}

// Reached only when controlsShown held, which needs a controller and a player. The shade covers
// 1.5 bar heights (72 design units) and fades down to black at alpha 140.
void VideoControlsView::paintBar(QPainter& painter) {
    VideoPlayer* player = _controller->player();
    const VideoPlayerValue& v = player->value();
    const VideoProgressColors& c = _controller->options().colors;
    const QSizeF d = _style.designSize;
    QLinearGradient shade(0, d.height() - kBarHeight * 1.5, 0, d.height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 140));
    painter.fillRect(QRectF(0, d.height() - kBarHeight * 1.5, d.width(), kBarHeight * 1.5), shade);

    // Play or pause icon.
    const QRectF icon = playButtonRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(_style.iconColor);
    if (v.isPlaying) {
        // For a 24-unit icon, each bar is 7.5 wide and sits 4.8 in from its side.
        const double w = icon.width() / 3.2;
        painter.drawRect(QRectF(icon.left() + icon.width() * 0.2, icon.top() + icon.height() * 0.15, w,
                                icon.height() * 0.7));
        painter.drawRect(QRectF(icon.right() - icon.width() * 0.2 - w, icon.top() + icon.height() * 0.15, w,
                                icon.height() * 0.7));
    } else {
        QPainterPath triangle;
        triangle.moveTo(icon.left() + icon.width() * 0.25, icon.top() + icon.height() * 0.15);
        triangle.lineTo(icon.right() - icon.width() * 0.1, icon.center().y());
        triangle.lineTo(icon.left() + icon.width() * 0.25, icon.bottom() - icon.height() * 0.15);
        triangle.closeSubpath();
        painter.drawPath(triangle);
    }

    // The seek slider: background, buffered, played, handle.
    const QRectF track = trackRect();
    // A duration of 0 gives 0. For example, 30000 of 120000 ms gives 0.25, which puts the handle
    // at 54 + 232 = 286 on the default track.
    const double fraction =
        v.durationMs > 0 ? std::clamp(double(v.positionMs) / double(v.durationMs), 0.0, 1.0) : 0.0;
    const double radius = track.height() / 2;
    painter.setBrush(c.background);
    painter.drawRoundedRect(track, radius, radius);
    painter.setBrush(c.buffered);
    painter.drawRoundedRect(
        QRectF(track.topLeft(), QSizeF(track.width() * std::clamp(v.buffered, 0.0, 1.0), track.height())),
        radius, radius);
    painter.setBrush(c.played);
    painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * fraction, track.height())), radius,
                            radius);
    painter.setBrush(c.handle);
    painter.drawEllipse(QPointF(track.left() + track.width() * fraction, track.center().y()),
                        _style.thumbRadius, _style.thumbRadius);
}

void VideoControlsView::seekToDesignX(double x) {
    VideoPlayer* player = _controller->player();
    const QRectF track = trackRect();
    if (!player || track.width() <= 0)
        return;
    // On the default track, x = 518 gives (518 - 54) / 928 = 0.5, half the duration; the width
    // check above keeps this from dividing by zero.
    const double fraction = std::clamp((x - track.left()) / track.width(), 0.0, 1.0);
    _controller->seekTo(static_cast<qint64>(fraction * double(player->value().durationMs)));
}

void VideoControlsView::mousePressEvent(QMouseEvent* event) {
    if (!_controller || _controller->isDisposed() || !controlsShown()) {
        event->ignore(); // the area underneath takes the tap
        return;
    }
    const QPointF p = toDesign(event->position());
    // The button answers 8 units beyond its square. The slider's grab area widens by the thumb
    // radius and reaches half a bar height above and below the track.
    if (playButtonRect().adjusted(-8, -8, 8, 8).contains(p)) {
        _controller->togglePlayPause();
        event->accept();
        return;
    }
    const QRectF grab =
        trackRect().adjusted(-_style.thumbRadius, -kBarHeight / 2, _style.thumbRadius, kBarHeight / 2);
    if (grab.contains(p)) {
        _dragging = true;
        seekToDesignX(p.x());
        event->accept();
        return;
    }
    event->ignore();
}

void VideoControlsView::mouseMoveEvent(QMouseEvent* event) {
    if (_dragging)
        seekToDesignX(toDesign(event->position()).x());
    QWidget::mouseMoveEvent(event);
}

void VideoControlsView::mouseReleaseEvent(QMouseEvent* event) {
    if (_dragging) {
        // The repaint lets the bar hide when the video plays and the pointer is away.
        _dragging = false;
        update();
        event->accept();
        return;
    }
    event->ignore();
}

void VideoControlsView::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void VideoControlsView::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace lumaret
