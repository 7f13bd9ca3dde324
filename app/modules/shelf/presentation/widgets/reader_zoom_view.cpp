/*
 * Zooms and pans a content widget by resizing and moving it as a child rather than by scaling its
 * pixels. setTransform is the one place that clamps scale and offset, stores them, repositions the
 * content and emits transformChanged; zoomBy, setMaxScale and the wheel, pinch and drag handlers
 * all go through it. Ctrl+wheel reaches both the view itself and, through an event filter, the
 * content. Drag panning happens only in that filter, and only while the scale is above 1.
 */
#include "modules/shelf/presentation/widgets/reader_zoom_view.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace lumaret {

ReaderZoomView::ReaderZoomView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_AcceptTouchEvents);
}

void ReaderZoomView::setContent(QWidget* content) {
    if (_content)
        _content->removeEventFilter(this);
    _content = content;
    if (!_content)
        return;
    // Reparenting hides a widget in Qt, so it is shown again; the filter lets the view see the
    // content's wheel and mouse events.
    _content->setParent(this);
    _content->installEventFilter(this);
    _content->show();
    _place();
}

void ReaderZoomView::setMaxScale(double maxScale) {
    // Values below 1 become 1, and a current scale above the new limit is pulled down at once.
    _maxScale = std::max(1.0, maxScale);
    if (_scale > _maxScale)
        setTransform(_maxScale, _offset);
}

void ReaderZoomView::setTransform(double scale, QPointF offset) {
    const double s = std::clamp(scale, 1.0, _maxScale);
    // The content is width × s wide, so its left edge may range from width − width × s up to 0 and
    // it still covers the view. Example: width 400 at scale 2 allows x offsets from −400 to 0; at
    // scale 1 only 0.
    const double minX = width() - width() * s;
    const double minY = height() - height() * s;
    const QPointF o(std::clamp(offset.x(), std::min(minX, 0.0), 0.0),
                    std::clamp(offset.y(), std::min(minY, 0.0), 0.0));
    // An unchanged result emits nothing, so repeated input that clamps to the same values does not
    // signal.
    if (s == _scale && o == _offset)
        return;
    _scale = s;
    _offset = o;
    _place();
    emit transformChanged(_scale);
}

void ReaderZoomView::zoomBy(double factor, QPointF about) {
    const double target = std::clamp(_scale * factor, 1.0, _maxScale);
    // The content point under `about` stays under it.
    const QPointF contentPoint = (about - _offset) / _scale;
    // Example: at scale 1 and offset 0, zooming by 2 about (100, 50) gives offset (−100, −50), so
    // content point (100, 50) stays under the pointer; near an edge the offset clamp can shift it.
    setTransform(target, about - contentPoint * target);
}

void ReaderZoomView::_place() {
    if (!_content)
        return;
    _content->setGeometry(QRect(QPoint(qRound(_offset.x()), qRound(_offset.y())),
                                QSize(qRound(width() * _scale), qRound(height() * _scale))));
}

void ReaderZoomView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _place();
}

void ReaderZoomView::wheelEvent(QWheelEvent* event) {
    if (!_interactive || !(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    // One wheel notch is 120 units, so each notch zooms by 1.15 and a notch back by 1 / 1.15.
    // Without Ctrl the event is ignored and passes on to the parent.
    const double steps = event->angleDelta().y() / 120.0;
    zoomBy(std::pow(1.15, steps), event->position());
    event->accept();
}

bool ReaderZoomView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture && _interactive) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The pinch value is the change in scale since the last event, so a value of 0.1 zooms
            // by 1.1.
            zoomBy(1.0 + gesture->value(), mapFromGlobal(gesture->globalPosition()));
            return true;
        }
    }
    return QWidget::event(event);
}

bool ReaderZoomView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _content || !_interactive)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // The wheel's own position is in content coordinates, so the global position is mapped
            // into the view's.
            zoomBy(std::pow(1.15, wheel->angleDelta().y() / 120.0), mapFromGlobal(wheel->globalPosition()));
            return true;
        }
        break;
    }
    // While zoomed the page does not turn by drag (it reads the zoom flag); a drag pans instead.
    case QEvent::MouseButtonPress:
        if (_scale > 1.0) {
            _panning = true;
            // The press is consumed so the content never starts its own drag. Global positions are
            // used because the content moves under the pointer while panning, which would skew
            // positions local to it.
            _panFrom = static_cast<QMouseEvent*>(event)->globalPosition();
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (_panning) {
            const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition();
            setTransform(_scale, _offset + (at - _panFrom));
            _panFrom = at;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (_panning) {
            _panning = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lumaret
