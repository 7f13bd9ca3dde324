#pragma once

#include "platform/channels/app_messenger.h"

#include <lumaret/engine.h>

#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace lumaret {

// A named channel to the native side, speaking QVariant.
//
//   MethodChannel channel(QStringLiteral("com.lumaret/system_info"));
//   QVariant info = co_await channel.invokeMethod(QStringLiteral("getMemoryInfo"));
//
// invokeMethod throws MissingPluginException when nothing answers the channel and
// PlatformException when the native side answers with an error (or with bytes that are not a
// reply). The task may outlive the channel object: it only uses copies of the name and messenger.
class MethodChannel {
public:
    // Handles calls coming from the native side. Throw PlatformException to answer with an error,
    // MissingPluginException to answer "not implemented".
    using MethodCallHandler = std::function<QCoro::Task<QVariant>(QString method, QVariant arguments)>;

    explicit MethodChannel(QString name, LumaretMessengerRef messenger = AppMessenger::current().messenger());
    ~MethodChannel();
    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;

    const QString& name() const { return _name; }

    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;
    // An empty handler removes it.
    void setMethodCallHandler(MethodCallHandler handler);

private:
    struct HandlerState;
    static void onMessage(LumaretMessengerRef messenger, const LumaretPlatformMessage* message,
                          void* userData);

    QString _name;
    LumaretMessengerRef _messenger;
    std::shared_ptr<HandlerState> _handler;
};

} // namespace lumaret
