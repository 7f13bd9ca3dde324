/*
 * Wraps one named channel of a messenger endpoint. setMethodCallHandler registers the static
 * onMessage with this object as user data. onMessage decodes each message into a MethodCall and
 * passes it on with a MethodResult bound to the response handle. invokeMethod goes the other way:
 * it encodes a call and, when a reply handler is given, moves that handler to the heap for the C
 * reply callback.
 */
#include "plugin_method_channel.h"

#include "codec/decode_error.h"
#include "codec/standard_codec.h"

namespace lumaret {

PluginMethodChannel::PluginMethodChannel(LumaretMessengerRef messenger, std::string name)
    : _messenger(messenger), _name(std::move(name)) {}

PluginMethodChannel::~PluginMethodChannel() {
    // Unregisters only when this object holds a handler.
    if (_handler)
        LumaretMessengerSetCallback(_messenger, _name.c_str(), nullptr, nullptr);
}

void PluginMethodChannel::setMethodCallHandler(Handler handler) {
    _handler = std::move(handler);
    LumaretMessengerSetCallback(_messenger, _name.c_str(),
                                _handler ? &PluginMethodChannel::onMessage : nullptr,
                                _handler ? this : nullptr);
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
    const Handler handler = self->_handler;
    try {
        handler(call, result);
    } catch (const std::exception& e) {
        result.error("plugin-error", e.what());
    } catch (...) {
        result.error("plugin-error", "unknown failure in " + self->_name);
    }
}

bool PluginMethodChannel::invokeMethod(const std::string& method, const EncodableValue& arguments,
                                       ReplyHandler onReply) {
    const auto bytes = StandardCodec::encodeMethodCall({method, arguments});
    if (!onReply)
        return LumaretMessengerSend(_messenger, _name.c_str(), bytes.data(), bytes.size());
    // Owned from here on by the reply lambda, which wraps it in a unique_ptr so it is freed after
    // its single call.
    auto* pending = new ReplyHandler(std::move(onReply));
    const bool sent = LumaretMessengerSendWithReply(
        _messenger, _name.c_str(), bytes.data(), bytes.size(),
        [](const uint8_t* data, size_t size, void* userData) {
            std::unique_ptr<ReplyHandler> handler(static_cast<ReplyHandler*>(userData));
            // An empty reply is what the hub sends when no handler is registered on the other
            // side, so it is reported as nullopt.
            if (size == 0) {
                (*handler)(std::nullopt);
                return;
            }
            MethodEnvelope envelope;
            try {
                envelope = StandardCodec::decodeEnvelope(data, size);
            } catch (const DecodeError& e) {
                // A reply that fails to decode reaches the handler as an error envelope, so no
                // exception leaves the C callback.
                envelope = MethodEnvelope::ofError("bad-reply", std::string(e.what()));
            }
            (*handler)(envelope);
        },
        pending);
    // A failed send never runs the callback, so the handler would otherwise never be freed.
    if (!sent)
        delete pending;
    return sent;
}

} // namespace lumaret
