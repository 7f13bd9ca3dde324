/*
 * Implements each page's life: ensureLive calls the factory once, parents the widget and names it
 * by key(); release deletes it; setChild swaps the factory and rebuilds a live page in place,
 * keeping its geometry and visibility; capture renders the live widget, captureDetached renders a
 * throwaway widget made from the factory.
 */
#include "shared/widgets/page_flip/src/builders/page_flip_builder.h"

#include <QPainter>
#include <QWidget>

#include <memory>

namespace lumaret {

namespace {
QImage render(QWidget& page) {
    if (page.width() <= 0 || page.height() <= 0)
        return {};
    // Transparent fill and a ratio of 1 give one image pixel per logical pixel, with unpainted
    // areas left clear.
    QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    image.fill(Qt::transparent);
    page.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
} // namespace

PageFlipBuilder::PageFlipBuilder(int index, TurnController* controller, PageFactory child)
    : _index(index), _controller(controller), _child(std::move(child)) {}

PageFlipBuilder::~PageFlipBuilder() {
    release();
}

void PageFlipBuilder::setChild(PageFactory child) {
    _child = std::move(child);
    if (!isLive())
        return;
    // Read before release(), which deletes the widget these come from.
    QWidget* parent = _live->parentWidget();
    const QRect geometry = _live->geometry();
    const bool visible = _live->isVisibleTo(parent);
    release();
    if (QWidget* page = ensureLive(parent)) {
        page->setGeometry(geometry);
        page->setVisible(visible);
    }
}

QWidget* PageFlipBuilder::ensureLive(QWidget* parent) {
    if (_live)
        return _live;
    if (!_child)
        return nullptr;
    QWidget* page = _child();
    // A factory returning null leaves the page not live.
    if (!page)
        return nullptr;
    page->setParent(parent);
    page->setObjectName(key());
    _live = page;
    return page;
}

void PageFlipBuilder::release() {
    // The QPointer is null if the widget was already deleted elsewhere, and deleting null does
    // nothing.
    delete _live.data();
    _live = nullptr;
}

QImage PageFlipBuilder::capture() const {
    return _live ? render(*_live) : QImage();
}

QImage PageFlipBuilder::captureDetached(QWidget* parent, QSize size) const {
    if (!_child || size.isEmpty())
        return {};
    // unique_ptr deletes the temporary widget once it is rendered.
    std::unique_ptr<QWidget> page(_child());
    if (!page)
        return {};
    page->setParent(parent);
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->setGeometry(QRect(QPoint(), size));
    page->hide();
    return render(*page);
}

} // namespace lumaret
