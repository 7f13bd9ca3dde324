#pragma once

// The Firebase core channels answered inside the host. Each channel carries one method of the
// same name; arguments and results are maps as described beside each name.
namespace lumaret::firebase_core {

// The name of the app every Firebase call of this application is made for.
inline constexpr const char kDefaultAppName[] = "[DEFAULT]";

// () -> list of app maps, one per initialised app.
inline constexpr const char kInitializeCoreChannel[] = "plugins.lumaret.io/firebase_core/initializeCore";
inline constexpr const char kInitializeCoreMethod[] = "initializeCore";
// {"appName": text, "options": options map} -> app map. Initialising a name again with the same
// options returns the app; with other options it fails with "duplicate-app".
inline constexpr const char kInitializeAppChannel[] = "plugins.lumaret.io/firebase_core/initializeApp";
inline constexpr const char kInitializeAppMethod[] = "initializeApp";
// () -> fails with "unavailable": a desktop program carries no options resource.
inline constexpr const char kOptionsFromResourceChannel[] =
    "plugins.lumaret.io/firebase_core/optionsFromResource";
inline constexpr const char kOptionsFromResourceMethod[] = "optionsFromResource";
// {"appName": text, "enabled": bool} -> null
inline constexpr const char kSetAutomaticDataCollectionEnabledChannel[] =
    "plugins.lumaret.io/firebase_app/setAutomaticDataCollectionEnabled";
inline constexpr const char kSetAutomaticDataCollectionEnabledMethod[] = "setAutomaticDataCollectionEnabled";
// {"appName": text, "enabled": bool} -> null
inline constexpr const char kSetAutomaticResourceManagementEnabledChannel[] =
    "plugins.lumaret.io/firebase_app/setAutomaticResourceManagementEnabled";
inline constexpr const char kSetAutomaticResourceManagementEnabledMethod[] =
    "setAutomaticResourceManagementEnabled";
// {"appName": text} -> null
inline constexpr const char kDeleteChannel[] = "plugins.lumaret.io/firebase_app/delete";
inline constexpr const char kDeleteMethod[] = "delete";

// Keys of the maps above.
inline constexpr const char kAppNameKey[] = "appName";
inline constexpr const char kOptionsKey[] = "options";
inline constexpr const char kEnabledKey[] = "enabled";
// App map: {"name", "options", "isAutomaticDataCollectionEnabled", "pluginConstants"}.
inline constexpr const char kNameKey[] = "name";
inline constexpr const char kDataCollectionKey[] = "isAutomaticDataCollectionEnabled";
inline constexpr const char kPluginConstantsKey[] = "pluginConstants";
// Options map (text values; absent or null when not configured).
inline constexpr const char kApiKey[] = "apiKey";
inline constexpr const char kAppIdKey[] = "appId";
inline constexpr const char kMessagingSenderIdKey[] = "messagingSenderId";
inline constexpr const char kProjectIdKey[] = "projectId";
inline constexpr const char kAuthDomainKey[] = "authDomain";
inline constexpr const char kStorageBucketKey[] = "storageBucket";
inline constexpr const char kMeasurementIdKey[] = "measurementId";

// The registration key of the plug-in.
inline constexpr const char kPluginKey[] = "firebase_core";

} // namespace lumaret::firebase_core
