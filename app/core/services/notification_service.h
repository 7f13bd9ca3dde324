#pragma once

#include "core/services/remote_message.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lumaret {

class FirebaseMessaging;
class LocalNotificationService;

// Connects the app to push messaging: permission, foreground presentation, the message listeners
// (a foreground message with a visible part is shown as a local notification) and the
// installation's messaging token. One per run, registered by start-up; initialised at most once.
class NotificationService : public QObject {
    Q_OBJECT
public:
    NotificationService();
    ~NotificationService() override;

    // Each step awaited in order: background handler, presentation options, local notifications,
    // permission (failure ignored), listeners, token; then marks the service initialised. A failure
    // of the other steps reaches the caller and leaves it uninitialised. A second call does nothing.
    QCoro::Task<> initialize();
    bool isInitialized() const { return _isInitialized; }

    // Never fails: a refusal or a missing native side is written to the debug console.
    QCoro::Task<> requestPermissions();
    // The messaging token, or nullopt when it cannot be had. Never fails, never logs the token.
    QCoro::Task<std::optional<QString>> getFCMToken();

private:
    std::shared_ptr<FirebaseMessaging> messaging();
    void setupFCMListeners();
    QCoro::Task<> askInitialMessage(std::shared_ptr<FirebaseMessaging> fcm);
    void showForeground(const RemoteMessage& message);
    void handleNotificationTap(const QString& payload);

    std::shared_ptr<FirebaseMessaging> _messaging;
    bool _isInitialized = false;
    bool _initializing = false;
};

// Runs for messages that arrive while the app is in the background: it brings Firebase up with
// its default options in that context and does nothing else.
QCoro::Task<> firebaseMessagingBackgroundHandler(RemoteMessage message);

} // namespace lumaret
