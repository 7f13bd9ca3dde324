// The analytics, crash-reporting and notification facades: inert while inactive, in order while
// active, over a fake native side answering their channels on a messenger pair.
#include "core/services/analytics_service.h"
#include "core/services/crashlytics_service.h"
#include "core/services/local_notification_service.h"
#include "core/services/notification_service.h"
#include "lumaret/plugins/firebase_analytics_channel.h"
#include "lumaret/plugins/firebase_crashlytics_channel.h"
#include "lumaret/plugins/firebase_messaging_channel.h"
#include "platform/channels/app_messenger.h"
#include "platform/navigation/route_observer.h"
#include "platform/registry/registry.h"
#include "tests/support/await.h"

#include "plugin/plugin_method_channel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumaret {
namespace {

// One call the fake native side received: the channel it came on, the method name and the encoded
// arguments.
struct RecordedCall {
    std::string channel;
    std::string method;
    EncodableValue arguments;

    // Reads a top-level argument as text: a string as itself, a bool as "true" or "false". A
    // non-map argument, a missing key or any other type gives an empty string, which never equals
    // the non-empty values the tests expect.
    std::string text(const char* key) const {
        const auto* map = arguments.getIf<EncodableMap>();
        if (!map)
            return {};
        auto it = map->find(EncodableValue(key));
        if (it == map->end())
            return {};
        if (const auto* s = it->second.getIf<std::string>())
            return *s;
        if (const auto* b = it->second.getIf<bool>())
            return *b ? "true" : "false";
        return {};
    }
    // A parameter of a logged event.
    std::string parameter(const char* key) const {
        // Event parameters sit in a nested "parameters" map. A default iterator is built only when
        // there is no map, and the !map test comes first, so that iterator is never compared.
        const auto* map = arguments.getIf<EncodableMap>();
        auto it = map ? map->find(EncodableValue("parameters")) : EncodableMap::const_iterator{};
        if (!map || it == map->end())
            return {};
        // Wraps the nested map in a temporary RecordedCall so text() does the lookup and the
        // conversion.
        RecordedCall inner{channel, method, it->second};
        return inner.text(key);
    }
};

// The native side of the Firebase services: records every call, answers success (or an error for
// the methods listed in failing), and can push messages to the app.
class FakeFirebase {
public:
    // With answer false, no handler is set on any channel, so every call from the facades goes
    // unanswered. The two notification services are registered either way, so the
    // NotificationService tests can reach them.
    explicit FakeFirebase(bool answer) {
        LumaretMessengerPairCreate(&_plugin, &_app);
        _messenger.emplace(std::make_unique<AppMessenger>(_app));
        // As start-up registers them before initialising the notifications.
        Registry::instance().put(std::make_unique<LocalNotificationService>(), true);
        Registry::instance().put(std::make_unique<NotificationService>(), true);
        if (!answer)
            return;
        for (const QString& name : {QString::fromLatin1(firebase_analytics::kChannel),
                                    QString::fromLatin1(firebase_crashlytics::kChannel),
                                    QString::fromLatin1(firebase_messaging::kChannel)}) {
            // One plugin-side channel per service. Every handler appends to calls before
            // answering, so calls keeps arrival order across all three channels.
            auto channel = std::make_unique<PluginMethodChannel>(_plugin, name.toStdString());
            const std::string channelName = name.toStdString();
            channel->setMethodCallHandler(
                [this, channelName](const MethodCall& call, const MethodResult& result) {
                    calls.push_back({channelName, call.method, call.arguments});
                    // A method listed in failing gets an error answer, getToken gets a string
                    // token, and every other method succeeds with no value.
                    if (failing.count(call.method))
                        result.error("unavailable", "the service refused");
                    else if (call.method == "Messaging#getToken")
                        result.success(EncodableValue("secret-token"));
                    else
                        result.success();
                });
            // The channels are kept so push() can reach the messaging one and the destructor can
            // clear them before the pair is destroyed.
            _channels.push_back(std::move(channel));
        }
    }
    ~FakeFirebase() {
        // The facades are reset first so the next test finds them uninitialised. Then the services
        // go, and then the channels, the messenger and the pair, in that order.
        AnalyticsService::reset();
        CrashlyticsService::reset();
        Registry::instance().remove<NotificationService>(true);
        Registry::instance().remove<LocalNotificationService>(true);
        _channels.clear();
        _messenger.reset();
        LumaretMessengerPairDestroy(_plugin);
    }

