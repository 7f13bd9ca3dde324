/*
 * Desktop local notifications: initialize always reports success, and show logs only the id before
 * emitting notificationShown with the full content.
 */
#include "core/services/local_notification_service.h"

#include <QDebug>

namespace lumaret {

QCoro::Task<bool> LocalNotificationService::initialize() {
    co_return true;
}

void LocalNotificationService::show(int id, const QString& title, const QString& body,
                                    const QString& payload) {
    qDebug().noquote() << "[Notification] shown" << id;
    emit notificationShown(id, title, body, payload);
}

} // namespace lumaret
