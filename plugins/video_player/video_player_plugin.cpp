#include "video_player_plugin.h"

#include "lumaret/plugins/video_player_channel.h"
#include "video_player_handler.h"

#include <plugin/plugin_method_channel.h>

#include <QCoreApplication>
#include <QTimer>

namespace {

// The decoders warm up once the first screen has had its time: at registration the warm-up player
// and the framework's first scan of its plug-ins would take the cores from the start-up.
constexpr int kWarmUpDelayMs = 3000;

struct Plugin {
    Plugin(LumaretMessengerRef messenger, LumaretTextureRegistrarRef textures)
        : channel(messenger, lumaret::video_player::kChannel), handler(messenger, textures) {}
    lumaret::PluginMethodChannel channel;
    lumaret::VideoPlayerHandler handler;
};

// The players hold decoders, textures and event channels of the engine: they go when the engine
// shuts down, while its messenger and texture registry still exist.
void shutDown(void* userData) {
    delete static_cast<Plugin*>(userData);
}

} // namespace

extern "C" void LumaretVideoPlayerPluginRegister(LumaretPluginRegistrarRef registrar) {
    if (!registrar)
        return;
    auto* plugin = new Plugin(LumaretPluginRegistrarGetMessenger(registrar),
                              LumaretPluginRegistrarGetTextureRegistrar(registrar));
    lumaret::VideoPlayerHandler* handler = &plugin->handler;
    plugin->channel.setMethodCallHandler(
        [handler](const lumaret::MethodCall& call, const lumaret::MethodResult& result) {
            handler->handle(call, result);
        });
    LumaretPluginRegistrarAddShutdownCallback(registrar, &shutDown, plugin);
    if (QCoreApplication* app = QCoreApplication::instance())
        QTimer::singleShot(kWarmUpDelayMs, app, [] { lumaret::VideoPlayerHandler::warmUpDecoders(); });
    else
        lumaret::VideoPlayerHandler::warmUpDecoders();
}
