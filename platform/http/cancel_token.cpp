#include "platform/http/cancel_token.h"

namespace lumaret {

CancelToken::CancelToken() : m_state(std::make_shared<detail::CancelState>()) {}

void CancelToken::cancel(const QString& reason) {
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    m_state->reason = reason;
    emit m_state->cancelRequested();
}

bool CancelToken::isCancelled() const { return m_state->cancelled; }

QString CancelToken::reason() const { return m_state->reason; }

} // namespace lumaret
