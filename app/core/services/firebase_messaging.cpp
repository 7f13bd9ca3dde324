#include "core/services/firebase_messaging.h"

#include "core/services/firebase_channels.h"
#include "platform/channels/app_messenger.h"

#include <QPointer>

namespace lumaret {

namespace {
// Arguments are built outside the coroutines: GCC 12 miscompiles braced map initialisers there.
QVariantMap withApp(QVariantMap arguments = {}) {
    arguments.insert(QStringLiteral("appName"), QString::fromLatin1(FirebaseChannels::kDefaultAppName));
    return arguments;
}

QVariantMap presentation(bool alert, bool badge, bool sound) {
    return withApp({{QStringLiteral("alert"), alert},
                    {QStringLiteral("badge"), badge},
                    {QStringLiteral("sound"), sound}});
}

// Announcements, car displays, critical alerts and provisional delivery are not asked for.
QVariantMap permission(bool alert, bool badge, bool sound) {
    QVariantMap arguments = presentation(alert, badge, sound);
    arguments.insert(QStringLiteral("announcement"), false);
    arguments.insert(QStringLiteral("carPlay"), false);
    arguments.insert(QStringLiteral("criticalAlert"), false);
    arguments.insert(QStringLiteral("provisional"), false);
    return arguments;
}
} // namespace

std::unique_ptr<FirebaseMessaging> FirebaseMessaging::defaultInstance() {
    return std::make_unique<FirebaseMessaging>(AppMessenger::get());
}

FirebaseMessaging::FirebaseMessaging(LumaretMessengerRef messenger)
    : _channel(FirebaseChannels::messaging(), messenger) {
    _channel.setMethodCallHandler([this](QString method, QVariant arguments) {
        return handleCall(std::move(method), std::move(arguments));
    });
}

FirebaseMessaging::~FirebaseMessaging() {
    _channel.setMethodCallHandler(nullptr);
}

QCoro::Task<QVariant> FirebaseMessaging::handleCall(QString method, QVariant arguments) {
    const RemoteMessage message = RemoteMessage::fromVariant(arguments);
    if (method == QStringLiteral("Messaging#onMessage")) {
        emit messageReceived(message);
    } else if (method == QStringLiteral("Messaging#onMessageOpenedApp")) {
        emit messageOpenedApp(message);
    } else if (method == QStringLiteral("Messaging#onBackgroundMessage")) {
        if (BackgroundHandler handler = _backgroundHandler)
            co_await handler(message);
    }
    co_return QVariant();
}

QCoro::Task<> FirebaseMessaging::onBackgroundMessage(BackgroundHandler handler) {
    _backgroundHandler = std::move(handler);
    const QVariantMap arguments = withApp();
    co_await _channel.invokeMethod(QStringLiteral("Messaging#startBackgroundIsolate"), arguments);
}

QCoro::Task<> FirebaseMessaging::setForegroundNotificationPresentationOptions(bool alert, bool badge,
                                                                              bool sound) {
    const QVariantMap arguments = presentation(alert, badge, sound);
    co_await _channel.invokeMethod(QStringLiteral("Messaging#setForegroundNotificationPresentationOptions"),
                                   arguments);
}

QCoro::Task<> FirebaseMessaging::requestPermission(bool alert, bool badge, bool sound) {
    const QVariantMap arguments = permission(alert, badge, sound);
    co_await _channel.invokeMethod(QStringLiteral("Messaging#requestPermission"), arguments);
}

QCoro::Task<QVariant> FirebaseMessaging::getToken() {
    const QVariantMap arguments = withApp();
    co_return co_await _channel.invokeMethod(QStringLiteral("Messaging#getToken"), arguments);
}

QCoro::Task<std::optional<RemoteMessage>> FirebaseMessaging::getInitialMessage() {
    const QVariantMap arguments = withApp();
    const QVariant answer =
        co_await _channel.invokeMethod(QStringLiteral("Messaging#getInitialMessage"), arguments);
    if (answer.typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    co_return RemoteMessage::fromVariant(answer);
}

} // namespace lumaret
