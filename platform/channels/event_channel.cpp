/*
 * An event stream over one channel name. A MethodChannel on that name sends "listen" and "cancel",
 * and while listening the messenger hands incoming messages for the name to the static onMessage,
 * with this object as user data. Each message is answered at once, then decoded and emitted as a
 * signal; an empty message ends the stream. The destructor removes the handler so that no later
 * message reaches a freed object.
 */
#include "event_channel.h"

#include "platform/channels/variant_codec.h"

#include "codec/decode_error.h"
#include "codec/standard_codec.h"

#include <QPointer>
#include <QtDebug>

namespace lumaret {

// _name is declared before _control, so it copies name before name is moved into _control.
EventChannel::EventChannel(QString name, LumaretMessengerRef messenger, QObject* parent)
    : QObject(parent), _name(name), _messenger(messenger), _control(std::move(name), messenger) {}

EventChannel::~EventChannel() {
    setEventHandler(false);
}

void EventChannel::setEventHandler(bool on) {
    if (!_messenger)
        return;
    const std::string channel = _name.toStdString();
    LumaretMessengerSetCallback(_messenger, channel.c_str(), on ? &EventChannel::onMessage : nullptr,
                                on ? this : nullptr);
}

QCoro::Task<> EventChannel::listen(QVariant arguments) {
    // Detects deletion of this object during the await; after the await only self is touched.
    QPointer<EventChannel> self(this);
    // Events may follow the answer to "listen" at once: be ready for them first.
    setEventHandler(true);
    try {
        co_await _control.invokeMethod(QStringLiteral("listen"), std::move(arguments));
    } catch (...) {
        // A failed listen removes the handler again and then rethrows to the caller.
        if (self)
            self->setEventHandler(false);
        throw;
    }
    if (self)
        self->_listening = true;
}

QCoro::Task<> EventChannel::cancel(QVariant arguments) {
    // Nothing of this object is touched after the await.
    setEventHandler(false);
    _listening = false;
    co_await _control.invokeMethod(QStringLiteral("cancel"), std::move(arguments));
}

void EventChannel::onMessage(LumaretMessengerRef messenger, const LumaretPlatformMessage* message,
                             void* userData) {
    auto* self = static_cast<EventChannel*>(userData);
    // Answered with no data before anything else, so the sender gets its reply even when the
    // stream ends or decoding fails.
    LumaretMessengerSendResponse(messenger, message->response_handle, nullptr, 0);
    // A zero-length message ends the stream: listening stops and the handler is removed before
    // streamEnded is emitted.
    if (message->message_size == 0) {
        self->_listening = false;
        self->setEventHandler(false);
        emit self->streamEnded();
        return;
    }
    try {
        const MethodEnvelope envelope =
            StandardCodec::decodeEnvelope(message->message, message->message_size);
        if (envelope.success) {
            emit self->eventReceived(VariantCodec::toVariant(envelope.value));
        } else {
            emit self->errorReceived(QString::fromStdString(envelope.error.code),
                                     QString::fromStdString(envelope.error.message.value_or(std::string())),
                                     VariantCodec::toVariant(envelope.error.details));
        }
    } catch (const DecodeError& e) {
        // Only decode failures are caught here; they surface as a "bad-event" error with no
        // details.
        emit self->errorReceived(QStringLiteral("bad-event"), QString::fromUtf8(e.what()), {});
    }
}

} // namespace lumaret
