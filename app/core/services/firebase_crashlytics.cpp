/*
 * Speaks to the crash-reporting side of the default Firebase app over one method channel. Each
 * method builds an argument map holding its own keys and "appName" for the default app, starts
 * invokeMethod and awaits it, so a channel failure comes out of the returned task. Error reports
 * always carry all five error keys, whether or not a reason or information lines are given.
 */
#include "core/services/firebase_crashlytics.h"

#include "lumaret/plugins/firebase_core_channel.h"
#include "lumaret/plugins/firebase_crashlytics_channel.h"
#include "platform/channels/app_messenger.h"

namespace lumaret {

namespace {
// appName is inserted after the given key, so a key named "appName" would be replaced.
QVariantMap withApp(const QString& key, const QVariant& value) {
    QVariantMap arguments;
    arguments.insert(key, value);
    arguments.insert(QStringLiteral("appName"), QString::fromLatin1(firebase_core::kDefaultAppName));
    return arguments;
}

// The error's fields are sent under fixed names, together with appName.
QVariantMap errorArguments(const QString& exception, const QString& stackTrace,
                           const std::optional<QString>& reason, const QStringList& information, bool fatal) {
    QVariantMap arguments = withApp(QStringLiteral("exception"), exception);
    arguments.insert(QStringLiteral("stackTrace"), stackTrace);
    // A missing reason becomes an invalid QVariant, which goes over the channel as null.
    arguments.insert(QStringLiteral("reason"), reason ? QVariant(*reason) : QVariant());
    // Sent even when empty, as an empty list.
    arguments.insert(QStringLiteral("information"), information);
    arguments.insert(QStringLiteral("fatal"), fatal);
    return arguments;
}
} // namespace

// The messenger is taken from the application messenger when the instance is made.
std::unique_ptr<FirebaseCrashlytics> FirebaseCrashlytics::defaultInstance() {
    return std::make_unique<FirebaseCrashlytics>(AppMessenger::current().messenger());
}

FirebaseCrashlytics::FirebaseCrashlytics(LumaretMessengerRef messenger)
    : _channel(QString::fromLatin1(firebase_crashlytics::kChannel), messenger) {}

QCoro::Task<> FirebaseCrashlytics::setCrashlyticsCollectionEnabled(bool enabled) {
    const QVariantMap arguments = withApp(QStringLiteral("enabled"), enabled);
    auto call = _channel.invokeMethod(QLatin1String(firebase_crashlytics::kSetCollectionEnabled), arguments);
    co_await std::move(call);
}

QCoro::Task<> FirebaseCrashlytics::log(QString message) {
    const QVariantMap arguments = withApp(QStringLiteral("message"), message);
    auto call = _channel.invokeMethod(QLatin1String(firebase_crashlytics::kLog), arguments);
    co_await std::move(call);
}

QCoro::Task<> FirebaseCrashlytics::recordError(QString exception, QString stackTrace,
                                               std::optional<QString> reason, QStringList information,
                                               bool fatal) {
    // The strings are copied into the map; the call is made only after the map is complete.
    const QVariantMap arguments = errorArguments(exception, stackTrace, reason, information, fatal);
    auto call = _channel.invokeMethod(QLatin1String(firebase_crashlytics::kRecordError), arguments);
    co_await std::move(call);
}

// The identifier is sent as given, with no check.
QCoro::Task<> FirebaseCrashlytics::setUserIdentifier(QString identifier) {
    const QVariantMap arguments = withApp(QStringLiteral("identifier"), identifier);
    auto call = _channel.invokeMethod(QLatin1String(firebase_crashlytics::kSetUserIdentifier), arguments);
    co_await std::move(call);
}

} // namespace lumaret
