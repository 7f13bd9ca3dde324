#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace lumaret::test {

namespace detail {
template <class T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};
template <> struct Outcome<void> {
    std::exception_ptr error;
    bool done = false;
};

template <class T> QCoro::Task<> drive(QCoro::Task<T> task, Outcome<T>& out, QEventLoop& loop) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            out.value.emplace(co_await std::move(task));
    } catch (...) {
        out.error = std::current_exception();
    }
    out.done = true;
    loop.quit();
}
} // namespace detail

// Runs a task to its end on a local event loop and returns its result, rethrowing its exception
// (QCoro::waitFor of this QCoro version would swallow it).
template <class T> T await(QCoro::Task<T>&& task) {
    QEventLoop loop;
    detail::Outcome<T> out;
    auto driver = detail::drive<T>(std::move(task), out, loop);
    if (!out.done)
        loop.exec();
    if (out.error)
        std::rethrow_exception(out.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*out.value);
}

// Spins the event loop until done() holds or the wall-clock limit passes; returns done().
inline bool spinUntil(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace lumaret::test
