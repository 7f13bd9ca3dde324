#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace lumaret {

// Runs fn on a worker thread and resumes the caller on its own thread with the result; an
// exception thrown by fn is rethrown to the caller. fn gets copies of its input: never hand it
// widgets or objects that live on the UI thread.
template <class F> auto runInWorker(F fn) -> QCoro::Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto error = std::make_shared<std::exception_ptr>();
    if constexpr (std::is_void_v<R>) {
        co_await QtConcurrent::run([fn = std::move(fn), error]() mutable {
            try {
                fn();
            } catch (...) {
                *error = std::current_exception();
            }
        });
        if (*error)
            std::rethrow_exception(*error);
    } else {
        auto result = co_await QtConcurrent::run([fn = std::move(fn), error]() mutable -> std::optional<R> {
            try {
                return std::optional<R>(fn());
            } catch (...) {
                *error = std::current_exception();
                return std::nullopt;
            }
        });
        if (*error)
            std::rethrow_exception(*error);
        co_return std::move(*result);
    }
}

} // namespace lumaret
