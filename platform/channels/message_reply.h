#pragma once

#include <lumaret/engine.h>

#include <coroutine>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumaret {

// Sends one message and lets a coroutine co_await the reply's bytes (empty = not implemented).
// The reply always arrives from the event loop, or at engine shut-down, never inside the send.
class MessageReply {
public:
    MessageReply(LumaretMessengerRef messenger, const std::string& channel,
                 const std::vector<uint8_t>& message);

    bool await_ready() const noexcept { return _state->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { _state->waiter = waiter; }
    std::vector<uint8_t> await_resume() { return std::move(_state->data); }

private:
    struct State {
        bool done = false;
        std::vector<uint8_t> data;
        std::coroutine_handle<> waiter;
    };
    static void onReply(const uint8_t* data, size_t size, void* userData);

    std::shared_ptr<State> _state;
};

} // namespace lumaret
