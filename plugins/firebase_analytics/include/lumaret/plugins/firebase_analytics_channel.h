#pragma once

// The Firebase analytics channel. No plug-in of the desktop hosts answers it, so every call there
// fails with MissingPluginException and the analytics facade stays inactive. Every call carries
// "appName" (firebase_core::kDefaultAppName); the other arguments are named beside each method.
namespace lumaret::firebase_analytics {

inline constexpr const char kChannel[] = "plugins.lumaret.io/firebase_analytics";
// {enabled: bool} -> null
inline constexpr const char kSetCollectionEnabled[] = "Analytics#setAnalyticsCollectionEnabled";
// {eventName: text, parameters: map} -> null
inline constexpr const char kLogEvent[] = "Analytics#logEvent";
// {userId: text or null} -> null
inline constexpr const char kSetUserId[] = "Analytics#setUserId";
// {name: text, value: text or null} -> null
inline constexpr const char kSetUserProperty[] = "Analytics#setUserProperty";

} // namespace lumaret::firebase_analytics
