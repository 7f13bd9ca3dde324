/*
 * Sends the one reply a plug-in owes for a method call. Every copy of MethodResult shares one
 * State that holds the messenger, the response handle and an answered flag. The first success,
 * error or notImplemented encodes and sends, and later calls return early. When the last copy is
 * destroyed without an answer, ~State sends an empty reply.
 */
#include "method_result.h"

#include "codec/standard_codec.h"

namespace lumaret {

struct MethodResult::State {
    LumaretMessengerRef messenger = nullptr;
    LumaretMessageResponseHandleRef handle = nullptr;
    bool answered = false;

    void answer(const std::vector<uint8_t>& bytes) {
        if (answered)
            return;
        answered = true;
        LumaretMessengerSendResponse(messenger, handle, bytes.data(), bytes.size());
    }
    ~State() {
        if (!answered)
            answer({});
    }
};

MethodResult::MethodResult(LumaretMessengerRef messenger, LumaretMessageResponseHandleRef handle)
    : _state(std::make_shared<State>()) {
    _state->messenger = messenger;
    _state->handle = handle;
}

void MethodResult::success(const EncodableValue& value) const {
    _state->answer(StandardCodec::encodeSuccessEnvelope(value));
}

void MethodResult::error(const std::string& code, const std::string& message,
                         const EncodableValue& details) const {
    // An empty message is sent as null.
    _state->answer(StandardCodec::encodeErrorEnvelope(
        {code, message.empty() ? std::nullopt : std::optional<std::string>(message), details}));
}

void MethodResult::notImplemented() const {
    _state->answer({});
}

bool MethodResult::answered() const {
    return _state->answered;
}

} // namespace lumaret
