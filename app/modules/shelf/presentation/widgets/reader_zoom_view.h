#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

namespace lumaret {

// The reader's zoom view around the page-flip view: the content is laid out at scale × the view's
// size and moved by the pan offset, so zoomed pages are drawn sharp rather than magnified. Ctrl +
// wheel and the touchpad's pinch zoom about the pointer; a drag pans while zoomed. Scale 1 is the
// identity; the largest scale is a setting (1 turns zooming off).
class ReaderZoomView : public QWidget {
    Q_OBJECT
public:
    explicit ReaderZoomView(QWidget* parent = nullptr);

    // Takes ownership; the content fills the view at scale 1.
    void setContent(QWidget* content);
    QWidget* content() const { return _content; }

    double scale() const { return _scale; }
    QPointF offset() const { return _offset; }
    // Clamped to 1 .. maxScale, the offset so the content always covers the view.
    void setTransform(double scale, QPointF offset);
    void resetTransform() { setTransform(1.0, {}); }
    // Zooms by factor about a point of the view.
    void zoomBy(double factor, QPointF about);

    void setMaxScale(double maxScale);
    void setInteractive(bool interactive) { _interactive = interactive; }
    bool isInteractive() const { return _interactive; }

signals:
    // After every change of the transformation, with its horizontal scale factor.
    void transformChanged(double scale);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void _place();

    QPointer<QWidget> _content;
    double _scale = 1.0;
    double _maxScale = 4.0;
    QPointF _offset;
    bool _interactive = true;
    bool _panning = false;
    QPointF _panFrom;
};

} // namespace lumaret
