/*
 * Tests the bridge between the plugin side and the app side of one messenger pair. Method calls
 * carry values both ways through the codec, and failures reach the app as MissingPluginException
 * or PlatformException. The app can also answer calls the plugin makes, and event streams deliver
 * events, errors and their end. A plugin-side object serves a channel name, and an app-side object
 * with the same name reaches it. Replies arrive through the event loop, so every result is awaited
 * or spun for.
 */
#include "platform/channels/event_channel.h"
#include "platform/channels/method_channel.h"
#include "platform/channels/missing_plugin_exception.h"
#include "platform/channels/platform_exception.h"
#include "platform/channels/variant_codec.h"
#include "plugin/plugin_event_channel.h"
#include "plugin/plugin_method_channel.h"
#include "tests/support/await.h"

#include <QPoint>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace lumaret {
namespace {

class ChannelsTest : public ::testing::Test {
protected:
    // Each test gets a fresh pair, so handlers registered in one test never answer another.
    void SetUp() override { LumaretMessengerPairCreate(&plugin, &app); }
    void TearDown() override { LumaretMessengerPairDestroy(plugin); }
    LumaretMessengerRef plugin = nullptr;
    LumaretMessengerRef app = nullptr;
};

// Covers each kind of value the codec must carry: non-ASCII text, a small int, 2^40 (too big for
// 32 bits), a double, a bool, bytes holding a zero byte, a null, and a nested empty list; the echo
// test compares the reply with a second call, so any loss shows.
QVariant sample() {
    return QVariantMap{{"title", QStringLiteral("หนังสือ")},
                       {"pages", 120},
                       {"size", qlonglong(1) << 40},
                       {"ratio", 0.75},
                       {"free", true},
                       {"cover", QByteArray("\x00\xff", 2)},
                       {"none", QVariant()},
                       {"tags", QVariantList{QStringLiteral("a"), 2, QVariantList{}}}};
}

TEST_F(ChannelsTest, InvokeMethodRoundTripsArgumentsAndResult) {
    PluginMethodChannel echo(plugin, "com.lumaret/echo");
    std::string seenMethod;
    // The handler answers with the arguments unchanged, so the reply differs from the sample only
    // if encoding or decoding lost something.
    echo.setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
        seenMethod = call.method;
        result.success(call.arguments);
    });
    MethodChannel channel(QStringLiteral("com.lumaret/echo"), app);
    const QVariant reply = test::await(channel.invokeMethod(QStringLiteral("echo"), sample()));
    EXPECT_EQ(seenMethod, "echo");
    EXPECT_EQ(reply, sample());
}

TEST_F(ChannelsTest, FailuresBecomeDistinctExceptions) {
    PluginMethodChannel failing(plugin, "com.lumaret/failing");
    failing.setMethodCallHandler([](const MethodCall& call, const MethodResult& result) {
        if (call.method == "refuse")
            result.error("E_DENIED", "ไม่อนุญาต", EncodableValue(int32_t(7)));
        else if (call.method == "throw")
            throw std::runtime_error("broken plug-in");
        else
            result.notImplemented();
    });
    // A case with no platform code expects MissingPluginException, whose text must name both
    // channel and method. The others expect a PlatformException with exactly this code, message
    // and details. Together they cover no handler on the channel, a notImplemented answer, an
    // explicit error carrying 7, and a handler that throws, whose text arrives under the code
    // "plugin-error".
    const struct {
        const char* channel;
        const char* method;
        std::optional<QString> platformCode; // nullopt: MissingPluginException
        QString message;
        QVariant details;
    } cases[] = {
        {"com.lumaret/nobody", "getMemoryInfo", std::nullopt, {}, {}},
        {"com.lumaret/failing", "other", std::nullopt, {}, {}},
        {"com.lumaret/failing", "refuse", QStringLiteral("E_DENIED"), QStringLiteral("ไม่อนุญาต"), 7},
        {"com.lumaret/failing",
         "throw",
         QStringLiteral("plugin-error"),
         QStringLiteral("broken plug-in"),
         {}},
    };
    for (const auto& c : cases) {
        MethodChannel channel(QString::fromUtf8(c.channel), app);
        try {
            test::await(channel.invokeMethod(QString::fromUtf8(c.method)));
            // Reached only when the await returned normally, since every case must throw.
            ADD_FAILURE() << c.method << " did not throw";
        } catch (const MissingPluginException& e) {
            EXPECT_FALSE(c.platformCode) << c.method;
            EXPECT_NE(std::string(e.what()).find(c.channel), std::string::npos);
            EXPECT_NE(std::string(e.what()).find(c.method), std::string::npos);
        } catch (const PlatformException& e) {
            // ASSERT leaves the test here if a missing case threw a platform exception, so the
            // dereference below never meets nullopt.
            ASSERT_TRUE(c.platformCode) << c.method << ": " << e.what();
            EXPECT_EQ(e.code(), *c.platformCode);
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.details(), c.details);
        }
    }
}

// To the app, a cleared handler and a missing messenger both look like a missing plugin: the same
// call that once succeeded throws after the plugin channel is destroyed.
TEST_F(ChannelsTest, ClearedHandlerAndMissingMessengerMeanNotImplemented) {
    auto echo = std::make_unique<PluginMethodChannel>(plugin, "com.lumaret/echo");
    echo->setMethodCallHandler([](const MethodCall&, const MethodResult& result) { result.success(); });
    MethodChannel channel(QStringLiteral("com.lumaret/echo"), app);
    EXPECT_NO_THROW(test::await(channel.invokeMethod(QStringLiteral("ping"))));
    // Destroying the plugin channel must leave the name with no handler, so the next ping on the
    // same app channel throws.
    echo.reset();
    EXPECT_THROW(test::await(channel.invokeMethod(QStringLiteral("ping"))), MissingPluginException);
    MethodChannel detached(QStringLiteral("com.lumaret/echo"), nullptr);
    EXPECT_THROW(test::await(detached.invokeMethod(QStringLiteral("ping"))), MissingPluginException);
}