    // Method names seen on one channel, in arrival order.
    std::vector<std::string> methods(const std::string& channel) const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.channel == channel)
                out.push_back(c.method);
        return out;
    }
    // Every analytics logEvent call, in arrival order. Other analytics methods and other channels
    // are left out.
    std::vector<RecordedCall> events() const {
        std::vector<RecordedCall> out;
        for (const auto& c : calls)
            if (c.method == "Analytics#logEvent")
                out.push_back(c);
        return out;
    }
    // Sends a message from the native side to the app, only over the messaging channel, as an
    // incoming push would arrive.
    void push(const std::string& method, const EncodableValue& message) {
        for (auto& channel : _channels)
            if (channel->name() == std::string(firebase_messaging::kChannel))
                channel->invokeMethod(method, message);
    }

    // Public so tests can clear the record after set-up and add failing methods before the calls
    // they should affect.
    std::vector<RecordedCall> calls;
    std::set<std::string> failing;

private:
    LumaretMessengerRef _plugin = nullptr;
    LumaretMessengerRef _app = nullptr;
    std::optional<ScopedOverride<AppMessenger>> _messenger;
    std::vector<std::unique_ptr<PluginMethodChannel>> _channels;
};

// Channel names as std::string, for comparing with RecordedCall::channel and for methods().
const std::string kAnalytics = std::string(firebase_analytics::kChannel);
const std::string kCrashlytics = std::string(firebase_crashlytics::kChannel);
const std::string kMessaging = std::string(firebase_messaging::kChannel);

// The start-up's Firebase group: the first failure ends it.
void runFirebaseGroup() {
    // Crash reporting is initialised first, so if it throws, analytics init is never reached. The
    // exception is swallowed here, and the tests check each facade's state instead.
    try {
        test::await(CrashlyticsService::init());
        test::await(AnalyticsService::init());
    } catch (const std::exception&) {
    }
}

// No init has run, so every facade call, including the fatal-error record and the breadcrumb log,
// must return without sending anything.
TEST(FirebaseFacades, InactiveCallsTouchNothing) {
    FakeFirebase firebase(true);
    test::await(
        AnalyticsService::logEvent(QStringLiteral("shelf_sync"), {{QStringLiteral("synced_count"), 2}}));
    test::await(AnalyticsService::logOpenBook(QStringLiteral("B1"), QStringLiteral("Title")));
    test::await(AnalyticsService::logLogin());
    test::await(AnalyticsService::setUserId(QStringLiteral("u1")));
    test::await(CrashlyticsService::recordError(std::make_exception_ptr(std::runtime_error("x")), {}, false,
                                                QStringLiteral("fetchShelf")));
    CrashlyticsService::log(QStringLiteral("breadcrumb"));
    CrashlyticsService::recordFrameworkFatalError({QStringLiteral("paint failed"), {}, {}});
    test::await(CrashlyticsService::setUserIdentifier());
    // processEvents lets any queued send arrive before calls is checked as empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(firebase.calls.empty());
    EXPECT_TRUE(AnalyticsService::navigatorObservers().empty());
}

TEST(FirebaseFacades, WithoutNativeSideBothStayInactive) {
    FakeFirebase firebase(false);
    // With no handler on the channel, crash-reporting init throws. Run through the group, both
    // facades stay uninitialised, no route observer is offered, and logging still returns
    // normally.
    EXPECT_THROW(test::await(CrashlyticsService::init()), std::exception);
    runFirebaseGroup();
    EXPECT_FALSE(CrashlyticsService::isInitialized());
    EXPECT_FALSE(AnalyticsService::isInitialized());
    EXPECT_TRUE(AnalyticsService::navigatorObservers().empty());
    // and every call still returns quietly
    test::await(AnalyticsService::logLogout());
}

