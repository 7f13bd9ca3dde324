#include "permissions_plugin.h"

#include "permissions_channel.h"
#include "permissions_handler.h"

#include <plugin/plugin_method_channel.h>

#include <memory>

namespace {
// The plug-in lives for the rest of the process: the engine gives no unregister call, and the
// messenger must never outlive a handler it points to.
struct Plugin {
    explicit Plugin(LumaretMessengerRef messenger) : channel(messenger, lumaret::permissions::kChannel) {}
    lumaret::PluginMethodChannel channel;
    lumaret::PermissionsHandler handler;
};
} // namespace

extern "C" void LumaretPermissionsPluginRegister(LumaretPluginRegistrarRef registrar) {
    using namespace lumaret;
    if (!registrar)
        return;
    auto* plugin = new Plugin(LumaretPluginRegistrarGetMessenger(registrar));
    PermissionsHandler* handler = &plugin->handler;
    plugin->channel.setMethodCallHandler([handler](const MethodCall& call, const MethodResult& result) {
        const std::optional<EncodableValue> answer = handler->handle(call);
        if (answer)
            result.success(*answer);
        else
            result.notImplemented();
    });
}
