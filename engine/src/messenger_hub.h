#pragma once

#include <lumaret/engine.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumaret {

class MessengerHub;

// One side of the messenger. What it sends goes to the handlers of the other side.
struct MessengerEndpoint {
    struct Handler {
        LumaretMessageCallback callback = nullptr;
        void* userData = nullptr;
    };
    MessengerHub* hub = nullptr;
    int side = 0;                            // 0 plug-in side, 1 application side
    std::map<std::string, Handler> handlers; // guarded by the hub's mutex
};

// The two connected endpoints of one engine. Deliveries and replies go through the event loop
// (never inside the send call), a message nobody handles is answered with an empty reply, and
// shutDown() answers every reply still owed so no caller waits forever.
//
// Owned through a shared pointer: queued deliveries hold it, so a delivery that is still in the
// event queue after shut-down finds a hub that says "closed" instead of freed memory.
class MessengerHub : public std::enable_shared_from_this<MessengerHub> {
public:
    static std::shared_ptr<MessengerHub> create();
    ~MessengerHub();

    MessengerEndpoint* pluginSide() { return &_endpoints[0]; }
    MessengerEndpoint* appSide() { return &_endpoints[1]; }

    bool send(MessengerEndpoint* from, const char* channel, const uint8_t* message, size_t size,
              LumaretBinaryReply reply, void* userData);
    void respond(LumaretMessageResponseHandleRef handle, const uint8_t* data, size_t size);
    void setHandler(MessengerEndpoint* on, const char* channel, LumaretMessageCallback callback,
                    void* userData);
    void shutDown();
    // Shuts the hub down and keeps its memory for the rest of the process: application code may
    // still hold an endpoint after the engine is gone, and a send through it must fail cleanly
    // (as "not implemented") instead of touching freed memory. A hub is a few hundred bytes.
    static void retire(std::shared_ptr<MessengerHub> hub);

    static MessengerHub* of(LumaretMessengerRef ref);
    static LumaretMessengerRef ref(MessengerEndpoint* endpoint) {
        return reinterpret_cast<LumaretMessengerRef>(endpoint);
    }

private:
    MessengerHub();

    struct PendingReply {
        LumaretBinaryReply reply = nullptr;
        void* userData = nullptr;
        bool answered = false;
        std::vector<uint8_t> answer;
    };

    void deliver(int toSide, const std::string& channel, const std::vector<uint8_t>& message, uint64_t id);
    void deliverReply(uint64_t id);

    std::mutex _mutex;
    bool _shutDown = false;
    uint64_t _nextId = 1;
    std::unordered_map<uint64_t, PendingReply> _pending;
    MessengerEndpoint _endpoints[2];
};

} // namespace lumaret
