/*
 * Registers ConnectivityHandler on the connectivity channel through the shared handler plug-in
 * helper.
 */
#include "connectivity_plugin.h"

#include "connectivity_handler.h"
#include "lumaret/plugins/connectivity_channel.h"

#include <plugin/handler_plugin.h>

extern "C" void LumaretConnectivityPluginRegister(LumaretPluginRegistrarRef registrar) {
    lumaret::registerHandlerPlugin<lumaret::ConnectivityHandler>(registrar, lumaret::connectivity::kChannel);
}
