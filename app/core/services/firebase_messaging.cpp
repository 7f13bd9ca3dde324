/*
 * Wraps the messaging method channel in both directions. Outgoing methods build an argument map
 * with "appName" for the default app, start invokeMethod and await it. Incoming calls reach
 * handleCall, which the constructor registers and the destructor removes again. handleCall turns
 * the arguments into a RemoteMessage and emits a signal for the foreground and opened-app calls,
 * or awaits the stored background handler. onBackgroundMessage stores the handler before starting
 * the background isolate, so calls that follow the start already find it.
 */
#include "core/services/firebase_messaging.h"

#include "lumaret/plugins/firebase_core_channel.h"
#include "lumaret/plugins/firebase_messaging_channel.h"
#include "platform/channels/app_messenger.h"

#include <QPointer>

namespace lumaret {

namespace {
// The default argument lets the methods that take no arguments send a map holding only appName.
QVariantMap withApp(QVariantMap arguments = {}) {
    arguments.insert(QStringLiteral("appName"), QString::fromLatin1(firebase_core::kDefaultAppName));
    return arguments;
}

// The same three flags go out under their own names, plus appName.
QVariantMap presentation(bool alert, bool badge, bool sound) {
    return withApp({{QStringLiteral("alert"), alert},
                    {QStringLiteral("badge"), badge},
                    {QStringLiteral("sound"), sound}});
}

// Announcements, car displays, critical alerts and provisional delivery are not asked for.
QVariantMap permission(bool alert, bool badge, bool sound) {
    // Built on the presentation map, so it carries alert, badge, sound and appName too. For
    // example, requestPermission(true, false, true) sends alert true, badge false, sound true,
    // with announcement, carPlay, criticalAlert and provisional all false.
    QVariantMap arguments = presentation(alert, badge, sound);
    arguments.insert(QStringLiteral("announcement"), false);
    arguments.insert(QStringLiteral("carPlay"), false);
    arguments.insert(QStringLiteral("criticalAlert"), false);
    arguments.insert(QStringLiteral("provisional"), false);
    return arguments;
}
} // namespace

std::unique_ptr<FirebaseMessaging> FirebaseMessaging::defaultInstance() {
    return std::make_unique<FirebaseMessaging>(AppMessenger::current().messenger());
}

FirebaseMessaging::FirebaseMessaging(LumaretMessengerRef messenger)
    : _channel(QString::fromLatin1(firebase_messaging::kChannel), messenger) {
    // The lambda holds a raw this, so it must be removed before the object dies; the destructor
    // does that.
    _channel.setMethodCallHandler([this](QString method, QVariant arguments) {
        return handleCall(std::move(method), std::move(arguments));
    });
}

FirebaseMessaging::~FirebaseMessaging() {
    // Unregistered first, so no incoming call can reach a destroyed object.
    _channel.setMethodCallHandler(nullptr);
}

QCoro::Task<QVariant> FirebaseMessaging::handleCall(QString method, QVariant arguments) {
    // Decoded for every method, including ones that are not handled below.
    const RemoteMessage message = RemoteMessage::fromVariant(arguments);
    if (method == QLatin1String(firebase_messaging::kOnMessage)) {
        emit messageReceived(message);
    } else if (method == QLatin1String(firebase_messaging::kOnMessageOpenedApp)) {
        emit messageOpenedApp(message);
    } else if (method == QLatin1String(firebase_messaging::kOnBackgroundMessage)) {
        // A local copy of the handler is called, so replacing _backgroundHandler while the handler
        // is awaited does not touch the running call. With no handler set, the message is dropped.
        if (BackgroundHandler handler = _backgroundHandler) {
            auto handling = handler(message);
            co_await std::move(handling);
        }
    }
    // Every incoming method is answered with null, unknown ones included.
    co_return QVariant();
}

QCoro::Task<> FirebaseMessaging::onBackgroundMessage(BackgroundHandler handler) {
    // Stored before the isolate is started, so background messages that arrive after the start
    // find the handler.
    _backgroundHandler = std::move(handler);
    const QVariantMap arguments = withApp();
    auto call = _channel.invokeMethod(QLatin1String(firebase_messaging::kStartBackgroundIsolate), arguments);
    co_await std::move(call);
}

QCoro::Task<> FirebaseMessaging::setForegroundNotificationPresentationOptions(bool alert, bool badge,
                                                                              bool sound) {
    const QVariantMap arguments = presentation(alert, badge, sound);
    auto call = _channel.invokeMethod(QLatin1String(firebase_messaging::kSetForegroundPresentationOptions),
                                      arguments);
    co_await std::move(call);
}

QCoro::Task<> FirebaseMessaging::requestPermission(bool alert, bool badge, bool sound) {
    const QVariantMap arguments = permission(alert, badge, sound);
    auto call = _channel.invokeMethod(QLatin1String(firebase_messaging::kRequestPermission), arguments);
    co_await std::move(call);
}

QCoro::Task<QVariant> FirebaseMessaging::getToken() {
    const QVariantMap arguments = withApp();
    auto call = _channel.invokeMethod(QLatin1String(firebase_messaging::kGetToken), arguments);
    // The token is returned as the raw answer of the channel, with no check of its type.
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<RemoteMessage>> FirebaseMessaging::getInitialMessage() {
    const QVariantMap arguments = withApp();
    auto call = _channel.invokeMethod(QLatin1String(firebase_messaging::kGetInitialMessage), arguments);
    const QVariant answer = co_await std::move(call);
    // Any answer that is not a map, null included, means that there is no initial message.
    if (answer.typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    co_return RemoteMessage::fromVariant(answer);
}

} // namespace lumaret
