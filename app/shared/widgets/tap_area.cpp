/*
 * A left press arms `_pressed`; the next left release disarms it and runs `_onTap` only if that
 * release lands inside the widget.
 */
#include "shared/widgets/tap_area.h"

#include <QMouseEvent>

namespace lumaret {

TapArea::TapArea(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
}

void TapArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _pressed = true;
}

void TapArea::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool tap = _pressed && rect().contains(event->position().toPoint());
    // Cleared on every left release, so a later release without its own press never fires.
    _pressed = false;
    if (tap && _onTap)
        _onTap();
}

} // namespace lumaret
