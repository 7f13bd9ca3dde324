#include "engine_view.h"

#include <QMetaObject>

namespace lumaret {

EngineView::EngineView(QWidget* parent) : QWidget(parent) {}

void EngineView::setNextFrameCallback(LumaretVoidCallback callback, void* userData) {
    frameCallback_ = callback;
    frameUserData_ = userData;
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
    if (frameCallback_ && !fireQueued_) {
        fireQueued_ = true;
        QMetaObject::invokeMethod(this, &EngineView::fireNextFrame, Qt::QueuedConnection);
    }
}

void EngineView::fireNextFrame() {
    fireQueued_ = false;
    LumaretVoidCallback callback = frameCallback_;
    void* userData = frameUserData_;
    frameCallback_ = nullptr;
    frameUserData_ = nullptr;
    if (callback)
        callback(userData);
}

} // namespace lumaret
