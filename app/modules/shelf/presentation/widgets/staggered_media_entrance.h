#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace lumaret {

// Shows its child only after a delay, fading it in over 500 ms, so that the areas of a page
// appear one after another. The delay runs on the clock (platform/async/clock.h) from creation;
// a delay given later is not applied, and rebuilding the child keeps it visible.
class StaggeredMediaEntrance : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFadeDuration{500};

    // Takes the child (reparented into this widget and filling it).
    StaggeredMediaEntrance(QWidget* child, std::chrono::milliseconds delay, QWidget* parent = nullptr);
    ~StaggeredMediaEntrance() override;

    bool isShown() const { return _visible; }
    std::chrono::milliseconds delay() const { return _delay; }
    // Kept for the widget's life: a later delay is not applied.
    void setDelay(std::chrono::milliseconds delay) { _requestedDelay = delay; }
    QWidget* child() const { return _child; }
    // Replaces the child (a rebuild of the area): shown at once when the entrance already happened.
    void setChild(QWidget* child);
    // The opacity the fade is heading for (0 before the entrance, 1 after).
    double targetOpacity() const { return _visible ? 1.0 : 0.0; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _checkVisibility();
    void _showChild();

    QPointer<QWidget> _child;
    std::chrono::milliseconds _delay;
    std::chrono::milliseconds _requestedDelay;
    bool _visible = false;
    int _delayTimer = 0; // the running delay's number; 0 when none runs
    QGraphicsOpacityEffect* _opacity = nullptr;
    QPropertyAnimation* _fade = nullptr;
};

} // namespace lumaret
