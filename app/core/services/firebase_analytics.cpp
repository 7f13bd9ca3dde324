#include "core/services/firebase_analytics.h"

#include "core/services/firebase_channels.h"
#include "platform/channels/app_messenger.h"

namespace lumaret {

namespace {

// Arguments are built outside the coroutines: GCC 12 miscompiles braced map initialisers there.
QVariantMap withApp(QVariantMap arguments) {
    arguments.insert(QStringLiteral("appName"), QString::fromLatin1(FirebaseChannels::kDefaultAppName));
    return arguments;
}
QVariantMap one(const QString& key, const QVariant& value) {
    return withApp(QVariantMap{{key, value}});
}
QVariantMap two(const QString& k1, const QVariant& v1, const QString& k2, const QVariant& v2) {
    return withApp(QVariantMap{{k1, v1}, {k2, v2}});
}

} // namespace

std::unique_ptr<FirebaseAnalytics> FirebaseAnalytics::defaultInstance() {
    return std::make_unique<FirebaseAnalytics>(AppMessenger::get());
}

FirebaseAnalytics::FirebaseAnalytics(LumaretMessengerRef messenger)
    : _channel(FirebaseChannels::analytics(), messenger) {}

QCoro::Task<> FirebaseAnalytics::setAnalyticsCollectionEnabled(bool enabled) {
    const QVariantMap arguments = one(QStringLiteral("enabled"), enabled);
    co_await _channel.invokeMethod(QString::fromLatin1("Analytics#setAnalyticsCollectionEnabled"), arguments);
}

QCoro::Task<> FirebaseAnalytics::logEvent(QString name, QVariantMap parameters) {
    const QVariantMap arguments =
        two(QStringLiteral("eventName"), name, QStringLiteral("parameters"), parameters);
    co_await _channel.invokeMethod(QString::fromLatin1("Analytics#logEvent"), arguments);
}

QCoro::Task<> FirebaseAnalytics::setUserId(std::optional<QString> id) {
    const QVariantMap arguments = one(QStringLiteral("userId"), id ? QVariant(*id) : QVariant());
    co_await _channel.invokeMethod(QString::fromLatin1("Analytics#setUserId"), arguments);
}

QCoro::Task<> FirebaseAnalytics::setUserProperty(QString name, QString value) {
    const QVariantMap arguments = two(QStringLiteral("name"), name, QStringLiteral("value"), value);
    co_await _channel.invokeMethod(QString::fromLatin1("Analytics#setUserProperty"), arguments);
}

} // namespace lumaret
