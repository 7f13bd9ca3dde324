/*
 * Ties each plug-in key to its registration function, chosen at build time by the
 * LUMARET_HAS_PLUGIN_ macros, and registers the plug-ins with the engine in table order. A plug-in
 * that was not built stays in the table with a null function, so the order of the others does not
 * depend on the build. registerPlugins() fetches the registrar for each entry it needs and passes
 * it to that entry's function.
 */
#include "register_plugins.h"

// The registration functions of the plug-ins this program was linked with.
extern "C" {
#ifdef LUMARET_HAS_PLUGIN_AUDIO_PLAYER
// Each declaration exists only under its macro, matching the table below, so a program built
// without a plug-in never refers to that plug-in's symbol.
void LumaretAudioPlayerPluginRegister(LumaretPluginRegistrarRef registrar);
#endif
#ifdef LUMARET_HAS_PLUGIN_CONNECTIVITY
void LumaretConnectivityPluginRegister(LumaretPluginRegistrarRef registrar);
#endif
#ifdef LUMARET_HAS_PLUGIN_FIREBASE_CORE
void LumaretFirebaseCorePluginRegister(LumaretPluginRegistrarRef registrar);
#endif
#ifdef LUMARET_HAS_PLUGIN_LOCALIZATION
void LumaretLocalizationPluginRegister(LumaretPluginRegistrarRef registrar);
#endif
#ifdef LUMARET_HAS_PLUGIN_SECURE_STORAGE
void LumaretSecureStoragePluginRegister(LumaretPluginRegistrarRef registrar);
#endif
#ifdef LUMARET_HAS_PLUGIN_TEXT_TO_SPEECH
void LumaretTextToSpeechPluginRegister(LumaretPluginRegistrarRef registrar);
#endif
#ifdef LUMARET_HAS_PLUGIN_PERMISSIONS
void LumaretPermissionsPluginRegister(LumaretPluginRegistrarRef registrar);
#endif
#ifdef LUMARET_HAS_PLUGIN_SPEECH_TO_TEXT
void LumaretSpeechToTextPluginRegister(LumaretPluginRegistrarRef registrar);
#endif
#ifdef LUMARET_HAS_PLUGIN_URL_LAUNCHER
void LumaretUrlLauncherPluginRegister(LumaretPluginRegistrarRef registrar);
#endif
#ifdef LUMARET_HAS_PLUGIN_VIDEO_PLAYER
void LumaretVideoPlayerPluginRegister(LumaretPluginRegistrarRef registrar);
#endif
}

namespace lumaret {

namespace {

struct PluginEntry {
    const char* key;
    LumaretPluginRegisterFunction registerPlugin; // nullptr: not built into this program
    // Asks the engine for the registrar even when there is no function to call; only
    // crash_reporting sets it.
    bool alwaysFetchRegistrar;
};

// The eleven keys in registration order.
const PluginEntry kPlugins[] = {
    {"audio_player",
#ifdef LUMARET_HAS_PLUGIN_AUDIO_PLAYER
     &LumaretAudioPlayerPluginRegister,
#else
     nullptr,
#endif
     false},
    {"connectivity",
#ifdef LUMARET_HAS_PLUGIN_CONNECTIVITY
     &LumaretConnectivityPluginRegister,
#else
     nullptr,
#endif
     false},
    {"firebase_core",
#ifdef LUMARET_HAS_PLUGIN_FIREBASE_CORE
     &LumaretFirebaseCorePluginRegister,
#else
     nullptr,
#endif
     false},
    {"localization",
#ifdef LUMARET_HAS_PLUGIN_LOCALIZATION
     &LumaretLocalizationPluginRegister,
#else
     nullptr,
#endif
     false},
    {"secure_storage",
#ifdef LUMARET_HAS_PLUGIN_SECURE_STORAGE
     &LumaretSecureStoragePluginRegister,
#else
     nullptr,
#endif
     false},
    {"text_to_speech",
#ifdef LUMARET_HAS_PLUGIN_TEXT_TO_SPEECH
     &LumaretTextToSpeechPluginRegister,
#else
     nullptr,
#endif
     false},
    {"permissions",
#ifdef LUMARET_HAS_PLUGIN_PERMISSIONS
     &LumaretPermissionsPluginRegister,
#else
     nullptr,
#endif
     false},
    // Crash reporting has no native side here: its registrar is fetched and nothing registers.
    {"crash_reporting", nullptr, true},
    {"speech_to_text",
#ifdef LUMARET_HAS_PLUGIN_SPEECH_TO_TEXT
     &LumaretSpeechToTextPluginRegister,
#else
     nullptr,
#endif
     false},
    {"url_launcher",
#ifdef LUMARET_HAS_PLUGIN_URL_LAUNCHER
     &LumaretUrlLauncherPluginRegister,
#else
     nullptr,
#endif
     false},
    {"video_player",
#ifdef LUMARET_HAS_PLUGIN_VIDEO_PLAYER
     &LumaretVideoPlayerPluginRegister,
#else
     nullptr,
#endif
     false},
};

} // namespace

// Three cases per entry: with a function, the registrar is fetched and passed on; with no function
// but alwaysFetchRegistrar, it is fetched and dropped; with neither, the engine is not asked at
// all.
void registerPlugins(LumaretEngineRef engine) {
    for (const PluginEntry& plugin : kPlugins) {
        if (!plugin.registerPlugin && !plugin.alwaysFetchRegistrar)
            continue;
        LumaretPluginRegistrarRef registrar = LumaretEngineGetPluginRegistrar(engine, plugin.key);
        // A null registrar from the engine skips only that plug-in, and the loop goes on with the
        // next key.
        if (plugin.registerPlugin && registrar)
            plugin.registerPlugin(registrar);
    }
}

} // namespace lumaret
