#pragma once

#include "shared/widgets/page_flip/src/turn_controller.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <QWidget>

class QPainter;

namespace lumaret {

// One 2-px slice of a curling page: where it comes from in the snapshot, where it lands on the
// page, how far round the cylinder it is and how dark it is drawn.
struct CurlSlice {
    QRectF source;
    QRectF target;
    double theta = 0.0;
    double shade = 0.0;
};

// The turning page: paints the page's snapshot as a paper curl at its controller's value and
// repaints on every change of it. Transparent for the mouse, so drags and taps reach the view.
class PageFlipEffect : public QWidget {
    Q_OBJECT
public:
    // Borrows the controller (the flip view's state owns it).
    PageFlipEffect(TurnController* controller, QImage snapshot, QColor backgroundColor,
                   QWidget* parent = nullptr);

    void setSnapshot(QImage snapshot);
    const QImage& snapshot() const { return _snapshot; }
    TurnController* controller() const { return _controller; }

    static constexpr double kSliceWidth = 2.0;

    // Paints `snapshot` as a page of `size` turned to `value` (1.0 flat, 0.0 turned away) into
    // (0, 0, size) of `painter`. Pure: it reads nothing but its arguments and leaves the painter's
    // state as it found it, so it runs the same on a widget and on a QImage. `sideways` may hold
    // transposed(snapshot), made once per snapshot; without it every frame makes its own.
    static void paintCurl(QPainter& painter, QSizeF size, double value, const QImage& snapshot,
                          QColor backgroundColor = Qt::transparent, const QImage& sideways = QImage());

    // The image turned on its side: pixel (x, y) moves to (y, x).
    static QImage transposed(const QImage& image);

    // The page positions x of the slices in the order they are painted, for a page `width` wide
    // turned to `value` strictly between 0 and 1: the flat part left of the fold, the flat back
    // from the far edge inwards, the back half of the cylinder downwards from its top, and last
    // the front half rising from the fold towards the viewer, which lies over everything else.
    static QList<double> slicePositions(double width, double value);

    // The slice at page position x of a page of `size` turned to `value`, from a snapshot of
    // `imageSize` pixels.
    static CurlSlice slice(double x, QSizeF size, double value, QSize imageSize);

    // `target` with its left and right edges moved to the nearest device pixel edges under
    // `toDevice` (a scale and a move; any other transform leaves it as it is). Slices drawn so
    // meet without a seam: at 1.25 or 1.5 device pixels per logical pixel a 2-px slice would end
    // inside a device pixel, which the next slice then only half covers, letting what lies under
    // the page show through between them.
    static QRectF alignedToPixels(const QRectF& target, const QTransform& toDevice);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<TurnController> _controller;
    QImage _snapshot;
    QImage _sideways;
    QColor _backgroundColor;
};

} // namespace lumaret
