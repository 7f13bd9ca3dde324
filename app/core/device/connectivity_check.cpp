/*
 * Asks the connectivity channel's "check" method and reads its reply as a boolean.
 */
#include "core/device/connectivity_check.h"

#include "platform/channels/method_channel.h"

#include <QDebug>

namespace lumaret {

ConnectivityCheck& ConnectivityCheck::processDefault() {
    static ConnectivityCheck check;
    return check;
}

QCoro::Task<bool> ConnectivityCheck::isOnline() {
    try {
        const MethodChannel channel(QStringLiteral("com.lumaret/connectivity"));
        auto ask = channel.invokeMethod(QStringLiteral("check"));
        const QVariant answer = co_await std::move(ask);
        // A reply with no value (an invalid QVariant) counts as online, as does a thrown error
        // below; only an explicit false means offline.
        co_return !answer.isValid() || answer.toBool();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Connectivity] no answer, taken as online:" << e.what();
    }
    co_return true;
}

} // namespace lumaret
