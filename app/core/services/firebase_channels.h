#pragma once

#include <QString>

namespace lumaret {

// The method channels of the Firebase services the app reports to. No plug-in of the desktop hosts
// answers them, so every call there fails with MissingPluginException and the facades stay
// inactive; a host that links a native side answers the methods below.
//
// Every call carries "appName" ("[DEFAULT]"); other arguments are named per method.
struct FirebaseChannels {
    static constexpr const char* kDefaultAppName = "[DEFAULT]";

    // Analytics. "Analytics#setAnalyticsCollectionEnabled" {enabled},
    // "Analytics#logEvent" {eventName, parameters}, "Analytics#setUserId" {userId or null},
    // "Analytics#setUserProperty" {name, value}.
    static QString analytics() { return QStringLiteral("plugins.lumaret.io/firebase_analytics"); }

    // Crash reporting. "Crashlytics#setCrashlyticsCollectionEnabled" {enabled},
    // "Crashlytics#log" {message}, "Crashlytics#recordError" {exception, stackTrace, reason,
    // information, fatal}, "Crashlytics#setUserIdentifier" {identifier}.
    static QString crashlytics() { return QStringLiteral("plugins.lumaret.io/firebase_crashlytics"); }

    // Messaging. App to plug-in: "Messaging#startBackgroundIsolate", "Messaging#setForeground
    // NotificationPresentationOptions" {alert, badge, sound}, "Messaging#requestPermission" {alert,
    // announcement, badge, carPlay, criticalAlert, provisional, sound}, "Messaging#getToken",
    // "Messaging#getInitialMessage". Plug-in to app, with a message map {messageId, notification
    // {title, body} or null, data {text: text}}: "Messaging#onMessage", "Messaging#onMessageOpenedApp",
    // "Messaging#onBackgroundMessage".
    static QString messaging() { return QStringLiteral("plugins.lumaret.io/firebase_messaging"); }
};

} // namespace lumaret
