#pragma once

#include <lumaret/engine.h>

#ifdef __cplusplus
extern "C" {
#endif

// Installs the permissions channel's handler on the registrar's messenger.
LUMARET_EXPORT void LumaretPermissionsPluginRegister(LumaretPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
