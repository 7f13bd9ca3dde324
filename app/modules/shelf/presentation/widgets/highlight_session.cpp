/*
 * Holds the reading page's pen and eraser state and turns a drag, through panStart, panUpdate and
 * panEnd in that order, into stroke edits. The pen replaces its live stroke with a fresh immutable
 * pointer on each point and saves it on release. The eraser removes touched strokes from
 * pageHighlights in memory while dragging and has the controller rewrite the page's rows on
 * release.
 */
#include "modules/shelf/presentation/widgets/highlight_session.h"

#include "modules/shelf/presentation/controllers/book_reader_controller.h"

#include "platform/async/fire_and_forget.h"

#include <algorithm>
#include <cmath>

namespace lumaret {

namespace {

QPointF fraction(const QPointF& position, const QSizeF& size) {
    // A non-positive size would divide by zero, so such a layer maps every position to the origin.
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    return QPointF(position.x() / size.width(), position.y() / size.height());
}

} // namespace

QList<QColor> HighlightSession::penColors() {
    // Every pen colour has alpha 0x80, half opaque; the first one is the default pen.
    return {QColor(0xFF, 0xEB, 0x3B, 0x80), QColor(0x4C, 0xAF, 0x50, 0x80), QColor(0x21, 0x96, 0xF3, 0x80),
            QColor(0xE9, 0x1E, 0x63, 0x80), QColor(0xFF, 0x98, 0x00, 0x80)};
}

HighlightSession::HighlightSession(BookReaderController& reader, QObject* parent)
    : QObject(parent), _reader(&reader), _penColor(penColors().first()) {}

void HighlightSession::setPenMode() {
    _penMode = true;
    _eraserMode = false;
    emit modesChanged();
}

void HighlightSession::setEraserMode() {
    _eraserMode = true;
    _penMode = false;
    emit modesChanged();
}

void HighlightSession::setPenColor(const QColor& color) {
    _penColor = color;
    emit penChanged();
}

void HighlightSession::setStrokeWidth(double width) {
    _strokeWidth = width;
    emit penChanged();
}

std::shared_ptr<const HighlightLine> HighlightSession::currentStroke(int page) const {
    // Only the page where the drag started gets the live stroke; every other page gets null.
    return _activePage == page ? _currentStroke : nullptr;
}

void HighlightSession::panStart(int page, const QPointF& position, const QSizeF& size) {
    if (_eraserMode) {
        _activePage = page;
        return;
    }
    if (!_penMode)
        return;
    _activePage = page;
    // The first point may lie outside the page when the drag began there.
    _currentStroke = std::make_shared<const HighlightLine>(
        HighlightLine{{fraction(position, size)}, _penColor, _strokeWidth});
    emit currentStrokeChanged(page);
}

void HighlightSession::panUpdate(const QPointF& position, const QSizeF& size) {
    if (!_reader)
        return;
    // _activePage must be set, so moves without a pen-mode panStart add nothing.
    if (_penMode && _currentStroke && _activePage) {
        const QPointF p = fraction(position, size);
        HighlightLine next = *_currentStroke;
        // Later points are clamped into the page (0..1), unlike the first one.
        next.points.append(QPointF(std::clamp(p.x(), 0.0, 1.0), std::clamp(p.y(), 0.0, 1.0)));
        // A new pointer rather than an edit in place lets HighlightPainter::shouldRepaint() see
        // the change by identity.
        _currentStroke = std::make_shared<const HighlightLine>(std::move(next));
        emit currentStrokeChanged(*_activePage);
        return;
    }
    if (!_eraserMode)
        return;
    // Without a pan start, the eraser works on the page being read.
    const int page = _activePage.value_or(_reader->readingPage.value());
    auto found = _reader->pageHighlights.find(page);
    if (found == _reader->pageHighlights.end())
        return;
    const QPointF at = fraction(position, size);
    QList<HighlightLine> kept;
    for (const HighlightLine& stroke : std::as_const(*found)) {
        const bool touched = std::any_of(stroke.points.begin(), stroke.points.end(), [&](const QPointF& p) {
            // Distance is measured in page fractions, so the reach scales with the page's drawn
            // size.
            return std::hypot(p.x() - at.x(), p.y() - at.y()) < kEraserReach;
        });
        if (!touched)
            kept.append(stroke);
    }
    if (kept.size() != found->size()) {
        *found = std::move(kept);
        emit _reader->highlightsChanged(page);
    }
}

void HighlightSession::panEnd(int page) {
    if (!_reader)
        return;
    if (_penMode && _currentStroke) {
        const HighlightLine stroke = *_currentStroke;
        // The live stroke is cleared before the signal so that refreshing layers see none; the
        // copy taken above is what gets saved.
        _currentStroke.reset();
        _activePage.reset();
        emit currentStrokeChanged(page);
        fireAndForget(_reader->addHighlightStroke(page, stroke), QStringLiteral("highlight stroke"));
        return;
    }
    if (!_eraserMode)
        return;
    // The rows are written again after every eraser drag, whether a stroke went or not.
    fireAndForget(_reader->rewriteHighlights(page), QStringLiteral("highlight eraser"));
    _activePage.reset();
}

} // namespace lumaret
