#ifndef LUMARET_HOST_WINDOWS_REGISTER_ALL_PLUGINS_H
#define LUMARET_HOST_WINDOWS_REGISTER_ALL_PLUGINS_H

#include "lumaret/engine.h"

namespace lumaret {

// The plug-ins' registration keys, in registration order.
inline constexpr const char kAudioPlayerPluginKey[] = "audio_player";
inline constexpr const char kConnectivityPluginKey[] = "connectivity";
inline constexpr const char kFirebaseCorePluginKey[] = "firebase_core";
inline constexpr const char kLocalizationPluginKey[] = "localization";
inline constexpr const char kSecureStoragePluginKey[] = "secure_storage";
inline constexpr const char kTextToSpeechPluginKey[] = "text_to_speech";
inline constexpr const char kPermissionsPluginKey[] = "permissions";
inline constexpr const char kCrashReportingPluginKey[] = "crash_reporting";
inline constexpr const char kSpeechToTextPluginKey[] = "speech_to_text";
inline constexpr const char kUrlLauncherPluginKey[] = "url_launcher";
inline constexpr const char kVideoPlayerPluginKey[] = "video_player";

// Fetches each plug-in's registrar from the engine and hands it to the plug-in's registration
// function.
void RegisterAllPlugins(LumaretEngineRef engine);

} // namespace lumaret

#endif
