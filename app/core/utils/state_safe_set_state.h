#pragma once

#include <QPointer>
#include <QWidget>

#include <utility>

namespace lumaret {

// Updates a screen's state only while the screen still exists: asynchronous work that finishes
// after its page closed must neither touch the dead widget nor fail.
struct StateSafeSetState {
    // Runs action and repaints the widget when it is still alive; otherwise does nothing.
    template <class W, class F> static void safeSetState(const QPointer<W>& state, F&& action) {
        if (!state)
            return;
        std::forward<F>(action)();
        if constexpr (std::is_base_of_v<QWidget, W>)
            state->update();
    }
};

} // namespace lumaret
