#pragma once

#include "modules/shelf/presentation/widgets/highlight_painter.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace lumaret {

class BookReaderController;
class HighlightSession;

// The highlight layer of one page of the drawing page: a transparent widget of the page's drawn
// size that the reading page stacks above the page image and the media overlay layer. It paints
// pageHighlights of its page (and, with a session, the stroke being drawn on it) and lets every
// pointer event through unless the session is in pen or eraser mode. It repaints by itself when
// the controller replaces the page's strokes; the painted strokes are kept as one picture, so a
// frame of the page below costs one image draw however many strokes the page holds.
class HighlightLayer : public QWidget {
    Q_OBJECT
public:
    HighlightLayer(BookReaderController& reader, int page, QWidget* parent = nullptr);

    int page() const { return _page; }
    // Borrows the session of the reading page (pen, eraser and the stroke in progress); null for
    // a layer that only shows stored strokes.
    void setSession(HighlightSession* session);
    // Reads the page's strokes again and repaints when they changed.
    void refresh();
    const HighlightPainter& painter() const { return _painter; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void _followModes();

    QPointer<BookReaderController> _reader;
    const int _page;
    QPointer<HighlightSession> _session;
    HighlightPainter _painter;
    QImage _picture;
    bool _pictureValid = false;
};

} // namespace lumaret
