/*
 * Counts running sign-outs and emits opened when the count returns to zero.
 */
#include "core/auth_manager/sign_out_gate.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace lumaret {

std::shared_ptr<void> SignOutGate::enter() {
    ++_running;
    QPointer<SignOutGate> self(this);
    // Runs once, when the last copy drops; QPointer skips it if the gate is gone.
    return std::shared_ptr<void>(nullptr, [self](void*) {
        if (self && --self->_running == 0)
            emit self->opened();
    });
}

QCoro::Task<> SignOutGate::waitUntilOpen() {
    // Loops because a sign-out may enter again before this resumes.
    while (_running > 0) {
        auto opening = qCoro(this, &SignOutGate::opened);
        co_await std::move(opening);
    }
}

} // namespace lumaret
