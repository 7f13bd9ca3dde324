#include "engine_view.h"

#include <QMetaObject>

namespace lumaret {

EngineView::EngineView(QWidget* parent) : QWidget(parent) {}

void EngineView::setNextFrameCallback(LumaretVoidCallback callback, void* userData) {
    _frameCallback = callback;
    _frameUserData = userData;
}

void EngineView::forceRedraw() {
    if (isVisible())
        repaint();
    else
        grab(); // renders the whole view without showing it; the picture itself is not needed
}

void EngineView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The callback may show or resize this window: run it after painting, not inside it.
    if (_frameCallback && !_fireQueued) {
        _fireQueued = true;
        QMetaObject::invokeMethod(this, &EngineView::fireNextFrame, Qt::QueuedConnection);
    }
}

void EngineView::fireNextFrame() {
    _fireQueued = false;
    LumaretVoidCallback callback = _frameCallback;
    void* userData = _frameUserData;
    _frameCallback = nullptr;
    _frameUserData = nullptr;
    if (callback)
        callback(userData);
}

} // namespace lumaret
