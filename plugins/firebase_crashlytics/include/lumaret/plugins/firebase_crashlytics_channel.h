#pragma once

// The Firebase crash-reporting channel. No plug-in of the desktop hosts answers it, so every call
// there fails with MissingPluginException and crash reporting stays inactive. Every call carries
// "appName" (firebase_core::kDefaultAppName); the other arguments are named beside each method.
namespace lumaret::firebase_crashlytics {

inline constexpr const char kChannel[] = "plugins.lumaret.io/firebase_crashlytics";
// {enabled: bool} -> null
inline constexpr const char kSetCollectionEnabled[] = "Crashlytics#setCrashlyticsCollectionEnabled";
// {message: text} -> null
inline constexpr const char kLog[] = "Crashlytics#log";
// {exception: text, stackTrace: text, reason: text or null, information: text, fatal: bool} -> null
inline constexpr const char kRecordError[] = "Crashlytics#recordError";
// {identifier: text} -> null
inline constexpr const char kSetUserIdentifier[] = "Crashlytics#setUserIdentifier";

} // namespace lumaret::firebase_crashlytics
