/*
 * Sets up push messaging through one lazily created FirebaseMessaging that in-flight calls share.
 * initialize runs the setup steps at most once, guarded by two flags. setupFCMListeners sends
 * foreground messages to LocalNotificationService, and sends opened-app messages, including the
 * one that launched the app, to handleNotificationTap. Permission and token failures are only
 * logged, and the background handler just brings FirebaseCore up.
 */
#include "core/services/notification_service.h"

#include "core/services/firebase_core.h"
#include "core/services/firebase_messaging.h"
#include "core/services/local_notification_service.h"
#include "platform/async/fire_and_forget.h"
#include "platform/registry/registry.h"

#include <QDebug>
#include <QHash>
#include <QPointer>

namespace lumaret {

NotificationService::NotificationService() = default;
NotificationService::~NotificationService() = default;

// Calls keep their own reference, so a reset while one is on its way cannot pull the channel away.
std::shared_ptr<FirebaseMessaging> NotificationService::messaging() {
    // Created on first use; later calls return the same instance until _messaging is cleared.
    if (!_messaging)
        _messaging = FirebaseMessaging::defaultInstance();
    return _messaging;
}

QCoro::Task<> NotificationService::initialize() {
    // A second caller while the first is still on its way must not attach the listeners twice.
    if (_isInitialized || _initializing)
        co_return;
    // Set before the first await, so a call that starts while this one is suspended returns at
    // once.
    _initializing = true;
    try {
        const std::shared_ptr<FirebaseMessaging> fcm = messaging();
        co_await fcm->onBackgroundMessage(&firebaseMessagingBackgroundHandler);
        co_await fcm->setForegroundNotificationPresentationOptions(true, true, true);
        co_await registered<LocalNotificationService>().initialize();
        // requestPermissions catches its own errors, so a refused permission never aborts
        // initialisation.
        co_await requestPermissions();
        setupFCMListeners();
        co_await getFCMToken();
    } catch (...) {
        // Cleared on failure so that a later call can try again; _isInitialized stays false and
        // the error reaches the caller.
        _initializing = false;
        throw;
    }
    _initializing = false;
    _isInitialized = true;
}

QCoro::Task<> NotificationService::requestPermissions() {
    try {
        co_await messaging()->requestPermission(true, true, true);
    } catch (...) {
        qDebug().noquote() << "[Notification] permission request failed:"
                           << describeException(std::current_exception());
    }
}

QCoro::Task<std::optional<QString>> NotificationService::getFCMToken() {
    try {
        const QVariant token = co_await messaging()->getToken();
        // Only a non-empty string counts; a null or non-string reply falls through to nullopt,
        // just like a failure.
        if (token.typeId() == QMetaType::QString && !token.toString().isEmpty())
            co_return token.toString();
    } catch (...) {
        qDebug().noquote() << "[Notification] no messaging token:"
                           << describeException(std::current_exception());
    }
    co_return std::nullopt;
}

void NotificationService::setupFCMListeners() {
    const std::shared_ptr<FirebaseMessaging> fcm = messaging();
    connect(fcm.get(), &FirebaseMessaging::messageReceived, this, &NotificationService::showForeground);
    connect(fcm.get(), &FirebaseMessaging::messageOpenedApp, this,
            [this](const RemoteMessage& message) { handleNotificationTap(message.dataText()); });
    // Started without waiting, so initialisation does not block on it; fcm is passed in so that
    // the coroutine frame keeps the messaging object alive.
    fireAndForget(askInitialMessage(fcm), QStringLiteral("NotificationService.getInitialMessage"));
}

QCoro::Task<> NotificationService::askInitialMessage(std::shared_ptr<FirebaseMessaging> fcm) {
    // The coroutine may resume after this service is destroyed; the QPointer turns that case into
    // a no-op.
    QPointer<NotificationService> self(this);
    std::optional<RemoteMessage> initial;
    try {
        initial = co_await fcm->getInitialMessage();
    } catch (...) {
        qDebug().noquote() << "[Notification] no initial message:"
                           << describeException(std::current_exception());
        co_return;
    }
    if (self && initial)
        self->handleNotificationTap(initial->dataText());
}

void NotificationService::showForeground(const RemoteMessage& message) {
    // A data-only message has no visible part, so it is logged by id instead of shown.
    if (!message.notification) {
        qDebug().noquote() << "[Notification] foreground message without a notification:"
                           << message.messageId;
        return;
    }
    const RemoteNotification& part = *message.notification;
    // The id comes from the title and body alone, so two messages with the same title and body get
    // the same id.
    const int id = static_cast<int>(qHashMulti(0, part.title, part.body));
    registered<LocalNotificationService>().show(id, part.title, part.body, message.dataText());
}

void NotificationService::handleNotificationTap(const QString& payload) {
    qDebug().noquote() << "[Notification] opened from a notification, payload size" << payload.size();
}

// The message itself is not inspected; only Firebase initialisation is awaited.
QCoro::Task<> firebaseMessagingBackgroundHandler(RemoteMessage) {
    co_await FirebaseCore::initializeApp();
}

} // namespace lumaret
