#pragma once

#include "modules/shelf/presentation/widgets/highlight_line.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>

#include <memory>
#include <optional>

namespace lumaret {

class BookReaderController;

// The reading page's drawing state: pen and eraser mode (at most one on), the pen's colour and
// width, the stroke in progress and the page it is drawn on, and the drag steps of both modes.
// Lives as long as the reading page; strokes go to the controller, which stores them.
class HighlightSession : public QObject {
    Q_OBJECT
public:
    static constexpr double kEraserReach = 0.05;
    static constexpr double kDefaultWidth = 15;
    // Yellow, green, blue, pink and orange, each at half opacity.
    static QList<QColor> penColors();

    explicit HighlightSession(BookReaderController& reader, QObject* parent = nullptr);

    bool isPenMode() const { return _penMode; }
    bool isEraserMode() const { return _eraserMode; }
    bool isDrawing() const { return _penMode || _eraserMode; }
    void setPenMode();
    void setEraserMode();
    QColor penColor() const { return _penColor; }
    void setPenColor(const QColor& color);
    double strokeWidth() const { return _strokeWidth; }
    void setStrokeWidth(double width);
    // The stroke being drawn on the page, or null.
    std::shared_ptr<const HighlightLine> currentStroke(int page) const;
    std::optional<int> activeDrawingPage() const { return _activePage; }

    // A drag on page p whose drawn size is size; positions in the page's pixels.
    void panStart(int page, const QPointF& position, const QSizeF& size);
    void panUpdate(const QPointF& position, const QSizeF& size);
    void panEnd(int page);

signals:
    void modesChanged();
    void penChanged();
    // The stroke in progress on the page changed.
    void currentStrokeChanged(int page);

private:
    QPointer<BookReaderController> _reader;
    bool _penMode = false;
    bool _eraserMode = false;
    QColor _penColor;
    double _strokeWidth = kDefaultWidth;
    std::shared_ptr<const HighlightLine> _currentStroke;
    std::optional<int> _activePage;
};

} // namespace lumaret
