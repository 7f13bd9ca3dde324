#include "platform/navigation/overlay_handle.h"

#include "platform/navigation/overlay_layer.h"

namespace lumaret {

OverlayHandle::OverlayHandle(OverlayLayer* layer, QWidget* content, QObject* parent)
    : QObject(parent), layer_(layer), content_(content) {
    // Content deleted by its owner (or by the page that made it) ends the overlay without a result.
    connect(content, &QObject::destroyed, this, [this] { close(); });
}

QWidget* OverlayHandle::layer() const {
    return layer_.data();
}

void OverlayHandle::close(const QVariant& result) {
    if (!result_->complete(result))
        return;
    if (OverlayLayer* layer = layer_.data()) {
        layer_ = nullptr;
        layer->detachHandle();
        layer->hide();
        layer->deleteLater();
    }
    emit finished(result);
    deleteLater();
}

void OverlayHandle::layerDestroyed() {
    layer_ = nullptr;
    close();
}

} // namespace lumaret
