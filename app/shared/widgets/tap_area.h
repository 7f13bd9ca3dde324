#pragma once

#include <QWidget>

#include <functional>

namespace lumaret {

// A widget that runs `onTap` for a tap: a left press and its release inside it. A release without
// its own press (the end of a double click) is none, and other buttons (the mouse back button) go
// on to the parent.
class TapArea : public QWidget {
public:
    TapArea(std::function<void()> onTap, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> _onTap;
    bool _pressed = false;
};

} // namespace lumaret
