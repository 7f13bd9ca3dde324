/*
 * Follows one scroll bar at a time and turns both its value and range signals into the single
 * scrolled signal.
 */
#include "modules/shelf/presentation/controllers/scroll_controller.h"

namespace lumaret {

void ScrollController::attach(QScrollBar* bar) {
    // The old connections are dropped first, so attaching again never leaves two bars feeding
    // scrolled.
    detach();
    _bar = bar;
    if (!bar)
        return;
    _valueConnection = connect(bar, &QScrollBar::valueChanged, this, &ScrollController::scrolled);
    _rangeConnection = connect(bar, &QScrollBar::rangeChanged, this, &ScrollController::scrolled);
}

void ScrollController::detach() {
    disconnect(_valueConnection);
    disconnect(_rangeConnection);
    _bar = nullptr;
}

void ScrollController::jumpTo(int offset) {
    if (_bar)
        _bar->setValue(offset);
}

} // namespace lumaret
