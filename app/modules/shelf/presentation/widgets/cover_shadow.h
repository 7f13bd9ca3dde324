#pragma once

#include <QPixmap>
#include <QRectF>
#include <QSize>

class QPainter;

namespace lumaret {

// The soft shadow under a shelf tile: four stacked rounded rectangles that darken and spread while
// the tile is pressed. At rest and fully pressed it is one pixmap per tile size, drawn once and
// shared by every tile of that size; the frames of the press animation in between draw it anew.
class CoverShadow {
public:
    // The pixmap reaches this far beyond the tile on every side.
    static constexpr int kPad = 8;

    // Draws the shadow of `tile` for a press of `press` (0 at rest, 1 pressed).
    static void paint(QPainter& painter, const QRectF& tile, double press);
    // The shared shadow of a tile `size` at rest (`pressed` false) or pressed, for a device pixel
    // ratio; its top-left corner goes kPad left of and above the tile's.
    static QPixmap pixmap(QSize size, bool pressed, qreal devicePixelRatio);
    // Draws the shadow of `tile` (whole pixels) from the shared pixmaps when `press` is 0 or 1.
    static void draw(QPainter& painter, const QRect& tile, double press, qreal devicePixelRatio);

    // How many shadow pixmaps are held, and forgetting them (tests).
    static int cachedCount();
    static void clear();
};

} // namespace lumaret
