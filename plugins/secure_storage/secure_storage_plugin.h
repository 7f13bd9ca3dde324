#pragma once

#include <lumaret/engine.h>

#ifdef __cplusplus
extern "C" {
#endif

// Installs the secure storage channel's handler on the registrar's messenger.
LUMARET_EXPORT void LumaretSecureStoragePluginRegister(LumaretPluginRegistrarRef registrar);
// The same on a bare messenger (the plug-in side of a messenger pair): how the integration test
// runs the shipped library without an engine.
LUMARET_EXPORT void LumaretSecureStoragePluginAttach(LumaretMessengerRef messenger);

#ifdef __cplusplus
}
#endif
