/*
 * Declares, with C linkage so the names match the libraries' exports unmangled, one registration
 * function per plug-in that RegisterAllPlugins calls. RegisterAllPlugins passes each function the
 * registrar the engine returns for that plug-in's key.
 */
#ifndef LUMARET_HOST_WINDOWS_PLUGIN_EXPORTS_H
#define LUMARET_HOST_WINDOWS_PLUGIN_EXPORTS_H

#include "lumaret/engine.h"

// The registration functions of the plug-in libraries beside the program, and of the Firebase
// core plug-in linked into it.
#ifdef __cplusplus
extern "C" {
#endif

__declspec(dllimport) void LumaretAudioPlayerPluginRegister(LumaretPluginRegistrarRef registrar);
__declspec(dllimport) void LumaretConnectivityPluginRegister(LumaretPluginRegistrarRef registrar);
// Without dllimport, the linker must find this definition in the program's own objects or static
// libraries rather than through an import library.
void LumaretFirebaseCorePluginRegister(LumaretPluginRegistrarRef registrar);
__declspec(dllimport) void LumaretLocalizationPluginRegister(LumaretPluginRegistrarRef registrar);
__declspec(dllimport) void LumaretSecureStoragePluginRegister(LumaretPluginRegistrarRef registrar);
__declspec(dllimport) void LumaretTextToSpeechPluginRegister(LumaretPluginRegistrarRef registrar);
__declspec(dllimport) void LumaretPermissionsPluginRegister(LumaretPluginRegistrarRef registrar);
__declspec(dllimport) void LumaretSpeechToTextPluginRegister(LumaretPluginRegistrarRef registrar);
__declspec(dllimport) void LumaretUrlLauncherPluginRegister(LumaretPluginRegistrarRef registrar);
__declspec(dllimport) void LumaretVideoPlayerPluginRegister(LumaretPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif
