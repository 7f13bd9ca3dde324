#pragma once

#include <lumaret/engine.h>

#ifdef __cplusplus
extern "C" {
#endif

// Installs the secure storage channel's handler on the registrar's messenger.
LUMARET_EXPORT void LumaretSecureStoragePluginRegister(LumaretPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
