#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace lumaret {

// The local-notification service. The desktop has no platform part for it: initialising only
// reports success, and a shown notification is announced through notificationShown (and the debug
// console) for whoever presents it.
class LocalNotificationService : public QObject {
    Q_OBJECT
public:
    QCoro::Task<bool> initialize();
    void show(int id, const QString& title, const QString& body, const QString& payload);

signals:
    void notificationShown(int id, const QString& title, const QString& body, const QString& payload);
};

} // namespace lumaret
