/*
 * Tests of a connected messenger pair, a plugin side and an app side: a message sent with a reply
 * callback reaches only the peer's handler for its channel, handler and reply run later from the
 * event loop and never inside the send call, and each reply arrives exactly once. Handler records
 * what arrived and answers once, twice, or keeps the response handle unanswered; Reply counts
 * replies and keeps the last payload. MessengerTest creates the pair for each test and destroys it
 * through the plugin side in TearDown.
 */
#include "codec/standard_codec.h"
#include "tests/support/await.h"

#include <lumaret/engine.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumaret {
namespace {

struct Reply {
    int calls = 0;
    std::vector<uint8_t> data;
};

// An empty reply, as sent for an unhandled channel, leaves data empty.
void recordReply(const uint8_t* data, size_t size, void* userData) {
    auto* reply = static_cast<Reply*>(userData);
    ++reply->calls;
    reply->data.assign(data, data + size);
}

// How the plug-in side's handler behaves for one case.
enum class Answer { Once, Twice, Never };

struct Handler {
    Answer answer = Answer::Once;
    int calls = 0;
    std::string lastMessage;
    LumaretMessageResponseHandleRef kept = nullptr;
};

// The message bytes are kept as text for comparison; with Answer::Never the response handle is
// held and left unanswered, so only shut-down can answer it.
void handle(LumaretMessengerRef messenger, const LumaretPlatformMessage* message, void* userData) {
    auto* h = static_cast<Handler*>(userData);
    ++h->calls;
    h->lastMessage.assign(reinterpret_cast<const char*>(message->message), message->message_size);
    const uint8_t first[] = {'o', 'k'};
    const uint8_t second[] = {'n', 'o'};
    switch (h->answer) {
    case Answer::Once:
        LumaretMessengerSendResponse(messenger, message->response_handle, first, sizeof first);
        break;
    case Answer::Twice:
        LumaretMessengerSendResponse(messenger, message->response_handle, first, sizeof first);
        LumaretMessengerSendResponse(messenger, message->response_handle, second, sizeof second);
        break;
    case Answer::Never:
        h->kept = message->response_handle;
        break;
    }
}

class MessengerTest : public ::testing::Test {
protected:
    void SetUp() override { LumaretMessengerPairCreate(&plugin, &app); }
    // Destroying through the plugin side ends both sides; a test that already destroyed the pair
    // sets plugin to null so it is not destroyed twice.
    void TearDown() override {
        if (plugin)
            LumaretMessengerPairDestroy(plugin);
    }
    bool send(const char* channel, const std::string& text, Reply* reply) {
        return LumaretMessengerSendWithReply(app, channel, reinterpret_cast<const uint8_t*>(text.data()),
                                             text.size(), &recordReply, reply);
    }
    LumaretMessengerRef plugin = nullptr;
    LumaretMessengerRef app = nullptr;
};

TEST_F(MessengerTest, RepliesAreQueuedAndDeliveredOnce) {
    const struct {
        const char* name;
        bool withHandler;
        Answer answer;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"handler answers", true, Answer::Once, {'o', 'k'}},
        {"second answer ignored", true, Answer::Twice, {'o', 'k'}},
        {"no handler means not implemented", false, Answer::Once, {}},
    };
    for (const auto& c : cases) {
        // Only answer is given, so calls start at zero and no handle is kept.
        Handler handler{c.answer};
        if (c.withHandler)
            LumaretMessengerSetCallback(plugin, "com.lumaret/test", &handle, &handler);
        Reply reply;
        ASSERT_TRUE(send("com.lumaret/test", "ping", &reply)) << c.name;
        // Never re-entrant: nothing happens inside the send call.
        EXPECT_EQ(handler.calls, 0) << c.name;
        EXPECT_EQ(reply.calls, 0) << c.name;
        ASSERT_TRUE(test::spinUntil([&] { return reply.calls > 0; })) << c.name;
        // The predicate never holds, so this only lets the queue run for 50 ms, giving a second
        // reply time to show up if one were sent.
        test::spinUntil([] { return false; }, 50);
        EXPECT_EQ(reply.calls, 1) << c.name;
        EXPECT_EQ(reply.data, c.expected) << c.name;
        // Without a handler the reply is empty and no handler is ever called.
        EXPECT_EQ(handler.calls, c.withHandler ? 1 : 0) << c.name;
        if (c.withHandler) {
            EXPECT_EQ(handler.lastMessage, "ping") << c.name;
        }
        // The channel is the same for every case, so the handler is cleared before the next one,
        // which may expect none.
        LumaretMessengerSetCallback(plugin, "com.lumaret/test", nullptr, nullptr);
    }
}

TEST_F(MessengerTest, ClearedHandlerAnswersNotImplemented) {
    Handler handler;
    LumaretMessengerSetCallback(plugin, "c", &handle, &handler);
    // Clearing with null replaces the handler just set, so the channel answers as if it never had
    // one.
    LumaretMessengerSetCallback(plugin, "c", nullptr, nullptr);
    Reply reply;
    send("c", "x", &reply);
    ASSERT_TRUE(test::spinUntil([&] { return reply.calls > 0; }));
    EXPECT_EQ(handler.calls, 0);
    EXPECT_TRUE(reply.data.empty());
}

TEST_F(MessengerTest, MessagesGoToThePeerOnly) {
    Handler onApp;
    LumaretMessengerSetCallback(app, "events", &handle, &onApp);
    Reply toSelf;
    // The reply still comes, empty, because the plugin side has no handler for this channel.
    send("events", "x", &toSelf); // the app side sends: its own handler must not see it
    ASSERT_TRUE(test::spinUntil([&] { return toSelf.calls > 0; }));
    EXPECT_EQ(onApp.calls, 0);
    const std::string event = "tick";
    LumaretMessengerSend(plugin, "events", reinterpret_cast<const uint8_t*>(event.data()), event.size());
    ASSERT_TRUE(test::spinUntil([&] { return onApp.calls > 0; }));
    EXPECT_EQ(onApp.lastMessage, "tick");
}

TEST_F(MessengerTest, ShutDownAnswersWhatIsOwed) {
    Handler silent{Answer::Never};
    LumaretMessengerSetCallback(plugin, "silent", &handle, &silent);
    Reply unanswered, queued;
    send("silent", "a", &unanswered);
    // Nothing handles "nobody", so its empty reply waits in the queue rather than being answered
    // at once.
    send("nobody", "b", &queued); // still in the event queue at shut-down
    ASSERT_TRUE(test::spinUntil([&] { return silent.calls > 0; }));
    LumaretMessengerPairDestroy(plugin);
    // Destruction answers the kept handle before returning, with an empty reply.
    EXPECT_EQ(unanswered.calls, 1);
    EXPECT_TRUE(unanswered.data.empty());
    // The queued reply still arrives later through the event loop, empty.
    EXPECT_TRUE(test::spinUntil([&] { return queued.calls > 0; }, 100));
    EXPECT_TRUE(queued.data.empty());
    // Deliveries still queued find a closed messenger and do nothing.
    test::spinUntil([] { return false; }, 50);
    EXPECT_EQ(unanswered.calls, 1);
    EXPECT_EQ(queued.calls, 1);
    EXPECT_EQ(silent.calls, 1);

    // TearDown would otherwise destroy the pair a second time.
    plugin = nullptr;
}

} // namespace
} // namespace lumaret
