#include "connectivity_plugin.h"

#include "connectivity_channel.h"
#include "connectivity_handler.h"

#include <plugin/plugin_method_channel.h>

#include <memory>

namespace {
// The plug-in lives for the rest of the process: the engine gives no unregister call, and the
// messenger must never outlive a handler it points to.
struct Plugin {
    explicit Plugin(LumaretMessengerRef messenger) : channel(messenger, lumaret::connectivity::kChannel) {}
    lumaret::PluginMethodChannel channel;
    lumaret::ConnectivityHandler handler;
};
} // namespace

extern "C" void LumaretConnectivityPluginRegister(LumaretPluginRegistrarRef registrar) {
    using namespace lumaret;
    if (!registrar)
        return;
    auto* plugin = new Plugin(LumaretPluginRegistrarGetMessenger(registrar));
    ConnectivityHandler* handler = &plugin->handler;
    plugin->channel.setMethodCallHandler([handler](const MethodCall& call, const MethodResult& result) {
        const std::optional<EncodableValue> answer = handler->handle(call);
        if (answer)
            result.success(*answer);
        else
            result.notImplemented();
    });
}
