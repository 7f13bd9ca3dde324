#pragma once

#include "core/services/remote_message.h"
#include "platform/channels/method_channel.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace lumaret {

// The messaging side of the default Firebase app over its method channel. Messages the plug-in
// pushes arrive as signals; a background message goes to the registered background handler.
class FirebaseMessaging : public QObject {
    Q_OBJECT
public:
    using BackgroundHandler = std::function<QCoro::Task<>(RemoteMessage)>;

    static std::unique_ptr<FirebaseMessaging> defaultInstance();
    explicit FirebaseMessaging(LumaretMessengerRef messenger);
    ~FirebaseMessaging() override;

    // Keeps the handler and asks the plug-in to deliver background messages.
    QCoro::Task<> onBackgroundMessage(BackgroundHandler handler);
    QCoro::Task<> setForegroundNotificationPresentationOptions(bool alert, bool badge, bool sound);
    QCoro::Task<> requestPermission(bool alert, bool badge, bool sound);
    QCoro::Task<QVariant> getToken();
    // The message that started the application, or nullopt.
    QCoro::Task<std::optional<RemoteMessage>> getInitialMessage();

signals:
    void messageReceived(const RemoteMessage& message);
    void messageOpenedApp(const RemoteMessage& message);

private:
    QCoro::Task<QVariant> handleCall(QString method, QVariant arguments);

    MethodChannel _channel;
    BackgroundHandler _backgroundHandler;
};

} // namespace lumaret
