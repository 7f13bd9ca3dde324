/*
 * Converts channel maps into RemoteMessage values and renders the data map as the notification
 * payload text.
 */
#include "core/services/remote_message.h"

#include <QStringList>
#include <QVariantMap>

namespace lumaret {

RemoteMessage RemoteMessage::fromVariant(const QVariant& value) {
    RemoteMessage message;
    const QVariantMap map = value.toMap();
    message.messageId = map.value(QStringLiteral("messageId")).toString();
    const QVariant notification = map.value(QStringLiteral("notification"));
    // A null or non-map notification entry leaves notification as nullopt.
    if (notification.typeId() == QMetaType::QVariantMap) {
        const QVariantMap part = notification.toMap();
        message.notification = RemoteNotification{part.value(QStringLiteral("title")).toString(),
                                                  part.value(QStringLiteral("body")).toString()};
    }
    const QVariantMap data = map.value(QStringLiteral("data")).toMap();
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        message.data.insert(it.key(), it.value().toString());
    return message;
}

QString RemoteMessage::dataText() const {
    QStringList pairs;
    // QMap iterates in key order: data {b: 2, a: 1} gives "{a: 1, b: 2}", and an empty map gives
    // "{}".
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        pairs.append(it.key() + QStringLiteral(": ") + it.value());
    return QLatin1Char('{') + pairs.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace lumaret