TEST(FirebaseFacades, CrashReportingRefusedLeavesAnalyticsUninitialised) {
    FakeFirebase firebase(true);
    // A refused collection setting aborts crash-reporting init. Since the group stops at the first
    // failure, analytics is never initialised and sends nothing on its channel.
    firebase.failing.insert("Crashlytics#setCrashlyticsCollectionEnabled");
    runFirebaseGroup();
    EXPECT_FALSE(CrashlyticsService::isInitialized());
    EXPECT_FALSE(AnalyticsService::isInitialized());
    EXPECT_TRUE(firebase.methods(kAnalytics).empty());
}

TEST(FirebaseFacades, OpenBookSendsSelectContentThenOpenBook) {
    FakeFirebase firebase(true);
    runFirebaseGroup();
    ASSERT_TRUE(AnalyticsService::isInitialized());
    firebase.calls.clear();

    // Opening a book is expected to log two events in this order: select_content with content_type
    // "book" and item_id, then open_book with book_id and book_title.
    test::await(AnalyticsService::logOpenBook(QStringLiteral("B42"), QStringLiteral("เล่มหนึ่ง")));
    const auto events = firebase.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].text("eventName"), "select_content");
    EXPECT_EQ(events[0].parameter("content_type"), "book");
    EXPECT_EQ(events[0].parameter("item_id"), "B42");
    EXPECT_EQ(events[1].text("eventName"), "open_book");
    EXPECT_EQ(events[1].parameter("book_id"), "B42");
    EXPECT_EQ(events[1].parameter("book_title"), "เล่มหนึ่ง");
}

TEST(FirebaseFacades, ActiveCallsReachTheNativeSideAndFailuresTheCaller) {
    FakeFirebase firebase(true);
    runFirebaseGroup();
    firebase.calls.clear();

    test::await(AnalyticsService::logLogin());
    test::await(AnalyticsService::logSearch(QStringLiteral("cats")));
    test::await(CrashlyticsService::recordError(std::make_exception_ptr(std::runtime_error("timeout")), {},
                                                false, QStringLiteral("fetchShelf")));
    const auto events = firebase.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].text("eventName"), "login");
    // A login is logged with "email" as its method parameter.
    EXPECT_EQ(events[0].parameter("method"), "email");
    EXPECT_EQ(events[1].parameter("search_term"), "cats");
    // The error record is the last call. It carries the reason string as "reason", fatal as the
    // bool false, and exception text that contains the thrown message.
    ASSERT_EQ(firebase.calls.back().method, "Crashlytics#recordError");
    EXPECT_EQ(firebase.calls.back().text("reason"), "fetchShelf");
    EXPECT_EQ(firebase.calls.back().text("fatal"), "false");
    EXPECT_NE(firebase.calls.back().text("exception").find("timeout"), std::string::npos);

    // Once the native side refuses logEvent, the failure reaches the caller as an exception
    // instead of being swallowed.
    firebase.failing.insert("Analytics#logEvent");
    EXPECT_THROW(test::await(AnalyticsService::logLogout()), std::exception);
}

TEST(FirebaseFacades, ScreenViewsFollowNamedRoutes) {
    FakeFirebase firebase(true);
    runFirebaseGroup();
    // Only an initialised analytics facade supplies a route observer, and exactly one is expected.
    const auto observers = AnalyticsService::navigatorObservers();
    ASSERT_EQ(observers.size(), 1u);
    firebase.calls.clear();

    // Three route changes: a push to "/home", a push of an unnamed page over it, and a pop back to
    // "/home". Only the first and the last are expected to report a screen_view, both naming
    // "/home".
    observers[0]->didPush(QStringLiteral("/home"), QString());
    observers[0]->didPush(QString(), QStringLiteral("/home")); // an unnamed page is not reported
    observers[0]->didPop(QString(), QStringLiteral("/home"));
    // Events arrive asynchronously, so the test waits up to 2000 ms for two. It then processes
    // pending events once more so that a stray third event would fail the exact count.
    ASSERT_TRUE(test::spinUntil([&] { return firebase.events().size() >= 2; }, 2000));
    QCoreApplication::processEvents();
    const auto events = firebase.events();
    ASSERT_EQ(events.size(), 2u);
    for (const auto& e : events) {
        EXPECT_EQ(e.text("eventName"), "screen_view");
        EXPECT_EQ(e.parameter("screen_name"), "/home");
    }
}

