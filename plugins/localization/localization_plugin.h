#pragma once

#include <lumaret/engine.h>

#ifdef __cplusplus
extern "C" {
#endif

// Installs the localization channel's handler on the registrar's messenger.
LUMARET_EXPORT void LumaretLocalizationPluginRegister(LumaretPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
