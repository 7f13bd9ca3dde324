#pragma once

#include "plugin_method_channel.h"

#include <atomic>
#include <functional>
#include <optional>

namespace lumaret {

// A plug-in's end of an event channel. The application starts the stream with the method call
// "listen" and stops it with "cancel"; events go to the application as envelopes on the same
// channel name. Events may be sent from any thread; they are dropped while nobody listens.
class PluginEventChannel {
public:
    // Return an error to refuse the subscription.
    using ListenHandler = std::function<std::optional<MethodError>(const EncodableValue& arguments)>;
    using CancelHandler = std::function<void(const EncodableValue& arguments)>;

    PluginEventChannel(LumaretMessengerRef messenger, std::string name);

    void setStreamHandler(ListenHandler onListen, CancelHandler onCancel);
    bool isListening() const { return _listening; }

    void success(const EncodableValue& event);
    void error(const std::string& code, const std::string& message = {}, const EncodableValue& details = {});
    void endOfStream();

private:
    void handle(const MethodCall& call, const MethodResult& result);

    PluginMethodChannel _channel;
    ListenHandler _onListen;
    CancelHandler _onCancel;
    std::atomic<bool> _listening{false};
};

} // namespace lumaret
