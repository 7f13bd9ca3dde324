#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>

namespace lumaret {

// `co_await NextTurn{}` resumes the coroutine on the next turn of the UI thread's event loop:
// the resumption is a posted event, and Qt delivers the events posted while it delivers others
// only at its next pass, so whatever else is waiting (painting, input, timers) runs in between.
// Work split into steps this way does one step per turn. Without an application object the
// coroutine goes on at once.
struct NextTurn {
    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> handle) const {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

} // namespace lumaret
