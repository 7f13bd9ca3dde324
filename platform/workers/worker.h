#pragma once

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <coroutine>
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

// Waits for a future to finish without reading its result, so the caller can take the result
// out of the future instead of copying it: a copy left in the future's store lives on until the
// watcher that woke the caller is deleted, and a large result would then be freed on the UI
// thread at some later turn of the event loop.
template <class R> struct FinishedAwaiter {
    QFuture<R> future;
    bool await_ready() const { return future.isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        auto* watcher = new QFutureWatcher<R>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, [watcher, waiting] {
            watcher->deleteLater();
            waiting.resume();
        });
        watcher->setFuture(future);
    }
    void await_resume() const {}
};
} // namespace detail

// Runs fn on a worker thread and resumes the caller on its own thread with the result; an
// exception thrown by fn is rethrown to the caller. fn gets copies of its input: never hand it
// widgets or objects that live on the UI thread.
template <class F> auto runInWorker(F fn) -> QCoro::Task<std::invoke_result_t<F>> {
    auto future = detail::startCaught(std::move(fn));
    // A named awaiter: GCC 12 destroys a temporary's QFuture twice across the suspension.
    detail::FinishedAwaiter<detail::WorkerOutcome<std::invoke_result_t<F>>> finished{future};
    co_await finished;
    auto outcome = future.takeResult();
    co_return outcome.take();
}

} // namespace lumaret
