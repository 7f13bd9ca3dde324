/*
 * Registers LocalizationHandler on the localization channel through the shared handler-plugin
 * template, with no other setup.
 */
#include "localization_plugin.h"

#include "localization_handler.h"
#include "lumaret/plugins/localization_channel.h"

#include <plugin/handler_plugin.h>

extern "C" void LumaretLocalizationPluginRegister(LumaretPluginRegistrarRef registrar) {
    lumaret::registerHandlerPlugin<lumaret::LocalizationHandler>(registrar, lumaret::localization::kChannel);
}
