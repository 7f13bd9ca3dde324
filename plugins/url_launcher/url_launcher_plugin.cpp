/*
 * Exposes the C entry point that registers a UrlLauncherHandler on the URL launcher channel.
 */
#include "url_launcher_plugin.h"

#include "lumaret/plugins/url_launcher_channel.h"
#include "url_launcher_handler.h"

#include <plugin/handler_plugin.h>

extern "C" void LumaretUrlLauncherPluginRegister(LumaretPluginRegistrarRef registrar) {
    lumaret::registerHandlerPlugin<lumaret::UrlLauncherHandler>(registrar, lumaret::url_launcher::kChannel);
}
