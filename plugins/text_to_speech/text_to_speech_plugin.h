#pragma once

#include <lumaret/engine.h>

#ifdef __cplusplus
extern "C" {
#endif

// Installs the text to speech channel's handler on the registrar's messenger.
LUMARET_EXPORT void LumaretTextToSpeechPluginRegister(LumaretPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
