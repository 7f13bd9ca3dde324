#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace lumaret {

namespace detail {
// What a worker hands back: its value or its exception. Carrying the exception inside the result
// keeps the coroutine below free of shared state between threads.
template <class R> struct WorkerOutcome {
    std::optional<R> value;
    std::exception_ptr error;
    R take() {
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
};
template <> struct WorkerOutcome<void> {
    std::exception_ptr error;
    void take() {
        if (error)
            std::rethrow_exception(error);
    }
};

template <class F, class R = std::invoke_result_t<F>> WorkerOutcome<R> runCaught(F& fn) {
    WorkerOutcome<R> out;
    try {
        if constexpr (std::is_void_v<R>)
            fn();
        else
            out.value.emplace(fn());
    } catch (...) {
        out.error = std::current_exception();
    }
    return out;
}
// Starting the future in a plain function and awaiting it as a named local keeps GCC 12 from
// destroying the lambda's captures twice (seen with QString captures under valgrind).
template <class F> auto startCaught(F fn) {
    return QtConcurrent::run([fn = std::move(fn)]() mutable { return runCaught(fn); });
}
} // namespace detail

// Runs fn on a worker thread and resumes the caller on its own thread with the result; an
// exception thrown by fn is rethrown to the caller. fn gets copies of its input: never hand it
// widgets or objects that live on the UI thread.
template <class F> auto runInWorker(F fn) -> QCoro::Task<std::invoke_result_t<F>> {
    auto future = detail::startCaught(std::move(fn));
    auto outcome = co_await future;
    co_return outcome.take();
}

} // namespace lumaret
