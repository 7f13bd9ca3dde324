#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

namespace lumaret {

// The visible part of a pushed message.
struct RemoteNotification {
    QString title;
    QString body;
};

// One message from the messaging service.
struct RemoteMessage {
    QString messageId;
    std::optional<RemoteNotification> notification;
    QMap<QString, QString> data;

    // From the channel's map {messageId, notification {title, body} or null, data}; anything
    // missing or of another type reads as empty.
    static RemoteMessage fromVariant(const QVariant& value);
    // The data map as text, "{key: value, key2: value2}": the payload of a shown notification.
    QString dataText() const;
};

} // namespace lumaret
