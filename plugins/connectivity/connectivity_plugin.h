#pragma once

#include <lumaret/engine.h>

#ifdef __cplusplus
extern "C" {
#endif

// Installs the connectivity channel's handler on the registrar's messenger.
LUMARET_EXPORT void LumaretConnectivityPluginRegister(LumaretPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