// Here the direction is reversed: the app serves a coroutine handler and the plugin calls it. A
// returned value becomes a success envelope, and 21 comes back as int32 42. A thrown
// PlatformException becomes an error envelope carrying its code.
TEST_F(ChannelsTest, AppSideHandlerAnswersCallsFromThePlugin) {
    MethodChannel channel(QStringLiteral("com.lumaret/app"), app);
    channel.setMethodCallHandler([](QString method, QVariant arguments) -> QCoro::Task<QVariant> {
        if (method == QLatin1String("fail"))
            throw PlatformException(QStringLiteral("E_APP"), QStringLiteral("no"));
        co_return QVariant(arguments.toInt() * 2);
    });
    PluginMethodChannel caller(plugin, "com.lumaret/app");
    std::vector<std::optional<MethodEnvelope>> replies;
    caller.invokeMethod("double", EncodableValue(int32_t(21)),
                        [&](const auto& reply) { replies.push_back(reply); });
    caller.invokeMethod("fail", {}, [&](const auto& reply) { replies.push_back(reply); });
    // Both callbacks run from the event loop, so the test spins until both have run; the indexing
    // below assumes replies arrive in call order.
    ASSERT_TRUE(test::spinUntil([&] { return replies.size() == 2; }));
    ASSERT_TRUE(replies[0] && replies[0]->success);
    EXPECT_EQ(replies[0]->value, EncodableValue(int32_t(42)));
    ASSERT_TRUE(replies[1] && !replies[1]->success);
    EXPECT_EQ(replies[1]->error.code, "E_APP");
    // With an empty handler, the plugin's next call gets no envelope at all (nullopt), which
    // stands for not implemented.
    channel.setMethodCallHandler({});
    caller.invokeMethod("double", EncodableValue(int32_t(1)),
                        [&](const auto& reply) { replies.push_back(reply); });
    ASSERT_TRUE(test::spinUntil([&] { return replies.size() == 3; }));
    EXPECT_FALSE(replies[2]) << "a cleared handler answers not implemented";
}

// Listen passes its argument to the plugin's listen handler, and an error returned there makes the
// app's listen throw without starting to listen. Events and errors sent afterwards arrive as
// signals. Cancel runs the cancel handler once, and endOfStream emits streamEnded and stops
// listening.
TEST_F(ChannelsTest, EventChannelDeliversEventsErrorsAndEnd) {
    PluginEventChannel source(plugin, "com.lumaret/connectivity_status");
    QVariant listenArguments;
    int cancels = 0;
    source.setStreamHandler(
        [&](const EncodableValue& arguments) -> std::optional<MethodError> {
            if (arguments == EncodableValue("refuse"))
                return MethodError{"E_REFUSED", "no", {}};
            listenArguments = VariantCodec::toVariant(arguments);
            return std::nullopt;
        },
        [&](const EncodableValue&) { ++cancels; });
    EventChannel events(QStringLiteral("com.lumaret/connectivity_status"), app);
    QSignalSpy received(&events, &EventChannel::eventReceived);
    QSignalSpy errors(&events, &EventChannel::errorReceived);
    QSignalSpy ended(&events, &EventChannel::streamEnded);

    EXPECT_THROW(test::await(events.listen(QStringLiteral("refuse"))), PlatformException);
    EXPECT_FALSE(events.isListening());
    test::await(events.listen(QStringLiteral("wifi")));
    EXPECT_TRUE(events.isListening());
    EXPECT_EQ(listenArguments, QVariant(QStringLiteral("wifi")));
    source.success(EncodableValue("online"));
    source.error("E_LOST", "gone");
    ASSERT_TRUE(test::spinUntil([&] { return received.size() == 1 && errors.size() == 1; }));
    EXPECT_EQ(received.at(0).at(0), QVariant(QStringLiteral("online")));
    EXPECT_EQ(errors.at(0).at(0), QVariant(QStringLiteral("E_LOST")));
    test::await(events.cancel());
    EXPECT_EQ(cancels, 1);
    source.success(EncodableValue("ignored")); // nobody listens any more
    test::await(events.listen());
    source.endOfStream();
    ASSERT_TRUE(test::spinUntil([&] { return ended.size() == 1; }));
    // Still one event: "online" is the only success sent while listening, since "ignored" went out
    // between the cancel and the second listen.
    EXPECT_EQ(received.size(), 1);
    EXPECT_FALSE(events.isListening());
}

// A QPoint has no encoding, so it throws invalid_argument. A 64-bit value that fits in 32 bits is
// narrowed, so 5 becomes int32 5. An integer map key becomes its decimal text, since QVariantMap
// keys are strings: 3 becomes "3".
TEST(VariantCodec, RejectsWhatTheCodecCannotCarry) {
    EXPECT_THROW(VariantCodec::toEncodable(QVariant::fromValue(QPoint(1, 2))), std::invalid_argument);
    EXPECT_EQ(VariantCodec::toEncodable(QVariant(qlonglong(5))), EncodableValue(int32_t(5)));
    EXPECT_EQ(VariantCodec::toVariant(EncodableMap{{EncodableValue(int32_t(3)), EncodableValue(true)}}),
              QVariant(QVariantMap{{"3", true}}));
}

} // namespace
} // namespace lumaret
