#pragma once

#include "platform/channels/method_channel.h"

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lumaret {

// The analytics side of the default Firebase app, spoken to over its method channel. Calls fail
// with MissingPluginException where no native side answers.
class FirebaseAnalytics {
public:
    // The analytics instance of the default app on the application's messenger.
    static std::unique_ptr<FirebaseAnalytics> defaultInstance();
    explicit FirebaseAnalytics(LumaretMessengerRef messenger);

    QCoro::Task<> setAnalyticsCollectionEnabled(bool enabled);
    QCoro::Task<> logEvent(QString name, QVariantMap parameters = {});
    // nullopt clears the user id.
    QCoro::Task<> setUserId(std::optional<QString> id);
    QCoro::Task<> setUserProperty(QString name, QString value);

private:
    MethodChannel _channel;
};

} // namespace lumaret
