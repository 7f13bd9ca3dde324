#pragma once

#include <QPointer>
#include <QWidget>

namespace lumaret {

class MediaOverlayLayer;

// One page of the reader as the flip view shows it: the page image at the bottom, the page's
// media areas in the middle and the highlight strokes on top, all filling the page's box.
class ReaderDrawingPage : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of both; either may be null.
    ReaderDrawingPage(int page, QWidget* image, MediaOverlayLayer* media, QWidget* parent = nullptr);

    int pageIndex() const { return _page; }
    QWidget* image() const { return _image; }
    MediaOverlayLayer* mediaLayer() const { return _media; }
    // The top layer; replaces an earlier one.
    void setHighlightLayer(QWidget* layer);
    QWidget* highlightLayer() const { return _highlights; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _stack();

    int _page;
    QPointer<QWidget> _image;
    QPointer<MediaOverlayLayer> _media;
    QPointer<QWidget> _highlights;
};

} // namespace lumaret
