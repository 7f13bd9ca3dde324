#pragma once

#include "platform/media/video_controls_controller.h"

#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

namespace lumaret {

// The video of one player with its controls, painted in an ordinary widget (never a native video
// window), so that a page turn can grab it and controls drawn over it stay visible. Everything is
// laid out at a design size and stretched to the widget, as the page lays the area out.
class VideoControlsView : public QWidget {
    Q_OBJECT
public:
    struct Style {
        QSizeF designSize{1000, 562.5};
        double iconSize = 24;
        QColor iconColor = Qt::white;
        double trackHeight = 3;
        double thumbRadius = 6;
    };

    // Borrows the controller.
    VideoControlsView(VideoControlsController* controller, Style style, QWidget* parent = nullptr);

    const Style& style() const { return _style; }
    VideoControlsController* controller() const { return _controller; }
    // Whether the bar with the play button and the seek slider is shown.
    bool controlsShown() const;
    // The spinner of a video whose first frame has not come yet; a video that only sounds has
    // none to wait for.
    bool showsPlaceholder() const;

    // Design-space rectangles of the parts (for taps and tests).
    QRectF playButtonRect() const;
    QRectF trackRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QTransform toWidget() const;
    QPointF toDesign(const QPointF& widgetPoint) const;
    void seekToDesignX(double x);
    void paintPlaceholder(QPainter& painter);
    void paintBar(QPainter& painter);

    QPointer<VideoControlsController> _controller;
    Style _style;
    QTimer _spinner;
    int _spinnerAngle = 0;
    bool _hovered = false;
    bool _dragging = false;
};

} // namespace lumaret
