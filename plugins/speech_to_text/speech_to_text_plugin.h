#pragma once

#include <lumaret/engine.h>

#ifdef __cplusplus
extern "C" {
#endif

// Installs the speech to text channel's handler on the registrar's messenger.
LUMARET_EXPORT void LumaretSpeechToTextPluginRegister(LumaretPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
