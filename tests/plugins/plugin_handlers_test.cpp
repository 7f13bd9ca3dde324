/*
 * Checks the desktop plug-in handlers one by one by calling each handle method directly with a
 * method name and an argument value, with no channel in between. Most handlers answer at once with
 * an optional result that is empty for an unknown method. The speech handlers answer with a result
 * that carries a success flag, a value and an error code. The secure storage handler and the
 * keychain store answer with tasks, which the tests drive to their end with test::await while
 * catching KeychainError. The keychain test changes the process's session bus address, so it must
 * run before anything else opens a D-Bus connection.
 */
#include "connectivity_handler.h"
#include "keychain_error.h"
#include "keychain_store.h"
#include "localization_handler.h"
#include "lumaret/plugins/connectivity_channel.h"
#include "lumaret/plugins/localization_channel.h"
#include "lumaret/plugins/permissions_channel.h"
#include "lumaret/plugins/secure_storage_channel.h"
#include "lumaret/plugins/speech_to_text_channel.h"
#include "lumaret/plugins/text_to_speech_channel.h"
#include "lumaret/plugins/url_launcher_channel.h"
#include "permissions_handler.h"
#include "secure_storage_handler.h"
#include "speech_to_text_handler.h"
#include "text_to_speech_handler.h"
#include "url_launcher_handler.h"

#include "tests/support/await.h"

#include <QDir>

#include <QTextToSpeech>
#include <algorithm>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// Builds a map argument from name/value pairs keyed by string values. A repeated name keeps its
// last value because of insert_or_assign, and an empty list gives an empty map, which the tests
// use as "no arguments".
EncodableValue args(std::initializer_list<std::pair<const char*, EncodableValue>> items) {
    EncodableMap map;
    for (const auto& [k, v] : items)
        map.insert_or_assign(EncodableValue(k), v);
    return EncodableValue(std::move(map));
}

// Runs first, before anything in this process talks to D-Bus: a session bus that cannot be
// reached stands for a desktop without a Secret Service. "At once" shows in the answer: the
// connection to the bus was refused, which the socket says straight away, not a call that the
// bus left unanswered until its time-out ("did not receive a reply").
TEST(KeychainStore, WithoutASecretServiceEveryCallFailsClearlyAndAtOnce) {
    // Points the session bus at a socket path that does not exist, so the connection fails at
    // once. The change holds for this process and every later D-Bus user in it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumaret-no-bus");
    // The store gets an index file, but the refused write below must leave the key out of it.
    KeychainStore store(QStringLiteral("com.lumaret.test"), QDir::homePath() + QStringLiteral("/index.txt"));
    try {
        test::await(store.read(QStringLiteral("secure_auth_token")));
        ADD_FAILURE() << "a read without a Secret Service succeeded";
    } catch (const KeychainError& e) {
        // The key is valid, so the failure must not be reported as bad arguments: it has to come
        // from the unreachable service.
        EXPECT_NE(e.code(), QString::fromLatin1(secure_storage::kErrorBadArguments));
        EXPECT_TRUE(e.message().contains(QLatin1String("could not connect"), Qt::CaseInsensitive))
            << e.message().toStdString();
    }
    try {
        test::await(store.write(QStringLiteral("k"), QStringLiteral("v")));
        ADD_FAILURE() << "a write without a Secret Service succeeded";
    } catch (const KeychainError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("could not connect"), Qt::CaseInsensitive))
            << e.message().toStdString();
    }
    EXPECT_TRUE(store.indexedKeys().isEmpty()); // a refused write is not indexed
}

