/*
 * Connects a named channel to the engine messenger in both directions. Outgoing calls are encoded
 * as method-call bytes and sent through MessageReply. The reply is decoded into a value, or thrown
 * as MissingPluginException or PlatformException. Incoming messages reach onMessage, which decodes
 * them and starts a detached answerCall task that runs the handler and sends the response when it
 * finishes. The messenger holds a raw pointer to the current HandlerState, which the channel keeps
 * alive through _handler. setMethodCallHandler swaps or clears that state, and the destructor
 * clears it.
 */
#include "method_channel.h"

#include "platform/async/fire_and_forget.h"
#include "platform/channels/message_reply.h"
#include "platform/channels/missing_plugin_exception.h"
#include "platform/channels/platform_exception.h"
#include "platform/channels/variant_codec.h"

#include "codec/decode_error.h"
#include "codec/standard_codec.h"

namespace lumaret {

// Its address is the user data given to the messenger, so it must outlive its registration; the
// name only labels the detached task.
struct MethodChannel::HandlerState {
    QString name;
    MethodCallHandler handler;
};

namespace {

// A defaulted details argument is an invalid QVariant, which toEncodable turns into the codec's
// null.
std::vector<uint8_t> errorReply(const std::string& code, const std::string& message,
                                const QVariant& details = {}) {
    EncodableValue encodedDetails;
    try {
        encodedDetails = VariantCodec::toEncodable(details);
    } catch (const std::exception&) {
        // details that cannot be sent are left out rather than losing the error itself
    }
    return StandardCodec::encodeErrorEnvelope({code, message, encodedDetails});
}

// Everything is taken by value or shared_ptr because the task runs on after onMessage has
// returned.
QCoro::Task<> answerCall(std::shared_ptr<MethodChannel::MethodCallHandler> handler,
                         LumaretMessengerRef messenger, LumaretMessageResponseHandleRef handle,
                         QString method, QVariant arguments) {
    std::vector<uint8_t> reply;
    try {
        const QVariant result = co_await (*handler)(method, arguments);
        reply = StandardCodec::encodeSuccessEnvelope(VariantCodec::toEncodable(result));
    } catch (const PlatformException& e) {
        reply = errorReply(e.code().toStdString(), e.message().toStdString(), e.details());
    } catch (const MissingPluginException&) {
        // An empty reply is what invokeMethod, through MessageReply, reads as "not implemented",
        // so both sides agree on it.
        reply.clear();
    } catch (const std::exception& e) {
        // Any other standard exception becomes code "error" with its what() text as the message.
        reply = errorReply("error", e.what());
    }
    // Reached after the success path and after each caught exception, so the handle is answered in
    // those cases.
    LumaretMessengerSendResponse(messenger, handle, reply.data(), reply.size());
}

} // namespace

MethodChannel::MethodChannel(QString name, LumaretMessengerRef messenger)
    : _name(std::move(name)), _messenger(messenger) {}

MethodChannel::~MethodChannel() {
    // Unregisters the callback before _handler frees the state whose address the messenger holds.
    setMethodCallHandler({});
}

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const {
    // Copies: the channel object may be gone when the reply comes.
    const QString channel = _name;
    const LumaretMessengerRef messenger = _messenger;
    const auto message =
        StandardCodec::encodeMethodCall({method.toStdString(), VariantCodec::toEncodable(arguments)});
    // Suspends until the event loop delivers the reply; the send never resumes the coroutine
    // itself.
    const std::vector<uint8_t> reply = co_await MessageReply(messenger, channel.toStdString(), message);
    if (reply.empty())
        throw MissingPluginException(channel, method);
    MethodEnvelope envelope;
    try {
        envelope = StandardCodec::decodeEnvelope(reply.data(), reply.size());
    } catch (const DecodeError& e) {
        throw PlatformException(QStringLiteral("bad-reply"), QString::fromUtf8(e.what()));
    }
    if (!envelope.success) {
        // An absent error message becomes an empty QString.
        throw PlatformException(QString::fromStdString(envelope.error.code),
                                QString::fromStdString(envelope.error.message.value_or(std::string())),
                                VariantCodec::toVariant(envelope.error.details));
    }
    co_return VariantCodec::toVariant(envelope.value);
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
    // Without a messenger the handler is dropped and nothing is registered.
    if (!_messenger)
        return;
    const std::string channel = _name.toStdString();
    if (!handler) {
        // Only a registered handler is unregistered, so clearing on a fresh channel makes no
        // messenger call.
        if (_handler)
            LumaretMessengerSetCallback(_messenger, channel.c_str(), nullptr, nullptr);
        _handler.reset();
        return;
    }
    // Keep the old state alive until the messenger points at the new one.
    auto state = std::make_shared<HandlerState>(HandlerState{_name, std::move(handler)});
    LumaretMessengerSetCallback(_messenger, channel.c_str(), &MethodChannel::onMessage, state.get());
    _handler = std::move(state);
}

void MethodChannel::onMessage(LumaretMessengerRef messenger, const LumaretPlatformMessage* message,
                              void* userData) {
    // userData is the HandlerState pointer registered by setMethodCallHandler.
    auto* state = static_cast<HandlerState*>(userData);
    MethodCall call;
    QVariant arguments;
    try {
        call = StandardCodec::decodeMethodCall(message->message, message->message_size);
        arguments = VariantCodec::toVariant(call.arguments);
    } catch (const DecodeError& e) {
        // An undecodable call is answered at once with "bad-message", and no task is started.
        const auto reply = errorReply("bad-message", e.what());
        LumaretMessengerSendResponse(messenger, message->response_handle, reply.data(), reply.size());
        return;
    }
    // The running call keeps its own copy of the handler, so replacing it meanwhile is safe.
    auto handler = std::make_shared<MethodCallHandler>(state->handler);
    // The label "method call on <channel name>" identifies the detached task.
    fireAndForget(answerCall(std::move(handler), messenger, message->response_handle,
                             QString::fromStdString(call.method), std::move(arguments)),
                  QStringLiteral("method call on ") + state->name);
}

} // namespace lumaret
