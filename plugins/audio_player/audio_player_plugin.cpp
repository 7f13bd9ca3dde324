#include "audio_player_plugin.h"

#include "audio_player_handler.h"
#include "lumaret/plugins/audio_player_channel.h"

#include <plugin/plugin_method_channel.h>

namespace {

struct Plugin {
    explicit Plugin(LumaretMessengerRef messenger)
        : channel(messenger, lumaret::audio_player::kChannel), handler(messenger) {}
    lumaret::PluginMethodChannel channel;
    lumaret::AudioPlayerHandler handler;
};

// The players hold Qt objects and event channels on the engine's messenger: they go when the
// engine shuts down, while the messenger still exists.
void shutDown(void* userData) {
    delete static_cast<Plugin*>(userData);
}

} // namespace

extern "C" void LumaretAudioPlayerPluginRegister(LumaretPluginRegistrarRef registrar) {
    if (!registrar)
        return;
    auto* plugin = new Plugin(LumaretPluginRegistrarGetMessenger(registrar));
    lumaret::AudioPlayerHandler* handler = &plugin->handler;
    plugin->channel.setMethodCallHandler(
        [handler](const lumaret::MethodCall& call, const lumaret::MethodResult& result) {
            handler->handle(call, result);
        });
    LumaretPluginRegistrarAddShutdownCallback(registrar, &shutDown, plugin);
}
