#pragma once

#include "modules/shelf/presentation/widgets/highlight_line.h"

#include <QList>
#include <QPainterPath>
#include <QSizeF>

#include <memory>

class QPainter;

namespace lumaret {

// Paints one page's highlight strokes: the stored ones, then the stroke being drawn. Each stroke
// of at least two points is one path in its colour and width (logical pixels) with round caps:
// from the first point, a quadratic curve to the midpoint of each pair of neighbours with the
// earlier point as control, then a straight line to the last point; points are scaled by the
// drawn size. Strokes of one point are stored but never drawn.
class HighlightPainter {
public:
    HighlightPainter() = default;
    HighlightPainter(QList<HighlightLine> lines, std::shared_ptr<const HighlightLine> currentLine);

    void paint(QPainter& painter, const QSizeF& size) const;
    // False only when the other painter holds the very same list and the very same stroke in
    // progress: strokes never change in place, so identity tells what changed.
    bool shouldRepaint(const HighlightPainter& old) const;

    const QList<HighlightLine>& lines() const { return _lines; }
    const std::shared_ptr<const HighlightLine>& currentLine() const { return _currentLine; }

    // The path of one stroke at a drawn size (empty below two points).
    static QPainterPath strokePath(const HighlightLine& line, const QSizeF& size);

private:
    QList<HighlightLine> _lines;
    std::shared_ptr<const HighlightLine> _currentLine;
};

} // namespace lumaret
