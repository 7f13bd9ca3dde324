#include "localization_plugin.h"

#include "localization_channel.h"
#include "localization_handler.h"

#include <plugin/handler_plugin.h>

extern "C" void LumaretLocalizationPluginRegister(LumaretPluginRegistrarRef registrar) {
    lumaret::registerHandlerPlugin<lumaret::LocalizationHandler>(registrar, lumaret::localization::kChannel);
}
