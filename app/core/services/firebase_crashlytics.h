#pragma once

#include "platform/channels/method_channel.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lumaret {

// The crash-reporting side of the default Firebase app, spoken to over its method channel.
class FirebaseCrashlytics {
public:
    static std::unique_ptr<FirebaseCrashlytics> defaultInstance();
    explicit FirebaseCrashlytics(LumaretMessengerRef messenger);

    QCoro::Task<> setCrashlyticsCollectionEnabled(bool enabled);
    QCoro::Task<> log(QString message);
    QCoro::Task<> recordError(QString exception, QString stackTrace, std::optional<QString> reason,
                              QStringList information, bool fatal);
    QCoro::Task<> setUserIdentifier(QString identifier);

private:
    MethodChannel _channel;
};

} // namespace lumaret
