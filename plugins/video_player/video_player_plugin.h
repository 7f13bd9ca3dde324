#pragma once

#include <lumaret/engine.h>

#ifdef __cplusplus
extern "C" {
#endif

// Installs the video player channel's handler on the registrar's messenger; frames go to the
// registrar's texture registry.
LUMARET_EXPORT void LumaretVideoPlayerPluginRegister(LumaretPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