TEST(ConnectivityHandler, OnlyDisconnectedCountsAsNoNetwork) {
    using R = QNetworkInformation::Reachability;
    // Pairs each reachability with the expected isOnline answer. Only Disconnected gives false, so
    // Unknown still counts as online.
    const std::pair<R, bool> cases[] = {
        {R::Unknown, true}, {R::Disconnected, false}, {R::Local, true}, {R::Site, true}, {R::Online, true}};
    for (const auto& [reachability, online] : cases)
        EXPECT_EQ(ConnectivityHandler::isOnline(reachability), online) << static_cast<int>(reachability);
    // A disconnected network is named "none" whatever the medium, here WiFi.
    EXPECT_STREQ(
        ConnectivityHandler::transportName(R::Disconnected, QNetworkInformation::TransportMedium::WiFi),
        "none");
    EXPECT_STREQ(
        ConnectivityHandler::transportName(R::Online, QNetworkInformation::TransportMedium::Ethernet),
        "ethernet");
    EXPECT_STREQ(
        ConnectivityHandler::transportName(R::Unknown, QNetworkInformation::TransportMedium::Unknown),
        "unknown");

    ConnectivityHandler handler;
    // The check method takes no arguments. Its answer depends on the machine's network, so only
    // its type, a bool, is asserted.
    const std::optional<EncodableValue> check = handler.handle({connectivity::kCheck, {}});
    ASSERT_TRUE(check);
    EXPECT_TRUE(std::holds_alternative<bool>(check->variant()));
    // An unknown method gives an empty optional rather than an error value.
    EXPECT_FALSE(handler.handle({"nope", {}}));
}

TEST(UrlLauncherHandler, OpensOnlyWebAndMailAddresses) {
    QList<QUrl> opened;
    // The opener is injected, so nothing leaves the test. It records each URL and reports success,
    // so the recorded list shows which cases reached it.
    UrlLauncherHandler handler([&](const QUrl& url) {
        opened << url;
        return true;
    });
    // Only http, https and mailto addresses pass. A file path, a custom scheme, a javascript
    // scheme, an https address with no host and plain text are all refused by both canLaunch and
    // launch.
    const std::pair<const char*, bool> cases[] = {
        {"https://books.example.com/digital", true},
        {"http://127.0.0.1:8080/x", true},
        {"mailto:help@example.com", true},
        {"file:///etc/passwd", false},
        {"line://oaMessage/@shop/?text", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"not a url at all", false},
    };
    for (const auto& [url, launchable] : cases) {
        const auto can = handler.handle({url_launcher::kCanLaunch, args({{url_launcher::kArgUrl, url}})});
        const auto launched = handler.handle(
            {url_launcher::kLaunch,
             args({{url_launcher::kArgUrl, url}, {url_launcher::kArgMode, "externalApplication"}})});
        ASSERT_TRUE(can && launched);
        EXPECT_EQ(std::get<bool>(can->variant()), launchable) << url;
        EXPECT_EQ(std::get<bool>(launched->variant()), launchable) << url;
    }
    // Three cases are launchable, so exactly three calls reached the opener, in case order; a
    // refused launch must never call it.
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://books.example.com/digital")));
    // A launch without a url argument still answers, with false, rather than an empty optional.
    const auto missing = handler.handle({url_launcher::kLaunch, args({})});
    EXPECT_FALSE(std::get<bool>(missing->variant()));
}

TEST(LocalizationHandler, AnswersTheLocaleAsATag) {
    // The locale is passed in instead of read from the system, so the tag is fixed: Thai in
    // Thailand gives "th-TH", with a hyphen.
    LocalizationHandler handler(QLocale(QLocale::Thai, QLocale::Thailand));
    const auto tag = handler.handle({localization::kGetSystemLocale, {}});
    ASSERT_TRUE(tag);
    EXPECT_EQ(std::get<std::string>(tag->variant()), "th-TH");
    const auto languages = handler.handle({localization::kGetPreferredLanguages, {}});
    ASSERT_TRUE(languages);
    const auto& list = std::get<EncodableList>(languages->variant());
    ASSERT_FALSE(list.empty());
    // The preferred languages must include the same tag as the system locale.
    EXPECT_NE(std::find(list.begin(), list.end(), EncodableValue("th-TH")), list.end());
}

TEST(PermissionsHandler, GrantsWhatIsAskedOnTheDesktop) {
    PermissionsHandler handler;
    // On the desktop a checked permission reads as granted, here camera.
    const auto status =
        handler.handle({permissions::kCheckStatus, args({{permissions::kArgPermission, "camera"}})});
    EXPECT_EQ(std::get<std::string>(status->variant()), "granted");
    // A request for a list of two permissions answers a map with one entry for each permission
    // asked.
    const auto requested =
        handler.handle({permissions::kRequest,
                        args({{permissions::kArgPermissions, EncodableList{"camera", "microphone"}}})});
    const auto& map = std::get<EncodableMap>(requested->variant());
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(EncodableValue("microphone")), EncodableValue("granted"));
}

