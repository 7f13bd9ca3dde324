/*
 * Speaks to the analytics side of the default Firebase app over one method channel. Each method
 * builds its arguments through a small builder that adds "appName" for the default app, starts
 * invokeMethod and awaits it, so a channel failure, such as a missing plug-in, comes out of the
 * returned task.
 */
#include "core/services/firebase_analytics.h"

#include "lumaret/plugins/firebase_analytics_channel.h"
#include "lumaret/plugins/firebase_core_channel.h"
#include "platform/channels/app_messenger.h"

namespace lumaret {

namespace {

// appName is inserted after the method's own keys, so it replaces any "appName" a caller put in.
QVariantMap withApp(QVariantMap arguments) {
    arguments.insert(QStringLiteral("appName"), QString::fromLatin1(firebase_core::kDefaultAppName));
    return arguments;
}
QVariantMap one(const QString& key, const QVariant& value) {
    return withApp(QVariantMap{{key, value}});
}
QVariantMap two(const QString& k1, const QVariant& v1, const QString& k2, const QVariant& v2) {
    return withApp(QVariantMap{{k1, v1}, {k2, v2}});
}

} // namespace

// The messenger is taken from the application messenger at the moment the instance is made.
std::unique_ptr<FirebaseAnalytics> FirebaseAnalytics::defaultInstance() {
    return std::make_unique<FirebaseAnalytics>(AppMessenger::current().messenger());
}

FirebaseAnalytics::FirebaseAnalytics(LumaretMessengerRef messenger)
    : _channel(QString::fromLatin1(firebase_analytics::kChannel), messenger) {}

QCoro::Task<> FirebaseAnalytics::setAnalyticsCollectionEnabled(bool enabled) {
    const QVariantMap arguments = one(QStringLiteral("enabled"), enabled);
    // The call is held and then awaited by move; the const argument map lives in the coroutine
    // frame across the await.
    auto call = _channel.invokeMethod(QLatin1String(firebase_analytics::kSetCollectionEnabled), arguments);
    co_await std::move(call);
}

QCoro::Task<> FirebaseAnalytics::logEvent(QString name, QVariantMap parameters) {
    const QVariantMap arguments =
        two(QStringLiteral("eventName"), name, QStringLiteral("parameters"), parameters);
    auto call = _channel.invokeMethod(QLatin1String(firebase_analytics::kLogEvent), arguments);
    co_await std::move(call);
}

QCoro::Task<> FirebaseAnalytics::setUserId(std::optional<QString> id) {
    // nullopt becomes an invalid QVariant, which goes over the channel as null and clears the id.
    const QVariantMap arguments = one(QStringLiteral("userId"), id ? QVariant(*id) : QVariant());
    auto call = _channel.invokeMethod(QLatin1String(firebase_analytics::kSetUserId), arguments);
    co_await std::move(call);
}

QCoro::Task<> FirebaseAnalytics::setUserProperty(QString name, QString value) {
    const QVariantMap arguments = two(QStringLiteral("name"), name, QStringLiteral("value"), value);
    auto call = _channel.invokeMethod(QLatin1String(firebase_analytics::kSetUserProperty), arguments);
    co_await std::move(call);
}

} // namespace lumaret
