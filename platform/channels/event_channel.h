#pragma once

#include "platform/channels/app_messenger.h"
#include "platform/channels/method_channel.h"

#include <lumaret/engine.h>

#include <QObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

namespace lumaret {

// A stream of events from the native side. listen() asks the native side to start ("listen"),
// after which every event arrives as a signal; cancel() asks it to stop ("cancel"). Both throw
// like MethodChannel::invokeMethod (MissingPluginException when nothing answers).
class EventChannel : public QObject {
    Q_OBJECT
public:
    explicit EventChannel(QString name, LumaretMessengerRef messenger = AppMessenger::current().messenger(),
                          QObject* parent = nullptr);
    ~EventChannel() override;

    const QString& name() const { return _name; }
    bool isListening() const { return _listening; }

    QCoro::Task<> listen(QVariant arguments = {});
    QCoro::Task<> cancel(QVariant arguments = {});

signals:
    void eventReceived(const QVariant& event);
    void errorReceived(const QString& code, const QString& message, const QVariant& details);
    void streamEnded();

private:
    static void onMessage(LumaretMessengerRef messenger, const LumaretPlatformMessage* message,
                          void* userData);
    void setEventHandler(bool on);

    QString _name;
    LumaretMessengerRef _messenger;
    MethodChannel _control;
    bool _listening = false;
};

} // namespace lumaret
