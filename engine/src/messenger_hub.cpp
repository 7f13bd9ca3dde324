/*
 * Connects two endpoints so that a message sent from one reaches the handler registered for that
 * channel on the other. Each delivery and reply is posted to the application's event loop as a
 * queued call that holds a shared_ptr to the hub. _mutex guards the handlers, pending replies and
 * shut-down flag. A send that wants a reply gets a nonzero id, which also serves as the response
 * handle; respond stores the answer, and deliverReply hands it to the sender's callback once.
 */
#include "messenger_hub.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QtDebug>

namespace lumaret {

namespace {

// Response handles are the reply id cast to a pointer; id 0 means the sender wants no reply.
LumaretMessageResponseHandleRef handleOf(uint64_t id) {
    return reinterpret_cast<LumaretMessageResponseHandleRef>(static_cast<uintptr_t>(id));
}
uint64_t idOf(LumaretMessageResponseHandleRef handle) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
}

// Runs fn later on the UI thread's event loop.
template <class Fn> bool post(Fn&& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    // Returns false when no application object exists, and send then reports failure.
    return QMetaObject::invokeMethod(app, std::forward<Fn>(fn), Qt::QueuedConnection);
}

} // namespace

std::shared_ptr<MessengerHub> MessengerHub::create() {
    return std::shared_ptr<MessengerHub>(new MessengerHub());
}

MessengerHub::MessengerHub() {
    for (int side = 0; side < 2; ++side) {
        // Each endpoint records its hub and its side, 0 or 1; send delivers to side 1 -
        // from->side.
        _endpoints[side].hub = this;
        _endpoints[side].side = side;
    }
}

MessengerHub::~MessengerHub() {
    shutDown();
}

MessengerHub* MessengerHub::of(LumaretMessengerRef ref) {
    return ref ? reinterpret_cast<MessengerEndpoint*>(ref)->hub : nullptr;
}

bool MessengerHub::send(MessengerEndpoint* from, const char* channel, const uint8_t* message, size_t size,
                        LumaretBinaryReply reply, void* userData) {
    // A null message is accepted only with size 0.
    if (!channel || (size > 0 && !message))
        return false;
    uint64_t id = 0;
    {
        std::lock_guard lock(_mutex);
        if (_shutDown)
            return false;
        if (reply) {
            id = _nextId++;
            _pending.emplace(id, PendingReply{reply, userData, false, {}});
        }
    }
    std::vector<uint8_t> bytes(message, message + size);
    const int toSide = 1 - from->side;
    // The captured shared_ptr keeps the hub alive until the posted delivery has run.
    const bool posted = post([self = shared_from_this(), toSide, name = std::string(channel),
                              bytes = std::move(bytes), id] { self->deliver(toSide, name, bytes, id); });
    // Without a posted delivery nothing would answer this id, so its pending entry is dropped and
    // shutDown never calls its reply.
    if (!posted && id) {
        std::lock_guard lock(_mutex);
        _pending.erase(id);
    }
    return posted;
}

void MessengerHub::deliver(int toSide, const std::string& channel, const std::vector<uint8_t>& message,
                           uint64_t id) {
    MessengerEndpoint::Handler handler;
    {
        std::lock_guard lock(_mutex);
        if (_shutDown)
            return; // shutDown() already answered what was owed
        // The handler is copied under the lock and called outside it, so a callback may set
        // handlers or send without deadlocking on the non-recursive mutex.
        const auto& handlers = _endpoints[toSide].handlers;
        if (auto it = handlers.find(channel); it != handlers.end())
            handler = it->second;
    }
    if (!handler.callback) {
        // Nobody answers this channel: say "not implemented" at once.
        if (id)
            respond(handleOf(id), nullptr, 0);
        return;
    }
    const LumaretPlatformMessage platformMessage{sizeof(LumaretPlatformMessage), channel.c_str(),
                                                 message.data(), message.size(), handleOf(id)};
    // The message points into this delivery's copy of the bytes, which lives only for the duration
    // of the callback.
    handler.callback(ref(&_endpoints[toSide]), &platformMessage, handler.userData);
}

void MessengerHub::respond(LumaretMessageResponseHandleRef handle, const uint8_t* data, size_t size) {
    const uint64_t id = idOf(handle);
    if (id == 0)
        return; // the sender asked for no reply
    {
        std::lock_guard lock(_mutex);
        auto it = _pending.find(id);
        if (it == _pending.end() || it->second.answered) {
            qWarning("lumaret engine: a message was answered twice (or after shut-down); the later answer is "
                     "ignored");
            return;
        }
        it->second.answered = true;
        // No data leaves answer empty, and the sender sees a reply of size 0.
        if (data && size)
            it->second.answer.assign(data, data + size);
    }
    // The reply is posted, so the sender's callback never runs on the responder's stack.
    post([self = shared_from_this(), id] { self->deliverReply(id); });
}

void MessengerHub::deliverReply(uint64_t id) {
    PendingReply pending;
    {
        std::lock_guard lock(_mutex);
        auto it = _pending.find(id);
        if (it == _pending.end())
            return;
        // The entry is removed before the callback runs, so each reply reaches the sender at most
        // once.
        pending = std::move(it->second);
        _pending.erase(it);
    }
    pending.reply(pending.answer.data(), pending.answer.size(), pending.userData);
}

void MessengerHub::setHandler(MessengerEndpoint* on, const char* channel, LumaretMessageCallback callback,
                              void* userData) {
    if (!on || !channel)
        return;
    std::lock_guard lock(_mutex);
    if (callback)
        on->handlers[channel] = MessengerEndpoint::Handler{callback, userData};
    else
        on->handlers.erase(channel);
}

void MessengerHub::retire(std::shared_ptr<MessengerHub> hub) {
    static std::mutex retiredMutex;
    static auto* retired = new std::vector<std::shared_ptr<MessengerHub>>(); // never destroyed, by design
    // Shutting down first answers outstanding replies; storing the hub then keeps its endpoints
    // alive for any handle still held.
    hub->shutDown();
    std::lock_guard lock(retiredMutex);
    retired->push_back(std::move(hub));
}

void MessengerHub::shutDown() {
    std::unordered_map<uint64_t, PendingReply> owed;
    {
        std::lock_guard lock(_mutex);
        // Later calls do nothing, so EngineInstance::shutDown, retire and the destructor can each
        // call this.
        if (_shutDown)
            return;
        _shutDown = true;
        owed.swap(_pending);
        // Handlers are cleared so nothing can receive after shut-down; deliveries already posted
        // also return early on _shutDown.
        for (auto& endpoint : _endpoints)
            endpoint.handlers.clear();
    }
    // Answers that were given but not yet delivered go out as they are; the rest are empty.
    for (auto& [id, pending] : owed)
        pending.reply(pending.answer.data(), pending.answer.size(), pending.userData);
}

} // namespace lumaret
