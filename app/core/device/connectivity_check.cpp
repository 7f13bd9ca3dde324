#include "core/device/connectivity_check.h"

#include "lumaret/plugins/connectivity_channel.h"
#include "platform/channels/method_channel.h"

#include <QDebug>

namespace lumaret {

ConnectivityCheck& ConnectivityCheck::processDefault() {
    static ConnectivityCheck check;
    return check;
}

QCoro::Task<bool> ConnectivityCheck::isOnline() {
    try {
        const MethodChannel channel(QString::fromLatin1(connectivity::kChannel));
        auto ask = channel.invokeMethod(QString::fromLatin1(connectivity::kCheck));
        const QVariant answer = co_await std::move(ask);
        co_return answer.typeId() != QMetaType::Bool || answer.toBool();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Connectivity] no answer, taken as online:" << e.what();
    }
    co_return true;
}

} // namespace lumaret
