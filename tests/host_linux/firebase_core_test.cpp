/*
 * Drives a paired messenger through a scripted run of calls and checks each answer. The plugin
 * sits on one end and each step sends its method through a MethodChannel on the other end, then
 * compares either the returned value or the PlatformException code. The steps share the plugin's
 * state: the default app created early is what later steps find again, refuse to replace, switch
 * and finally delete. A channel with no handler on the plugin side ends the run by raising
 * MissingPluginException.
 */
#include "firebase_core_plugin.h"
#include "lumaret/plugins/firebase_core_channel.h"
#include "platform/channels/method_channel.h"
#include "platform/channels/missing_plugin_exception.h"
#include "platform/channels/platform_exception.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <optional>

namespace lumaret {
namespace {

namespace fc = firebase_core;

// Every field is empty text except the project id, so options("") and options("other") differ only
// there; that difference alone is what the "other options" step expects to be refused as
// duplicate-app.
QVariantMap options(const QString& projectId) {
    return {{fc::kApiKey, QString()},
            {fc::kAppIdKey, QString()},
            {fc::kMessagingSenderIdKey, QString()},
            {fc::kProjectIdKey, projectId}};
}

TEST(FirebaseCorePlugin, AnswersTheCoreChannelsSoInitialisationSucceeds) {
    LumaretMessengerRef plugin = nullptr, app = nullptr;
    // The first handle is the end the plugin listens on, the second the end the channels call
    // from.
    LumaretMessengerPairCreate(&plugin, &app);
    {
        // Scoped to the inner block so the plugin and every channel are gone before the pair is
        // destroyed below.
        FirebaseCorePlugin firebase(plugin);
        const QVariantMap defaultApp{{"appName", "[DEFAULT]"}, {"options", options("")}};
        // A row with a result expects success and that exact value; a row with nullopt expects
        // failure, and only then is errorCode compared.
        const struct {
            const char* step;
            const char* channel;
            const char* method;
            QVariant arguments;
            std::optional<QVariant> result; // nullopt: fails with the error code below
            QString errorCode;
        } steps[] = {
            {"no apps yet", fc::kInitializeCoreChannel, fc::kInitializeCoreMethod, {}, QVariantList{}, {}},
            {"initialise the default app",
             fc::kInitializeAppChannel,
             fc::kInitializeAppMethod,
             defaultApp,
             QVariantMap{{"name", "[DEFAULT]"},
                         {"options", options("")},
                         {"isAutomaticDataCollectionEnabled", true},
                         {"pluginConstants", QVariantMap{}}},
             {}},
            {"same options again",
             fc::kInitializeAppChannel,
             fc::kInitializeAppMethod,
             defaultApp,
             QVariantMap{{"name", "[DEFAULT]"},
                         {"options", options("")},
                         {"isAutomaticDataCollectionEnabled", true},
                         {"pluginConstants", QVariantMap{}}},
             {}},
            {"other options", fc::kInitializeAppChannel, fc::kInitializeAppMethod,
             QVariantMap{{"appName", "[DEFAULT]"}, {"options", options("other")}}, std::nullopt,
             QStringLiteral("duplicate-app")},
            {"options not text", fc::kInitializeAppChannel, fc::kInitializeAppMethod,
             QVariantMap{{"appName", "x"}, {"options", QVariantMap{{"apiKey", 3}}}}, std::nullopt,
             QStringLiteral("bad-argument")},
            {"no resource",
             fc::kOptionsFromResourceChannel,
             fc::kOptionsFromResourceMethod,
             {},
             std::nullopt,
             QStringLiteral("unavailable")},
            {"switch data collection off",
             fc::kSetAutomaticDataCollectionEnabledChannel,
             fc::kSetAutomaticDataCollectionEnabledMethod,
             QVariantMap{{"appName", "[DEFAULT]"}, {"enabled", false}},
             QVariant(),
             {}},
            {"resource management",
             fc::kSetAutomaticResourceManagementEnabledChannel,
             fc::kSetAutomaticResourceManagementEnabledMethod,
             QVariantMap{{"appName", "[DEFAULT]"}, {"enabled", true}},
             QVariant(),
             {}},
            {"the switch shows",
             fc::kInitializeCoreChannel,
             fc::kInitializeCoreMethod,
             {},
             QVariantList{QVariantMap{{"name", "[DEFAULT]"},
                                      {"options", options("")},
                                      {"isAutomaticDataCollectionEnabled", false},
                                      {"pluginConstants", QVariantMap{}}}},
             {}},
            {"delete",
             fc::kDeleteChannel,
             fc::kDeleteMethod,
             QVariantMap{{"appName", "[DEFAULT]"}},
             QVariant(),
             {}},
            {"delete again", fc::kDeleteChannel, fc::kDeleteMethod, QVariantMap{{"appName", "[DEFAULT]"}},
             std::nullopt, QStringLiteral("no-app")},
        };
        // Rows run in array order against one plugin, so reordering them changes the answers, e.g.
        // "delete again" only fails with no-app because "delete" ran first.
        for (const auto& s : steps) {
            MethodChannel channel(QString::fromUtf8(s.channel), app);
            try {
                const QVariant result =
                    test::await(channel.invokeMethod(QString::fromUtf8(s.method), s.arguments));
                // A step meant to fail that answers instead stops the test here.
                ASSERT_TRUE(s.result) << s.step << " should fail";
                EXPECT_EQ(result, *s.result) << s.step;
            } catch (const PlatformException& e) {
                // The exception text is added to the message to show why an unexpected failure
                // happened.
                EXPECT_FALSE(s.result) << s.step << ": " << e.what();
                EXPECT_EQ(e.code(), s.errorCode) << s.step;
            }
        }
        // Crash reporting, analytics and messaging have no native side.
        MethodChannel crashes(QStringLiteral("plugins.lumaret.io/firebase_crashlytics"), app);
        // Nothing answers this channel name, so the call fails as a missing plugin rather than
        // with a platform error code.
        EXPECT_THROW(
            test::await(crashes.invokeMethod(QStringLiteral("setCrashlyticsCollectionEnabled"), true)),
            MissingPluginException);
    }
    LumaretMessengerPairDestroy(plugin);
}

} // namespace
} // namespace lumaret
