#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace lumaret {

// The indeterminate loading indicator of every screen: a ring of `diameter` with a three-quarter
// arc of `stroke` width that turns once a second. The angle comes from the injectable clock, so a
// test turns the ring by advancing a FakeClock; a timer only asks for repaints while it shows.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    ProgressRing(int diameter, qreal stroke, QColor color, QWidget* parent = nullptr);

    // Degrees clockwise from the top where the arc starts at this moment.
    int angle() const;

    static constexpr int kTurnMs = 1000;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qreal _stroke;
    QColor _color;
    QTimer _frames;
};

} // namespace lumaret
