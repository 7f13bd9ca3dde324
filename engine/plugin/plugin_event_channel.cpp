#include "plugin_event_channel.h"

#include "codec/standard_codec.h"

namespace lumaret {

PluginEventChannel::PluginEventChannel(LumaretMessengerRef messenger, std::string name)
    : channel_(messenger, std::move(name)) {}

void PluginEventChannel::setStreamHandler(ListenHandler onListen, CancelHandler onCancel) {
    onListen_ = std::move(onListen);
    onCancel_ = std::move(onCancel);
    channel_.setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) { handle(call, result); });
}

void PluginEventChannel::handle(const MethodCall& call, const MethodResult& result) {
    if (call.method == "listen") {
        // A second listen replaces the first subscription.
        if (listening_.exchange(false) && onCancel_)
            onCancel_(EncodableValue());
        if (onListen_) {
            if (auto refusal = onListen_(call.arguments)) {
                result.error(refusal->code, refusal->message.value_or(std::string()), refusal->details);
                return;
            }
        }
        listening_ = true;
        result.success();
    } else if (call.method == "cancel") {
        if (!listening_.exchange(false)) {
            result.error("error", "no active stream to cancel");
            return;
        }
        if (onCancel_)
            onCancel_(call.arguments);
        result.success();
    } else {
        result.notImplemented();
    }
}

void PluginEventChannel::success(const EncodableValue& event) {
    if (!listening_)
        return;
    const auto bytes = StandardCodec::encodeSuccessEnvelope(event);
    LumaretMessengerSend(channel_.messenger(), channel_.name().c_str(), bytes.data(), bytes.size());
}

void PluginEventChannel::error(const std::string& code, const std::string& message, const EncodableValue& details) {
    if (!listening_)
        return;
    const auto bytes = StandardCodec::encodeErrorEnvelope(
        {code, message.empty() ? std::nullopt : std::optional<std::string>(message), details});
    LumaretMessengerSend(channel_.messenger(), channel_.name().c_str(), bytes.data(), bytes.size());
}

void PluginEventChannel::endOfStream() {
    if (!listening_.exchange(false))
        return;
    LumaretMessengerSend(channel_.messenger(), channel_.name().c_str(), nullptr, 0);
}

} // namespace lumaret
