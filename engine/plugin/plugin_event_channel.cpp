/*
 * Turns a method channel into a one-way event stream. setStreamHandler installs handle() as the
 * channel's call handler, and handle() answers "listen" and "cancel" while setting the atomic
 * _listening flag. success, error and endOfStream send straight through the messenger under the
 * channel's name, and do nothing while that flag is false.
 */
#include "plugin_event_channel.h"

#include "codec/standard_codec.h"

namespace lumaret {

PluginEventChannel::PluginEventChannel(LumaretMessengerRef messenger, std::string name)
    : _channel(messenger, std::move(name)) {}

void PluginEventChannel::setStreamHandler(ListenHandler onListen, CancelHandler onCancel) {
    _onListen = std::move(onListen);
    _onCancel = std::move(onCancel);
    // The lambda captures this. It stays valid because _channel is a member, and _channel's
    // destructor removes the callback.
    _channel.setMethodCallHandler(
        [this](const MethodCall& call, const MethodResult& result) { handle(call, result); });
}

void PluginEventChannel::handle(const MethodCall& call, const MethodResult& result) {
    if (call.method == "listen") {
        // A second listen replaces the first subscription.
        if (_listening.exchange(false) && _onCancel)
            _onCancel(EncodableValue());
        if (_onListen) {
            // A returned error refuses the subscription. _listening stays false because the
            // exchange above already cleared it, so events sent meanwhile are dropped.
            if (auto refusal = _onListen(call.arguments)) {
                result.error(refusal->code, refusal->message.value_or(std::string()), refusal->details);
                return;
            }
        }
        _listening = true;
        result.success();
    } else if (call.method == "cancel") {
        // exchange both clears the flag and reports whether a stream was active, so a second
        // cancel in a row is answered with an error.
        if (!_listening.exchange(false)) {
            result.error("error", "no active stream to cancel");
            return;
        }
        if (_onCancel)
            _onCancel(call.arguments);
        result.success();
    } else {
        result.notImplemented();
    }
}

void PluginEventChannel::success(const EncodableValue& event) {
    if (!_listening)
        return;
    const auto bytes = StandardCodec::encodeSuccessEnvelope(event);
    LumaretMessengerSend(_channel.messenger(), _channel.name().c_str(), bytes.data(), bytes.size());
}

void PluginEventChannel::error(const std::string& code, const std::string& message,
                               const EncodableValue& details) {
    if (!_listening)
        return;
    const auto bytes = StandardCodec::encodeErrorEnvelope(
        {code, message.empty() ? std::nullopt : std::optional<std::string>(message), details});
    LumaretMessengerSend(_channel.messenger(), _channel.name().c_str(), bytes.data(), bytes.size());
}

void PluginEventChannel::endOfStream() {
    if (!_listening.exchange(false))
        return;
    // A zero-length message on the channel marks the end of the stream; the exchange sends it at
    // most once per subscription.
    LumaretMessengerSend(_channel.messenger(), _channel.name().c_str(), nullptr, 0);
}

} // namespace lumaret