TEST(SpeechToTextHandler, ReportsNotAvailable) {
    SpeechToTextHandler handler;
    // Initialize succeeds but answers false, so recognition is unavailable. Listen then fails with
    // the not-available code, while stop still succeeds.
    const auto init = handler.handle({speech_to_text::kInitialize, {}});
    ASSERT_TRUE(init && init->success);
    EXPECT_EQ(init->value, EncodableValue(false));
    const auto listen = handler.handle({speech_to_text::kListen, {}});
    ASSERT_TRUE(listen);
    EXPECT_FALSE(listen->success);
    EXPECT_EQ(listen->error.code, speech_to_text::kErrorNotAvailable);
    EXPECT_TRUE(handler.handle({speech_to_text::kStop, {}})->success);
}

TEST(TextToSpeechHandler, AvailabilityFollowsTheEnginesAndArgumentsAreChecked) {
    TextToSpeechHandler handler;
    const auto available = handler.handle({text_to_speech::kIsAvailable, {}});
    ASSERT_TRUE(available && available->success);
    // Availability depends on the speech engines installed on the machine. The test asserts false
    // only when Qt lists none, and otherwise carries the answer into the later checks.
    const bool isAvailable = std::get<bool>(available->value.variant());
    if (QTextToSpeech::availableEngines().isEmpty()) {
        EXPECT_FALSE(isAvailable);
    }
    // Missing text is a bad-arguments error whether or not an engine exists, so the argument check
    // comes before the availability check.
    const auto noText = handler.handle({text_to_speech::kSpeak, args({})});
    ASSERT_TRUE(noText);
    EXPECT_FALSE(noText->success);
    EXPECT_EQ(noText->error.code, text_to_speech::kErrorBadArguments);
    // Setting the rate succeeds exactly when speech is available.
    const auto rate = handler.handle({text_to_speech::kSetRate, args({{text_to_speech::kArgRate, 0.5}})});
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->success, isAvailable);
    if (!isAvailable) {
        const auto speak =
            handler.handle({text_to_speech::kSpeak, args({{text_to_speech::kArgText, "สวัสดี"}})});
        EXPECT_EQ(speak->error.code, text_to_speech::kErrorNotAvailable);
    }
    EXPECT_TRUE(handler.handle({text_to_speech::kStop, {}})->success);
    // An unknown method such as "sing" gives an empty optional.
    EXPECT_FALSE(handler.handle({"sing", {}}));
}

TEST(SecureStorageHandler, RefusesBadKeysBeforeTouchingTheKeychain) {
    // The bad keys are refused before the store is used, so this index path is never written.
    KeychainStore store(QStringLiteral("com.lumaret.test"),
                        QDir::tempPath() + QStringLiteral("/unused-index"));
    SecureStorageHandler handler(store);
    // There are five bad calls: no key, an empty key, a key containing a newline, a key that is a
    // number, and arguments that are not a map. Each must fail with the bad-arguments code.
    const EncodableValue badCalls[] = {args({}), args({{secure_storage::kArgKey, ""}}),
                                       args({{secure_storage::kArgKey, "two\nlines"}}),
                                       args({{secure_storage::kArgKey, 5}}), EncodableValue("not a map")};
    for (const EncodableValue& bad : badCalls) {
        try {
            test::await(handler.handle({secure_storage::kRead, bad}));
            ADD_FAILURE() << "a bad key was accepted";
        } catch (const KeychainError& e) {
            EXPECT_EQ(e.code(), QString::fromLatin1(secure_storage::kErrorBadArguments));
        }
    }
    // An unknown method through the secure storage handler resolves its task to an empty optional
    // instead of throwing.
    EXPECT_FALSE(test::await(handler.handle({"list", {}})));
}

} // namespace
} // namespace lumaret
