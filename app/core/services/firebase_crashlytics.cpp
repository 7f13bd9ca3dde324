#include "core/services/firebase_crashlytics.h"

#include "core/services/firebase_channels.h"
#include "platform/channels/app_messenger.h"

namespace lumaret {

namespace {
// Arguments are built outside the coroutines: GCC 12 miscompiles braced map initialisers there.
QVariantMap withApp(const QString& key, const QVariant& value) {
    QVariantMap arguments;
    arguments.insert(key, value);
    arguments.insert(QStringLiteral("appName"), QString::fromLatin1(FirebaseChannels::kDefaultAppName));
    return arguments;
}

QVariantMap errorArguments(const QString& exception, const QString& stackTrace,
                           const std::optional<QString>& reason, const QStringList& information, bool fatal) {
    QVariantMap arguments = withApp(QStringLiteral("exception"), exception);
    arguments.insert(QStringLiteral("stackTrace"), stackTrace);
    arguments.insert(QStringLiteral("reason"), reason ? QVariant(*reason) : QVariant());
    arguments.insert(QStringLiteral("information"), information);
    arguments.insert(QStringLiteral("fatal"), fatal);
    return arguments;
}
} // namespace

std::unique_ptr<FirebaseCrashlytics> FirebaseCrashlytics::defaultInstance() {
    return std::make_unique<FirebaseCrashlytics>(AppMessenger::get());
}

FirebaseCrashlytics::FirebaseCrashlytics(LumaretMessengerRef messenger)
    : _channel(FirebaseChannels::crashlytics(), messenger) {}

QCoro::Task<> FirebaseCrashlytics::setCrashlyticsCollectionEnabled(bool enabled) {
    const QVariantMap arguments = withApp(QStringLiteral("enabled"), enabled);
    co_await _channel.invokeMethod(QStringLiteral("Crashlytics#setCrashlyticsCollectionEnabled"), arguments);
}

QCoro::Task<> FirebaseCrashlytics::log(QString message) {
    const QVariantMap arguments = withApp(QStringLiteral("message"), message);
    co_await _channel.invokeMethod(QStringLiteral("Crashlytics#log"), arguments);
}

QCoro::Task<> FirebaseCrashlytics::recordError(QString exception, QString stackTrace,
                                               std::optional<QString> reason, QStringList information,
                                               bool fatal) {
    const QVariantMap arguments = errorArguments(exception, stackTrace, reason, information, fatal);
    co_await _channel.invokeMethod(QStringLiteral("Crashlytics#recordError"), arguments);
}

QCoro::Task<> FirebaseCrashlytics::setUserIdentifier(QString identifier) {
    const QVariantMap arguments = withApp(QStringLiteral("identifier"), identifier);
    co_await _channel.invokeMethod(QStringLiteral("Crashlytics#setUserIdentifier"), arguments);
}

} // namespace lumaret
