/*
 * Tests how the device id is chosen from two stored copies, how free-storage text becomes a byte
 * count, and how system figures arrive over a message channel. The id tests install FakeSources
 * through DeviceUtil::setIdSources, pin the clock for the fallback id, and compare the returned id
 * and each store's content afterwards against a table. The system-information tests pair a plug-in
 * side and an app side of one messenger, answer the memory-info method from the plug-in side, and
 * drive the time-out with a FakeClock.
 */
#include "core/device/device_util.h"
#include "core/device/system_info_client.h"
#include "platform/channels/app_messenger.h"

#include <plugin/plugin_method_channel.h>

#include "platform/async/fake_clock.h"
#include "tests/support/await.h"

#include <QRegularExpression>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <optional>

#include <stdexcept>

namespace lumaret {
namespace {

// The two copies of the device id, with switchable failures and a record of every write.
struct FakeSources : DeviceIdSources {
    // The preferences copy of the id; nullopt means that store holds none, as for secure below.
    std::optional<QString> preference;
    std::optional<QString> secure;
    bool preferenceOpenFails = false;
    bool preferenceWriteFails = false;
    bool secureReadFails = false;
    bool secureWriteFails = false;
    bool secureDeleteFails = false;
    bool slowPreference = false; // answers on a later turn of the event loop
    // Counts readPreference calls, which shows whether a second caller reused a lookup already
    // under way.
    int lookups = 0;
    QStringList log;

