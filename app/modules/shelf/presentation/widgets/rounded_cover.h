#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSize>

namespace lumaret {

// The face of a shelf tile with its corners rounded by 2 px: the decoded cover cut to the tile's
// shape once, when it arrives or the tile changes size, so a repaint only blits it. Before a cover
// is there, the light grey box with its loading mark, or the grey box of a cover that failed:
// those are one picture per tile size, shared.
class RoundedCover {
public:
    static constexpr double kRadius = 2;

    // The tile's rounded outline.
    static QPainterPath shape(const QRectF& tile);
    // A picture of `tile` size: `cover` drawn into `target` (tile coordinates; it may reach past
    // the tile) and cut to the rounded shape, transparent outside it.
    static QImage make(const QImage& cover, QSize tile, const QRectF& target, qreal devicePixelRatio);
    static QImage loading(QSize tile, qreal devicePixelRatio);
    static QImage failed(QSize tile, qreal devicePixelRatio);

    // Forgets the shared loading and failure faces (tests).
    static void clear();
};

} // namespace lumaret
