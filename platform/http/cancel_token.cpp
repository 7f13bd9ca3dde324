/*
 * The first cancel stores its reason and emits cancelRequested once. Later calls are ignored and
 * leave that first reason in place.
 */
#include "platform/http/cancel_token.h"

namespace lumaret {

CancelToken::CancelToken() : _state(std::make_shared<detail::CancelState>()) {}

void CancelToken::cancel(const QString& reason) {
    if (_state->cancelled)
        return;
    _state->cancelled = true;
    _state->reason = reason;
    emit _state->cancelRequested();
}

bool CancelToken::isCancelled() const {
    return _state->cancelled;
}

QString CancelToken::reason() const {
    return _state->reason;
}

} // namespace lumaret
