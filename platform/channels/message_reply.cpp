/*
 * Sends one message and keeps its reply in a shared State that the callback fills. The callback
 * copies the bytes, sets done and resumes the waiting coroutine, if there is one.
 */
#include "message_reply.h"

#include <utility>

namespace lumaret {

MessageReply::MessageReply(LumaretMessengerRef messenger, const std::string& channel,
                           const std::vector<uint8_t>& message)
    : _state(std::make_shared<State>()) {
    // The callback gets its own heap-held reference, so State outlives this object until the reply
    // arrives; onReply takes that reference back and frees it.
    auto* held = new std::shared_ptr<State>(_state);
    if (!messenger || !LumaretMessengerSendWithReply(messenger, channel.c_str(), message.data(),
                                                     message.size(), &onReply, held)) {
        // Not sent (no messenger, or it is shut down): the same as nobody answering.
        delete held;
        _state->done = true;
    }
}

void MessageReply::onReply(const uint8_t* data, size_t size, void* userData) {
    std::unique_ptr<std::shared_ptr<State>> held(static_cast<std::shared_ptr<State>*>(userData));
    State& state = **held;
    state.data.assign(data, data + size);
    state.done = true;
    // The waiter is cleared before it is resumed, so it runs once.
    if (auto waiter = std::exchange(state.waiter, {}))
        waiter.resume();
}

} // namespace lumaret
