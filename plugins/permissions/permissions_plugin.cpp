/*
 * Registers PermissionsHandler on the permissions channel through the shared handler-plugin
 * template, with no other setup.
 */
#include "permissions_plugin.h"

#include "lumaret/plugins/permissions_channel.h"
#include "permissions_handler.h"

#include <plugin/handler_plugin.h>

extern "C" void LumaretPermissionsPluginRegister(LumaretPluginRegistrarRef registrar) {
    lumaret::registerHandlerPlugin<lumaret::PermissionsHandler>(registrar, lumaret::permissions::kChannel);
}
