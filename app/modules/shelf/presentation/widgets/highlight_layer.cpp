/*
 * Caches one page's strokes as an image. refresh() builds a HighlightPainter from the stored
 * strokes and the session's live stroke, and it marks the image stale only when shouldRepaint()
 * reports a change. paintEvent() rebuilds a stale image and then draws it, and mouse events reach
 * the session's pan methods only while it is drawing.
 */
#include "modules/shelf/presentation/widgets/highlight_layer.h"

#include "modules/shelf/presentation/controllers/book_reader_controller.h"
#include "modules/shelf/presentation/widgets/highlight_session.h"

#include <QMouseEvent>
#include <QPainter>

namespace lumaret {

HighlightLayer::HighlightLayer(BookReaderController& reader, int page, QWidget* parent)
    : QWidget(parent), _reader(&reader), _page(page) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The controller announces changes for any page, so each layer filters for its own.
    connect(&reader, &BookReaderController::highlightsChanged, this, [this](int changed) {
        if (changed == _page)
            refresh();
    });
    refresh();
}

void HighlightLayer::setSession(HighlightSession* session) {
    // Dropping the old session's connections keeps its stroke signals from refreshing this layer.
    if (_session)
        _session->disconnect(this);
    _session = session;
    if (session) {
        connect(session, &HighlightSession::currentStrokeChanged, this, [this](int changed) {
            if (changed == _page)
                refresh();
        });
        connect(session, &HighlightSession::modesChanged, this, &HighlightLayer::_followModes);
    }
    _followModes();
    refresh();
}

void HighlightLayer::refresh() {
    if (!_reader)
        return;
    // pageHighlights.value() returns an implicitly shared list, so an unchanged page yields the
    // same data pointer and shouldRepaint() sees no change.
    HighlightPainter next(_reader->pageHighlights.value(_page),
                          _session ? _session->currentStroke(_page) : nullptr);
    if (!next.shouldRepaint(_painter))
        return;
    _painter = std::move(next);
    _pictureValid = false;
    update();
}

void HighlightLayer::_followModes() {
    const bool drawing = _session && _session->isDrawing();
    setAttribute(Qt::WA_TransparentForMouseEvents, !drawing);
    if (drawing)
        setCursor(Qt::CrossCursor);
    else
        unsetCursor();
}

void HighlightLayer::paintEvent(QPaintEvent*) {
    // With nothing to draw, the stale image is not rebuilt and nothing is painted.
    if (_painter.lines().isEmpty() && !_painter.currentLine())
        return;
    const qreal ratio = devicePixelRatioF();
    if (!_pictureValid) {
        // The image is in device pixels: a 300 × 400 layer at ratio 2 gets a 600 × 800 image.
        _picture = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        _picture.setDevicePixelRatio(ratio);
        _picture.fill(Qt::transparent);
        QPainter painter(&_picture);
        _painter.paint(painter, QSizeF(size()));
        _pictureValid = true;
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), _picture);
}

void HighlightLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Strokes are stored as fractions, so a new size moves every point and the image must be
    // rebuilt.
    _pictureValid = false;
}

void HighlightLayer::mousePressEvent(QMouseEvent* event) {
    if (!_session || !_session->isDrawing())
        return QWidget::mousePressEvent(event);
    _session->panStart(_page, event->position(), QSizeF(size()));
    event->accept();
}

void HighlightLayer::mouseMoveEvent(QMouseEvent* event) {
    // Moves count only with the left button held, so hovering in drawing mode adds no points.
    if (!_session || !_session->isDrawing() || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    _session->panUpdate(event->position(), QSizeF(size()));
    event->accept();
}

void HighlightLayer::mouseReleaseEvent(QMouseEvent* event) {
    if (!_session || !_session->isDrawing())
        return QWidget::mouseReleaseEvent(event);
    _session->panEnd(_page);
    event->accept();
}

} // namespace lumaret