// Builds an incoming message with id "m1" and data {book: B1}. Only withNotification adds the
// title and body that make it displayable.
EncodableValue message(bool withNotification) {
    EncodableMap map{{EncodableValue("messageId"), EncodableValue("m1")},
                     {EncodableValue("data"),
                      EncodableValue(EncodableMap{{EncodableValue("book"), EncodableValue("B1")}})}};
    if (withNotification)
        map[EncodableValue("notification")] =
            EncodableValue(EncodableMap{{EncodableValue("title"), EncodableValue("ใหม่")},
                                        {EncodableValue("body"), EncodableValue("มาแล้ว")}});
    return EncodableValue(map);
}

TEST(NotificationService, InitialisesOnceAndShowsOnlyMessagesWithANotification) {
    FakeFirebase firebase(true);
    NotificationService& service = registered<NotificationService>();
    // Initialising twice is expected to send the set-up sequence once: each of the five messaging
    // methods appears exactly once.
    test::await(service.initialize());
    test::await(service.initialize());
    EXPECT_TRUE(service.isInitialized());
    const auto methods = firebase.methods(kMessaging);
    const std::vector<std::string> expected{
        "Messaging#startBackgroundIsolate", "Messaging#setForegroundNotificationPresentationOptions",
        "Messaging#requestPermission", "Messaging#getInitialMessage", "Messaging#getToken"};
    // the initial message is asked without waiting for it, so it may be answered after the token
    EXPECT_EQ(std::multiset<std::string>(methods.begin(), methods.end()),
              std::multiset<std::string>(expected.begin(), expected.end()));
    // Only the first method's position is checked, since the initial message request is not
    // awaited.
    EXPECT_EQ(methods.front(), "Messaging#startBackgroundIsolate");

    QSignalSpy shown(&registered<LocalNotificationService>(), &LocalNotificationService::notificationShown);
    // Of the two pushes, only the one with a notification part is expected to be shown. Signal
    // argument 1 is its title and argument 3 its data, printed as "{book: B1}".
    firebase.push("Messaging#onMessage", message(false));
    firebase.push("Messaging#onMessage", message(true));
    ASSERT_TRUE(test::spinUntil([&] { return shown.count() >= 1; }, 2000));
    // Processing events after the wait lets a wrongly shown second notification arrive before the
    // count is checked as exactly one.
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(1).toString(), QStringLiteral("ใหม่"));
    EXPECT_EQ(shown.at(0).at(3).toString(), QStringLiteral("{book: B1}"));
}

TEST(NotificationService, WithoutNativeSideFailsAndStaysUninitialised) {
    FakeFirebase firebase(false);
    NotificationService& service = registered<NotificationService>();
    // Initialisation fails with no native side, yet the token lookup afterwards returns an empty
    // optional instead of throwing, and requesting permissions returns normally.
    EXPECT_THROW(test::await(service.initialize()), std::exception);
    EXPECT_FALSE(service.isInitialized());
    EXPECT_EQ(test::await(service.getFCMToken()), std::nullopt);
    test::await(service.requestPermissions()); // never fails
}

TEST(NotificationService, PermissionRefusalIsIgnored) {
    FakeFirebase firebase(true);
    // A refused permission request does not fail initialisation, and the token is still fetched
    // afterwards.
    firebase.failing.insert("Messaging#requestPermission");
    NotificationService& service = registered<NotificationService>();
    test::await(service.initialize());
    EXPECT_TRUE(service.isInitialized());
    EXPECT_EQ(test::await(service.getFCMToken()), std::optional<QString>(QStringLiteral("secret-token")));
}

} // namespace
} // namespace lumaret
