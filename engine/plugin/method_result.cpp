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
    : state_(std::make_shared<State>()) {
    state_->messenger = messenger;
    state_->handle = handle;
}

void MethodResult::success(const EncodableValue& value) const {
    state_->answer(StandardCodec::encodeSuccessEnvelope(value));
}

void MethodResult::error(const std::string& code, const std::string& message, const EncodableValue& details) const {
    state_->answer(StandardCodec::encodeErrorEnvelope(
        {code, message.empty() ? std::nullopt : std::optional<std::string>(message), details}));
}

void MethodResult::notImplemented() const { state_->answer({}); }

bool MethodResult::answered() const { return state_->answered; }

} // namespace lumaret
