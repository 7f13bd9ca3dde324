#include "platform/navigation/overlay_handle.h"

#include "platform/navigation/overlay_layer.h"

namespace lumaret {

OverlayHandle::OverlayHandle(OverlayLayer* layer, QWidget* content, QObject* parent)
    : QObject(parent), _layer(layer), _content(content) {
    // Content deleted by its owner (or by the page that made it) ends the overlay without a result.
    connect(content, &QObject::destroyed, this, [this] { close(); });
}

QWidget* OverlayHandle::layer() const {
    return _layer.data();
}

void OverlayHandle::close(const QVariant& result) {
    if (!_result->complete(result))
        return;
    if (OverlayLayer* layer = _layer.data()) {
        _layer = nullptr;
        layer->detachHandle();
        layer->hide();
        layer->deleteLater();
    }
    emit finished(result);
    deleteLater();
}

void OverlayHandle::layerDestroyed() {
    _layer = nullptr;
    close();
}

} // namespace lumaret
