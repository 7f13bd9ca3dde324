/*
 * Turns stroke fractions into smoothed paths and draws the stored strokes, then the live one.
 * shouldRepaint() compares by identity so a layer can skip rebuilding its cached picture.
 */
#include "modules/shelf/presentation/widgets/highlight_painter.h"

#include <QPainter>

namespace lumaret {

HighlightPainter::HighlightPainter(QList<HighlightLine> lines,
                                   std::shared_ptr<const HighlightLine> currentLine)
    : _lines(std::move(lines)), _currentLine(std::move(currentLine)) {}

QPainterPath HighlightPainter::strokePath(const HighlightLine& line, const QSizeF& size) {
    QPainterPath path;
    const QList<QPointF>& points = line.points;
    if (points.size() < 2)
        return path;
    const auto scaled = [&](const QPointF& p) {
        return QPointF(p.x() * size.width(), p.y() * size.height());
    };
    path.moveTo(scaled(points.first()));
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        const QPointF control = scaled(points[i]);
        const QPointF next = scaled(points[i + 1]);
        // For points (0,0), (0.5,0.5), (1,0) at 100 × 100, the curves end at (25,25) and (75,25),
        // then a line runs to (100,0). The first curve's control equals its start, so that piece
        // is straight.
        path.quadTo(control, (control + next) / 2);
    }
    path.lineTo(scaled(points.last()));
    return path;
}

void HighlightPainter::paint(QPainter& painter, const QSizeF& size) const {
    const auto draw = [&](const HighlightLine& line) {
        if (line.points.size() < 2)
            return;
        painter.setPen(QPen(line.color, line.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
        painter.drawPath(strokePath(line, size));
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // With no brush the open path is only stroked, never filled.
    painter.setBrush(Qt::NoBrush);
    for (const HighlightLine& line : _lines)
        draw(line);
    if (_currentLine)
        draw(*_currentLine);
    painter.restore();
}

bool HighlightPainter::shouldRepaint(const HighlightPainter& old) const {
    // Comparing the data pointer and the size catches a replaced list without comparing every
    // point.
    const bool sameLines = _lines.constData() == old._lines.constData() && _lines.size() == old._lines.size();
    return !(sameLines && _currentLine == old._currentLine);
}

} // namespace lumaret
