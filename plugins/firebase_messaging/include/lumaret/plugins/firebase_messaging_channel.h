#pragma once

// The Firebase messaging channel. No plug-in of the desktop hosts answers it, so every call there
// fails with MissingPluginException and push notifications stay inactive. Every call carries
// "appName" (firebase_core::kDefaultAppName); the other arguments are named beside each method.
namespace lumaret::firebase_messaging {

inline constexpr const char kChannel[] = "plugins.lumaret.io/firebase_messaging";

// App to plug-in.
// {} -> null
inline constexpr const char kStartBackgroundIsolate[] = "Messaging#startBackgroundIsolate";
// {alert, badge, sound: bool} -> null
inline constexpr const char kSetForegroundPresentationOptions[] =
    "Messaging#setForegroundNotificationPresentationOptions";
// {alert, announcement, badge, carPlay, criticalAlert, provisional, sound: bool} -> settings map
inline constexpr const char kRequestPermission[] = "Messaging#requestPermission";
// {} -> text or null
inline constexpr const char kGetToken[] = "Messaging#getToken";
// {} -> message map or null
inline constexpr const char kGetInitialMessage[] = "Messaging#getInitialMessage";

// Plug-in to app, each with a message map {messageId, notification {title, body} or null,
// data {text: text}}.
inline constexpr const char kOnMessage[] = "Messaging#onMessage";
inline constexpr const char kOnMessageOpenedApp[] = "Messaging#onMessageOpenedApp";
inline constexpr const char kOnBackgroundMessage[] = "Messaging#onBackgroundMessage";

} // namespace lumaret::firebase_messaging
