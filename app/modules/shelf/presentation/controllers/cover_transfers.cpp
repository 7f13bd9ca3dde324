/*
 * Lets only one transfer run per book code at a time. A call waits while a gate for its code is in
 * `_running`, then puts in its own gate and runs the download service's transfer. When the
 * transfer ends it removes the gate and wakes every coroutine parked on it. A failure is held
 * until the gate is opened, so waiters are woken even when the transfer throws.
 */
#include "modules/shelf/presentation/controllers/cover_transfers.h"

#include <QTimer>

#include <stdexcept>

namespace lumaret {

void CoverTransfers::open(const std::shared_ptr<Gate>& gate) {
    // Waiters resume on the next turn of the event loop, never inside the ending transfer.
    for (std::coroutine_handle<> handle : std::exchange(gate->waiters, {}))
        QTimer::singleShot(0, [handle] { handle.resume(); });
}

QCoro::Task<> CoverTransfers::download(std::shared_ptr<CoverTransfers> self, QString code, QString deviceId,
                                       std::function<void(double)> onProgress,
                                       std::optional<CancelToken> cancelToken) {
    // This is a loop rather than a single wait: resumes are deferred to the event loop, so another
    // woken waiter may already have put in its own gate for this code, and the check must repeat.
    while (std::shared_ptr<Gate> running = self->_running.value(code)) {
        GateAwaiter waitForIt{std::move(running)};
        co_await waitForIt;
    }
    if (!self->_downloads)
        throw std::runtime_error("the download service is gone");
    const auto gate = std::make_shared<Gate>();
    self->_running.insert(code, gate);
    std::exception_ptr failure;
    try {
        auto transfer = self->_downloads->downloadBookCover(code, deviceId, std::move(onProgress),
                                                            std::move(cancelToken));
        co_await std::move(transfer);
    } catch (...) {
        failure = std::current_exception();
    }
    self->_running.remove(code);
    open(gate);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace lumaret
