#pragma once

#include <lumaret/engine.h>

#ifdef __cplusplus
extern "C" {
#endif

// Installs the audio player channel's handler on the registrar's messenger.
LUMARET_EXPORT void LumaretAudioPlayerPluginRegister(LumaretPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
