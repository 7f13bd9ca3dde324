#pragma once

#include <lumaret/engine.h>

#ifdef __cplusplus
extern "C" {
#endif

// Installs the url launcher channel's handler on the registrar's messenger.
LUMARET_EXPORT void LumaretUrlLauncherPluginRegister(LumaretPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
