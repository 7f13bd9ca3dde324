/*
 * Stacks a page's image, media layer and highlight layer as children that each fill the page, and
 * restacks them on every change and resize.
 */
#include "modules/shelf/presentation/widgets/reader_drawing_page.h"

#include "modules/shelf/presentation/widgets/media_overlay_layer.h"

namespace lumaret {

ReaderDrawingPage::ReaderDrawingPage(int page, QWidget* image, MediaOverlayLayer* media, QWidget* parent)
    : QWidget(parent), _page(page), _image(image), _media(media) {
    if (_image)
        _image->setParent(this);
    if (_media)
        _media->setParent(this);
    _stack();
}

void ReaderDrawingPage::setHighlightLayer(QWidget* layer) {
    // The old layer is deleted unless it is the same widget. The fields are QPointers, so a layer
    // deleted elsewhere becomes null and is skipped.
    if (_highlights && _highlights != layer)
        delete _highlights;
    _highlights = layer;
    if (_highlights)
        _highlights->setParent(this);
    _stack();
}

void ReaderDrawingPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _stack();
}

void ReaderDrawingPage::_stack() {
    // The order matters: each raise puts a layer above the one before, so highlights end on top.
    for (QWidget* layer : {_image.data(), static_cast<QWidget*>(_media.data()), _highlights.data()}) {
        if (!layer)
            continue;
        layer->setGeometry(rect());
        layer->raise();
        layer->show();
    }
}

} // namespace lumaret
