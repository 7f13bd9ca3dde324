#include "register_all_plugins.h"

#include "plugin_exports.h"

namespace lumaret {

void RegisterAllPlugins(LumaretEngineRef engine) {
    LumaretAudioPlayerPluginRegister(LumaretEngineGetPluginRegistrar(engine, kAudioPlayerPluginKey));
    LumaretConnectivityPluginRegister(LumaretEngineGetPluginRegistrar(engine, kConnectivityPluginKey));
    LumaretFirebaseCorePluginRegister(LumaretEngineGetPluginRegistrar(engine, kFirebaseCorePluginKey));
    LumaretLocalizationPluginRegister(LumaretEngineGetPluginRegistrar(engine, kLocalizationPluginKey));
    LumaretSecureStoragePluginRegister(LumaretEngineGetPluginRegistrar(engine, kSecureStoragePluginKey));
    LumaretTextToSpeechPluginRegister(LumaretEngineGetPluginRegistrar(engine, kTextToSpeechPluginKey));
    LumaretPermissionsPluginRegister(LumaretEngineGetPluginRegistrar(engine, kPermissionsPluginKey));
    // Crash reporting has no native side in this program: its registrar is fetched so the engine
    // knows the key, and nothing registers with it.
    LumaretEngineGetPluginRegistrar(engine, kCrashReportingPluginKey);
    LumaretSpeechToTextPluginRegister(LumaretEngineGetPluginRegistrar(engine, kSpeechToTextPluginKey));
    LumaretUrlLauncherPluginRegister(LumaretEngineGetPluginRegistrar(engine, kUrlLauncherPluginKey));
    LumaretVideoPlayerPluginRegister(LumaretEngineGetPluginRegistrar(engine, kVideoPlayerPluginKey));
}

} // namespace lumaret
