#pragma once

#include "codec/method_call.h"
#include "codec/method_envelope.h"
#include "method_result.h"

#include <lumaret/engine.h>

#include <functional>
#include <optional>
#include <string>

namespace lumaret {

// A plug-in's end of one method channel, on the plug-in side of the messenger:
//
//   PluginMethodChannel channel(LumaretPluginRegistrarGetMessenger(registrar), "com.lumaret/x");
//   channel.setMethodCallHandler([](const MethodCall& call, const MethodResult& result) {
//       if (call.method == "ping") result.success(EncodableValue("pong"));
//       else result.notImplemented();
//   });
//
// Malformed calls are answered with the error "bad-message"; an exception escaping the handler
// becomes the error "plugin-error". Not copyable: the messenger holds a pointer to it, and the
// destructor removes the handler.
class PluginMethodChannel {
public:
    using Handler = std::function<void(const MethodCall& call, const MethodResult& result)>;
    // The reply to a call the plug-in made: nullopt when nothing on the other side answers.
    using ReplyHandler = std::function<void(const std::optional<MethodEnvelope>& reply)>;

    PluginMethodChannel(LumaretMessengerRef messenger, std::string name);
    ~PluginMethodChannel();
    PluginMethodChannel(const PluginMethodChannel&) = delete;
    PluginMethodChannel& operator=(const PluginMethodChannel&) = delete;

    const std::string& name() const { return _name; }
    LumaretMessengerRef messenger() const { return _messenger; }

    // An empty handler removes it (calls are then answered "not implemented").
    void setMethodCallHandler(Handler handler);
    // Calls a handler on the application side.
    bool invokeMethod(const std::string& method, const EncodableValue& arguments = {},
                      ReplyHandler onReply = {});

private:
    static void onMessage(LumaretMessengerRef messenger, const LumaretPlatformMessage* message,
                          void* userData);

    LumaretMessengerRef _messenger;
    std::string _name;
    Handler _handler;
};

} // namespace lumaret
