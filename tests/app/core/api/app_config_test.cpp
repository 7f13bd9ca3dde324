#include "core/api/endpoints.h"
#include "core/constants/app_config.h"
#include "core/storage/app_prefs.h"
#include "core/storage/secure_store.h"
#include "platform/async/fake_clock.h"
#include "platform/registry/registry.h"

#include "tests/app/core/api/test_session.h"
#include "tests/platform/http/loopback_server.h"
#include "tests/support/await.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>

#include <atomic>

using namespace lumaret;

namespace {

const QJsonArray kFragments{QStringLiteral("ดิจิทัล"), QStringLiteral("อินเทอร์แอคทีฟ"),
                            QStringLiteral("Digital Edition"), QStringLiteral("Interactive")};

QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

struct LandscapeCase {
    const char* name;
    const char* record; // nullptr: a null record
    bool digital;
};

class LandscapeTest : public ::testing::TestWithParam<LandscapeCase> {
protected:
    test::TestSettings settings{QJsonObject{{"digitalTitleFragments", kFragments}}};
};

TEST_P(LandscapeTest, followsTitleFragmentsAndCategory) {
    const LandscapeCase& c = GetParam();
    const QJsonValue record = c.record ? QJsonValue(parse(c.record)) : QJsonValue(QJsonValue::Null);
    EXPECT_EQ(AppConfig::isLandscapeOnlyBook(record), c.digital) << c.name;
}

const LandscapeCase kLandscapeCases[] = {
    LandscapeCase{"null", nullptr, false},
    LandscapeCase{"plain book", R"({"f04":"Rain Garden","q58t030":{"f01":12,"f02":"Novel"}})", false},
    LandscapeCase{"Thai fragment", R"({"f04":"นิทานดิจิทัล เล่ม 1"})", true},
    LandscapeCase{"English fragment", R"({"f04":"Atlas: Interactive"})", true},
    LandscapeCase{"fragment is case-sensitive", R"({"f04":"atlas interactive"})", false},
    LandscapeCase{"nested title", R"({"q58t050":{"f04":"Digital Edition of Tides"}})", true},
    LandscapeCase{"own title wins over nested", R"({"f04":"Tides","q58t050":{"f04":"Interactive"}})", false},
    LandscapeCase{"category id number", R"({"f04":"x","q58t030":{"f01":107}})", true},
    LandscapeCase{"category id text", R"({"f04":"x","q58t030":{"f01":"107"}})", true},
    LandscapeCase{"category name", R"({"q58t030":{"f02":"Digital Book"}})", true},
    LandscapeCase{"category name other case", R"({"q58t030":{"f02":"digital book"}})", false},
    LandscapeCase{"nested category 107",
                  R"({"is_in_shelf":true,"q58t050":{"f04":"x","q58t030":{"f01":107}}})", true},
    LandscapeCase{"nested other category", R"({"q58t050":{"q58t030":{"f01":108,"f02":"Novel"}}})", false}};

INSTANTIATE_TEST_SUITE_P(Cases, LandscapeTest, ::testing::ValuesIn(kLandscapeCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

TEST(AppConfigTest, coverUrlOrPlaceholder) {
    test::TestSettings settings{QJsonObject{{"archiveServerUrl", "http://127.0.0.1:9/"},
                                            {"placeholderImageUrl", "http://127.0.0.1:9/140x190"}}};
    EXPECT_EQ(AppConfig::getBookCoverUrl(QString()), "http://127.0.0.1:9/140x190");
    EXPECT_EQ(AppConfig::getBookCoverUrl(QStringLiteral("BK0001")), "http://127.0.0.1:9/covers/BK0001.jpg");
    EXPECT_EQ(AppConfig::getBookCoverUrl(QStringLiteral("../x?y")),
              "http://127.0.0.1:9/covers/..%2Fx%3Fy.jpg");
}

TEST(AppConfigTest, baseUrlsMustBeHttpsOrLoopbackHttp) {
    for (const char* good :
         {"https://api.example.org", "http://127.0.0.1:8080", "http://localhost:1", "http://[::1]:5"})
        EXPECT_TRUE(AppConfig::isAcceptableBaseUrl(QString::fromLatin1(good))) << good;
    for (const char* bad : {"", "http://api.example.org", "ftp://127.0.0.1", "https://", "not a url",
                            "http://127.0.0.1.evil.example"})
        EXPECT_FALSE(AppConfig::isAcceptableBaseUrl(QString::fromLatin1(bad))) << bad;
    test::TestSettings unsafe{QJsonObject{{"baseUrlLumaret", "http://api.example.org"}}};
    EXPECT_EQ(AppConfig::baseUrlLumaret(), "https://api.lumaret.example");
}

TEST(EndpointsTest, showBookEndsAtTheBuddhistEraYear) {
    FakeClock clock(QDateTime(QDate(2025, 6, 15), QTime(12, 0)).toMSecsSinceEpoch());
    std::optional<ScopedOverride<Clock>> clockOverride(std::in_place, clock);
    EXPECT_EQ(
        Endpoints::showBook(),
        "/q58/v1/q58i050?page=1&limit=200&startYear=2540&endYear=2568&status_filter=true&filter_cart=false");
    clockOverride.reset();
    EXPECT_EQ(Endpoints::registerPath(), "/k47/v1/register");
}

// The remote configuration document is served by a loopback "main API"; AppPrefs is real (its
// secure store has no plug-in behind it, which counts as no stored tokens).
class RemoteConfigTest : public ::testing::Test {
protected:
    RemoteConfigTest() {
        server.on("GET", "/config/app_config.json",
                  [this](const httplib::Request&, httplib::Response& response) {
                      if (stall)
                          server.stall();
                      std::lock_guard lock(mutex);
                      response.status = status;
                      response.set_content(body, "application/json");
                  });
        test::await(AppPrefs::init(PreferencesStore::open(prefsDir.filePath(QStringLiteral("prefs.ini"))),
                                   std::make_shared<SecureStore>(nullptr)));
        test::await(registered<AppPrefs>().updateBaseUrls(QStringLiteral("https://stored.example.org"),
                                                          std::nullopt, std::nullopt, std::nullopt,
                                                          std::nullopt));
    }
    ~RemoteConfigTest() override { Registry::instance().remove<AppPrefs>(true); }

    void serve(int code, const std::string& text) {
        std::lock_guard lock(mutex);
        status = code;
        body = text;
    }
    std::optional<QString> stored() const { return registered<AppPrefs>().baseUrlLumaret(); }

    test::LoopbackServer server;
    test::TestSettings settings{QJsonObject{{"baseUrlLumaret", server.baseUrl()}}};
    QTemporaryDir prefsDir;
    std::mutex mutex;
    int status = 200;
    std::string body;
    std::atomic<bool> stall{false};
};

TEST_F(RemoteConfigTest, storesANewHttpsBaseUrl) {
    serve(200, R"({"baseUrlLumaret":"https://api2.example.org","baseUrlVorentix":"https://v.example.org"})");
    test::await(AppConfig::initializeRemoteConfig());
    EXPECT_EQ(stored(), "https://api2.example.org");
    EXPECT_EQ(AppConfig::baseUrlLumaret(), "https://api2.example.org");
    EXPECT_EQ(registered<AppPrefs>().store().text(QStringLiteral("base_url_vorentix")),
              "https://v.example.org");
}

TEST_F(RemoteConfigTest, ignoresAnswersThatDoNotCount) {
    const std::pair<int, const char*> answers[] = {
        {201, R"({"baseUrlLumaret":"https://other.example.org"})"},
        {200, R"(["https://other.example.org"])"},
        {200, R"({"baseUrlLumaret":""})"},
        {200, R"({"baseUrlLumaret":12345})"},
        {200, R"({"baseUrlLumaret":null})"},
        {200, R"({"baseUrlLumaret":{"url":"https://other.example.org"}})"},
        {200, R"({"baseUrlLumaret":"http://plain.example.org"})"},
        {200, "<html>maintenance</html>"},
        {404, R"({"baseUrlLumaret":"https://other.example.org"})"},
    };
    for (const auto& [code, text] : answers) {
        serve(code, text);
        test::await(AppConfig::initializeRemoteConfig());
        EXPECT_EQ(stored(), "https://stored.example.org") << code << ' ' << text;
    }
}

TEST_F(RemoteConfigTest, emptyStoredOverrideYieldsTheDefault) {
    test::await(registered<AppPrefs>().store().setValue(QStringLiteral("base_url_lumaret"), QString()));
    EXPECT_EQ(AppConfig::baseUrlLumaret(), server.baseUrl());
}

TEST_F(RemoteConfigTest, silentHostEndsWithinTheTimeOut) {
    stall = true;
    QElapsedTimer elapsed;
    elapsed.start();
    test::await(AppConfig::initializeRemoteConfig());
    EXPECT_LT(elapsed.elapsed(), 10000);
    EXPECT_EQ(stored(), "https://stored.example.org");
    server.releaseStalls();
}

} // namespace
