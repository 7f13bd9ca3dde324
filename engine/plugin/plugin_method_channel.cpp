#include "plugin_method_channel.h"

#include "codec/decode_error.h"
#include "codec/standard_codec.h"

namespace lumaret {

PluginMethodChannel::PluginMethodChannel(LumaretMessengerRef messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

PluginMethodChannel::~PluginMethodChannel() {
    if (handler_)
        LumaretMessengerSetCallback(messenger_, name_.c_str(), nullptr, nullptr);
}

void PluginMethodChannel::setMethodCallHandler(Handler handler) {
    handler_ = std::move(handler);
    LumaretMessengerSetCallback(messenger_, name_.c_str(), handler_ ? &PluginMethodChannel::onMessage : nullptr,
                                handler_ ? this : nullptr);
}

void PluginMethodChannel::onMessage(LumaretMessengerRef messenger, const LumaretPlatformMessage* message,
                                    void* userData) {
    auto* self = static_cast<PluginMethodChannel*>(userData);
    const MethodResult result(messenger, message->response_handle);
    MethodCall call;
    try {
        call = StandardCodec::decodeMethodCall(message->message, message->message_size);
    } catch (const DecodeError& e) {
        result.error("bad-message", e.what());
        return;
    }
    // Copy the handler: it may replace itself while running.
    const Handler handler = self->handler_;
    try {
        handler(call, result);
    } catch (const std::exception& e) {
        result.error("plugin-error", e.what());
    } catch (...) {
        result.error("plugin-error", "unknown failure in " + self->name_);
    }
}

bool PluginMethodChannel::invokeMethod(const std::string& method, const EncodableValue& arguments,
                                       ReplyHandler onReply) {
    const auto bytes = StandardCodec::encodeMethodCall({method, arguments});
    if (!onReply)
        return LumaretMessengerSend(messenger_, name_.c_str(), bytes.data(), bytes.size());
    auto* pending = new ReplyHandler(std::move(onReply));
    const bool sent = LumaretMessengerSendWithReply(
        messenger_, name_.c_str(), bytes.data(), bytes.size(),
        [](const uint8_t* data, size_t size, void* userData) {
            std::unique_ptr<ReplyHandler> handler(static_cast<ReplyHandler*>(userData));
            if (size == 0) {
                (*handler)(std::nullopt);
                return;
            }
            MethodEnvelope envelope;
            try {
                envelope = StandardCodec::decodeEnvelope(data, size);
            } catch (const DecodeError& e) {
                envelope = MethodEnvelope::ofError("bad-reply", std::string(e.what()));
            }
            (*handler)(envelope);
        },
        pending);
    if (!sent)
        delete pending;
    return sent;
}

} // namespace lumaret