    // With slowPreference the read suspends on a 20 ms timer, so a second caller can ask while the
    // first still waits.
    QCoro::Task<std::optional<QString>> readPreference() override {
        ++lookups;
        if (slowPreference) {
            QTimer timer;
            timer.start(20);
            co_await timer;
        }
        if (preferenceOpenFails)
            throw std::runtime_error("preferences cannot be opened");
        std::optional<QString> copy = preference; // co_return of a member would move it (GCC 12)
        co_return copy;
    }
    // Each write and delete is logged before any failure is thrown, so a failed attempt still
    // shows in the log.
    QCoro::Task<> writePreference(QString id) override {
        log << "writePreference " + id;
        if (preferenceWriteFails)
            throw std::runtime_error("disk full");
        preference = id;
        co_return;
    }
    QCoro::Task<std::optional<QString>> readSecure() override {
        if (secureReadFails)
            throw std::runtime_error("bad decrypt");
        std::optional<QString> copy = secure;
        co_return copy;
    }
    QCoro::Task<> writeSecure(QString id) override {
        log << "writeSecure " + id;
        if (secureWriteFails)
            throw std::runtime_error("keyring locked");
        secure = id;
        co_return;
    }
    QCoro::Task<> deleteSecure() override {
        log << "deleteSecure";
        if (secureDeleteFails)
            throw std::runtime_error("keyring locked");
        secure.reset();
        co_return;
    }
};

const QRegularExpression
    kUuidV4(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
const QString kP = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString kS = QStringLiteral("22222222-2222-4222-a222-222222222222");

enum class Expect { Preference, Secure, NewUuid, Fallback };

// One decision case: both stored copies going in, a tweak to the fake, the kind of id expected,
// and each store's content afterwards.
struct Case {
    const char* name;
    std::optional<QString> preference;
    std::optional<QString> secure;
    void (*setup)(FakeSources&);
    Expect expect;
    // What the stores hold afterwards ("new" = the returned new id, "" = absent).
    const char* preferenceAfter;
    const char* secureAfter;
};

void none(FakeSources&) {}

class DeviceIdDecision : public ::testing::TestWithParam<Case> {
protected:
    // Removes the fake so the next case installs its own.
    void TearDown() override { DeviceUtil::setIdSources(nullptr); }
};

TEST_P(DeviceIdDecision, ReturnsAndKeepsTheRightId) {
    const Case& c = GetParam();
    auto owned = std::make_unique<FakeSources>();
    FakeSources* fake = owned.get();
    fake->preference = c.preference;
    fake->secure = c.secure;
    c.setup(*fake);
    // The fallback id is built from this clock value in milliseconds, giving
    // fallback_device_1234567.
    FakeClock clock(1'234'567);
    std::optional<ScopedOverride<Clock>> clockOverride(std::in_place, clock);
    DeviceUtil::setIdSources(std::move(owned));

    const QString id = test::await(DeviceUtil::getDeviceId());
    // Ends the override before the checks, which need no clock.
    clockOverride.reset();

    switch (c.expect) {
    case Expect::Preference:
        EXPECT_EQ(id, kP);
        break;
    case Expect::Secure:
        EXPECT_EQ(id, kS);
        break;
    case Expect::NewUuid:
        EXPECT_TRUE(kUuidV4.match(id).hasMatch()) << id.toStdString();
        break;
    case Expect::Fallback:
        EXPECT_EQ(id, QStringLiteral("fallback_device_1234567"));
        break;
    }
    // Turns a table code into a value: "" means absent, "new" the id just returned, "P" and "S"
    // the two fixed ids.
    auto resolve = [&](const char* after) -> std::optional<QString> {
        const QString a = QString::fromLatin1(after);
        if (a.isEmpty())
            return std::nullopt;
        if (a == QLatin1String("new"))
            return id;
        if (a == QLatin1String("P"))
            return kP;
        if (a == QLatin1String("S"))
            return kS;
        return a;
    };
    EXPECT_EQ(fake->preference, resolve(c.preferenceAfter)) << fake->log.join(", ").toStdString();
    EXPECT_EQ(fake->secure, resolve(c.secureAfter)) << fake->log.join(", ").toStdString();
}

// When both copies differ the secure one wins and is written to preferences; a single copy is
// copied to the other store; an empty secure copy counts as absent; with neither, a new UUID goes
// to both. A failing secure read deletes that copy and the preference id is written back; a
// failing secure write leaves the id in preferences only. A failing preference write or open gives
// the clock-based fallback, and both stores end as they began.
const Case kCases[] = {
    {"BothSame", kP, kP, none, Expect::Preference, "P", "P"},
    {"BothDifferSecureWins", kP, kS, none, Expect::Secure, "S", "S"},
    {"OnlyPreferenceIsWrittenBack", kP, std::nullopt, none, Expect::Preference, "P", "P"},
    {"EmptySecureCountsAsAbsent", kP, QString(), none, Expect::Preference, "P", "P"},
    {"OnlySecureIsCopied", std::nullopt, kS, none, Expect::Secure, "S", "S"},
    {"NeitherMakesANewUuid", std::nullopt, std::nullopt, none, Expect::NewUuid, "new", "new"},
    {"FailingSecureReadDeletesAndUsesPreference", kP, kS, [](FakeSources& f) { f.secureReadFails = true; },
     Expect::Preference, "P", "P"},
    {"FailingSecureReadAndDeleteStillAnswers", kP, kS,
     [](FakeSources& f) {
         f.secureReadFails = true;
         f.secureDeleteFails = true;
     },
     Expect::Preference, "P", "P"},
    {"FailingSecureWriteIsIgnored", std::nullopt, std::nullopt,
     [](FakeSources& f) { f.secureWriteFails = true; }, Expect::NewUuid, "new", ""},
    {"FailingPreferenceWriteGivesFallback", std::nullopt, std::nullopt,
     [](FakeSources& f) { f.preferenceWriteFails = true; }, Expect::Fallback, "", ""},
    {"PreferencesNotOpeningGiveFallback", kP, kS, [](FakeSources& f) { f.preferenceOpenFails = true; },
     Expect::Fallback, "P", "S"},
};

INSTANTIATE_TEST_SUITE_P(Table, DeviceIdDecision, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// The preference read is slow, so the second call arrives while the first is still looking up;
// both must get one id from one lookup and one preference write.
TEST(DeviceUtil, ConcurrentFirstCallsShareOneNewId) {
    auto owned = std::make_unique<FakeSources>();
    FakeSources* fake = owned.get();
    fake->slowPreference = true;
    DeviceUtil::setIdSources(std::move(owned));

    std::optional<QString> first, second;
    // State goes in as a reference parameter rather than a capture, for the reason given in the
    // time-out test below.
    auto ask = [](std::optional<QString>& into) -> QCoro::Task<> {
        auto task = DeviceUtil::getDeviceId();
        into = co_await std::move(task);
    };
    // QCoro tasks start at once, so both calls are under way before the loop spins; a and b must
    // stay alive until both finish.
    auto a = ask(first);
    auto b = ask(second);
    ASSERT_TRUE(test::spinUntil([&] { return first && second; }));
    EXPECT_EQ(*first, *second);
    EXPECT_TRUE(kUuidV4.match(*first).hasMatch());
    EXPECT_EQ(fake->lookups, 1);
    EXPECT_EQ(fake->log.filter(QStringLiteral("writePreference")).size(), 1);

    // Every later call answers the remembered id without asking the stores again.
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ(test::await(DeviceUtil::getDeviceId()), *first) << "call " << call;
    EXPECT_EQ(fake->lookups, 1);
    DeviceUtil::setIdSources(nullptr);
}

// Position 14 carries the version digit 4 and position 19 the variant, one of 8, 9, a or b; 200
// draws with no repeat show the ids are not fixed.
TEST(DeviceUtil, UuidHasVersionAndVariantBits) {
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = DeviceUtil::generateUUID();
        ASSERT_EQ(id.size(), 36);
        EXPECT_EQ(id.at(14), QLatin1Char('4'));
        EXPECT_TRUE(QStringLiteral("89ab").contains(id.at(19))) << id.toStdString();
        EXPECT_TRUE(kUuidV4.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}

// Figures are gigabytes of 2^30 bytes: "12.5 GB" is 12.5 × 1,073,741,824 = 13,421,772,800; a bare
// "64" and the integer 2 count as gigabytes too; text that is not one number, empty text and a
// null value give 0.
TEST(DeviceUtil, FreeStorageParsing) {
    const std::pair<QVariant, qint64> cases[] = {
        {QStringLiteral("12.5 GB"), 13'421'772'800LL},
        {QStringLiteral("N/A"), 0},
        {QStringLiteral("64"), 68'719'476'736LL},
        {QStringLiteral("1.2.3 GB"), 0},
        {QString(), 0},
        {QVariant(), 0},
        {QVariant(2), 2'147'483'648LL},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(DeviceUtil::parseFreeStorageBytes(text), bytes) << text.toString().toStdString();
}

TEST(DeviceUtil, IsNeverLowEnd) {
    EXPECT_FALSE(test::await(DeviceUtil::isLowEndDevice()));
}

} // namespace
} // namespace lumaret

namespace lumaret {
namespace {

// The system-information channel on the plug-in side of a messenger pair.
class SystemInfoTest : public ::testing::Test {
protected:
    // The app side is wrapped in the AppMessenger override the client uses, and the plug-in side
    // gets a method channel on the client's channel name.
    void SetUp() override {
        LumaretMessengerPairCreate(&pluginSide, &appSide);
        messenger.emplace(std::make_unique<AppMessenger>(appSide));
        channel = std::make_unique<PluginMethodChannel>(pluginSide, SystemInfoClient::kChannel);
    }
    // The channel and messenger go before the pair they use is destroyed.
    void TearDown() override {
        channel.reset();
        messenger.reset();
        LumaretMessengerPairDestroy(pluginSide);
    }
    // Answers the memory-info method with the given value and reports any other method as not
    // implemented.
    void answer(EncodableValue value) {
        channel->setMethodCallHandler([value](const MethodCall& call, const MethodResult& result) {
            if (call.method == SystemInfoClient::kGetMemoryInfo)
                result.success(value);
            else
                result.notImplemented();
        });
    }

    LumaretMessengerRef pluginSide = nullptr;
    LumaretMessengerRef appSide = nullptr;
    std::optional<ScopedOverride<AppMessenger>> messenger;
    std::unique_ptr<PluginMethodChannel> channel;
};

TEST_F(SystemInfoTest, WithoutAHandlerTheFiguresAreUnknownAtOnce) {
    FakeClock clock; // never advanced: an answer that waited for the time-out would hang here
    std::optional<ScopedOverride<Clock>> clockOverride(std::in_place, clock);
    const auto info = test::await(DeviceUtil::getFullDeviceInfo());
    EXPECT_EQ(info.value(QStringLiteral("ram")), QStringLiteral("N/A"));
    EXPECT_EQ(info.value(QStringLiteral("storage")), QStringLiteral("N/A"));
    // With no figures the free-storage byte count is 0.
    EXPECT_EQ(test::await(DeviceUtil::getFreeStorageBytes()), 0);
    clockOverride.reset();
}

TEST_F(SystemInfoTest, AnAnsweredMapGivesTheFigures) {
    EncodableMap figures;
    figures.insert_or_assign(EncodableValue("total_ram"), EncodableValue("8 GB"));
    figures.insert_or_assign(EncodableValue("free_storage"), EncodableValue("12.5 GB"));
    answer(EncodableValue(figures));
    const auto info = test::await(DeviceUtil::getFullDeviceInfo());
    EXPECT_EQ(info.value(QStringLiteral("ram")), QStringLiteral("8 GB"));
    // Total storage is not in the answer, so that part reads N/A.
    EXPECT_EQ(info.value(QStringLiteral("storage")), QStringLiteral("12.5 GB / N/A"));
    EXPECT_EQ(test::await(DeviceUtil::getFreeStorageBytes()), 13'421'772'800LL);
}

TEST_F(SystemInfoTest, AnAnswerThatIsNotAMapCountsAsAFailure) {
    // A plain string instead of a map gives the same results as having no handler.
    answer(EncodableValue("12 GB"));
    const auto info = test::await(DeviceUtil::getFullDeviceInfo());
    EXPECT_EQ(info.value(QStringLiteral("ram")), QStringLiteral("N/A"));
    EXPECT_EQ(test::await(DeviceUtil::getFreeStorageBytes()), 0);
}

TEST_F(SystemInfoTest, NoAnswerWithinThreeSecondsLeavesTheMapEmpty) {
    std::vector<MethodResult> parked; // kept unanswered while the test runs: the native side is silent
    channel->setMethodCallHandler(
        [&parked](const MethodCall&, const MethodResult& result) { parked.push_back(result); });
    FakeClock clock;
    std::optional<ScopedOverride<Clock>> clockOverride(std::in_place, clock);
    std::optional<QMap<QString, QString>> info;
    // State goes in as a parameter: the coroutine outlives this statement, and a temporary
    // closure it reads through would be gone by then.
    auto ask = [](std::optional<QMap<QString, QString>>& into) -> QCoro::Task<> {
        auto task = DeviceUtil::getFullDeviceInfo();
        into = co_await std::move(task);
    };
    auto asking = ask(info);
    // One pending sleeper means the call is waiting on its time-out with no answer yet.
    ASSERT_TRUE(test::spinUntil([&] { return clock.pendingSleepers() == 1; }));
    EXPECT_FALSE(info);
    // Advancing exactly the 3000 ms time-out ends the wait; the result is an empty map, unlike the
    // N/A values given when no handler exists.
    clock.advance(std::chrono::milliseconds(3000));
    ASSERT_TRUE(test::spinUntil([&] { return info.has_value(); }));
    EXPECT_TRUE(info->isEmpty());
    clockOverride.reset();
}

} // namespace
} // namespace lumaret
