#pragma once

#include <plugin/method_result.h>
#include <plugin/plugin_method_channel.h>

#include <lumaret/engine.h>

#include <optional>
#include <type_traits>

namespace lumaret {

// Installs a plug-in whose handler answers each method call synchronously: with a value
// (std::optional<EncodableValue>) or with a whole envelope (std::optional<MethodEnvelope>, for
// plug-ins that answer errors); nullopt means "not implemented".
//
// The plug-in lives for the rest of the process: the engine gives no unregister call, and the
// messenger must never outlive a handler it points to.
template <class Handler>
void registerHandlerPlugin(LumaretPluginRegistrarRef registrar, const char* channel) {
    if (!registrar)
        return;
    struct Plugin {
        Plugin(LumaretMessengerRef messenger, const char* name) : channel(messenger, name) {}
        PluginMethodChannel channel;
        Handler handler;
    };
    auto* plugin = new Plugin(LumaretPluginRegistrarGetMessenger(registrar), channel);
    Handler* handler = &plugin->handler;
    plugin->channel.setMethodCallHandler([handler](const MethodCall& call, const MethodResult& result) {
        const auto answer = handler->handle(call);
        if (!answer) {
            result.notImplemented();
        } else if constexpr (std::is_same_v<std::decay_t<decltype(*answer)>, MethodEnvelope>) {
            if (answer->success)
                result.success(answer->value);
            else
                result.error(answer->error.code, answer->error.message.value_or(std::string()),
                             answer->error.details);
        } else {
            result.success(*answer);
        }
    });
}

} // namespace lumaret
