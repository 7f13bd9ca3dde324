/*
 * Checks the app's configuration helpers: which book records count as landscape-only, how cover
 * and content-server addresses are built, which base addresses are accepted, and how a remote
 * configuration document changes the stored main-API address. Each TestSettings writes its values
 * to a temporary settings file and reloads, and its destructor reloads without them, so the
 * object's lifetime bounds what a check sees. The remote-configuration tests share one fixture
 * whose loopback server answers on its own thread, reading the answer the test chose through a
 * mutex.
 */
#include "core/api/endpoints.h"
#include "core/constants/app_config.h"
#include "core/storage/app_prefs.h"
#include "core/storage/secure_store.h"
#include "modules/shelf/data/services/book_content_urls.h"
#include "platform/async/fake_clock.h"
#include "platform/registry/registry.h"

#include "tests/app/core/api/test_session.h"
#include "tests/platform/http/loopback_server.h"
#include "tests/support/await.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>

#include <atomic>

using namespace lumaret;

namespace {

// Title fragments given to the settings as digitalTitleFragments; matching is case-sensitive, so
// "atlas interactive" does not match "Interactive".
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
    // A null record pointer becomes a JSON null rather than an empty object, so the null-input
    // case is really tested.
    const QJsonValue record = c.record ? QJsonValue(parse(c.record)) : QJsonValue(QJsonValue::Null);
    EXPECT_EQ(AppConfig::isLandscapeOnlyBook(record), c.digital) << c.name;
}

// The record's own title is checked first, and when present a nested q58t050 title is not
// consulted; category f01 of 107 counts as a number or as text; the category name must equal
// "Digital Book" exactly; a nested category counts like the record's own.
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

// GoogleTest takes only letters, digits and underscores in parameter names, so any other byte
// becomes an underscore: "own title wins over nested" gives own_title_wins_over_nested.
INSTANTIATE_TEST_SUITE_P(Cases, LandscapeTest, ::testing::ValuesIn(kLandscapeCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

// An empty id yields the placeholder; otherwise the id is percent-encoded into
// archiveServerUrl/covers/<id>.jpg, so in "../x?y" the slash and question mark are encoded while
// the dots stay.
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
    // Must live through the next check, since its destructor reloads the settings; the rejected
    // value makes baseUrlLumaret fall back to its built-in https address.
    test::TestSettings unsafe{QJsonObject{{"baseUrlLumaret", "http://api.example.org"}}};
    EXPECT_EQ(AppConfig::baseUrlLumaret(), "https://api.lumaret.example");
}

// The main API and every content server take only https, or http to this machine, from the
// settings; anything else falls back to the built-in https address, as a missing value does.
TEST(AppConfigTest, serverBaseUrlsFollowOneRule) {
    struct Case {
        const char* setting;
        const char* value; // nullptr: not set
        const char* expected;
    };
    const Case cases[] = {
        {"fileServerUrl", "https://files.example.org/", "https://files.example.org"},
        {"fileServerUrl", "http://127.0.0.1:9/files", "http://127.0.0.1:9/files"},
        {"fileServerUrl", "http://files.example.org", "https://files.lumaret.example"},
        {"fileServerUrl", nullptr, "https://files.lumaret.example"},
        {"pageImageServerUrl", "https://images.example.org", "https://images.example.org"},
        {"pageImageServerUrl", "http://localhost:8/img", "http://localhost:8/img"},
        {"pageImageServerUrl", "ftp://images.example.org", "https://images.lumaret.example"},
        {"pageImageServerUrl", "", "https://images.lumaret.example"},
        {"archiveServerUrl", "https://archive.example.org//", "https://archive.example.org"},
        {"archiveServerUrl", "http://archive.example.org", "https://archive.lumaret.example"},
        {"archiveServerUrl", "not a url", "https://archive.lumaret.example"},
        {"baseUrlLumaret", "http://api.example.org", "https://api.lumaret.example"},
    };
    // Each pass writes a fresh settings file and drops it at the end of the body, so no case sees
    // another's values.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " = " + (c.value ? c.value : "(none)"));
        QJsonObject values;
        if (c.value)
            values.insert(QLatin1String(c.setting), QString::fromUtf8(c.value));
        test::TestSettings settings{values};
        const QString setting = QString::fromLatin1(c.setting);
        if (setting == "fileServerUrl") {
            EXPECT_EQ(BookContentUrls::fileServerUrl(QStringLiteral("BK1"), QStringLiteral("a.fdata"),
                                                     QStringLiteral("D")),
                      QString::fromUtf8(c.expected) +
                          "/wDrowload.aspx?pBook=BK1&pBookPage=a.fdata&pUser=9&pDevice=D");
        } else if (setting == "pageImageServerUrl") {
            EXPECT_EQ(BookContentUrls::fileUrl(QStringLiteral("BK1"), QStringLiteral("BK1.0001_B.jpg"),
                                               QStringLiteral("D")),
                      QString::fromUtf8(c.expected) + "/bmo/BK1.bmk/BK1.0001_B.jpg");
        } else if (setting == "archiveServerUrl") {
            EXPECT_EQ(BookContentUrls::preparedArchiveUrl(QStringLiteral("BK1")),
                      QString::fromUtf8(c.expected) + "/cache/BK1.zip");
        } else {
            EXPECT_EQ(AppConfig::baseUrlLumaret(), QString::fromUtf8(c.expected));
        }
    }
}

// The settings the product ships with name https hosts only.
TEST(AppConfigTest, shippedServerPlaceholdersUseHttps) {
    const QString sources = qEnvironmentVariable("LUMARET_SOURCE_DIR");
    ASSERT_FALSE(sources.isEmpty()) << "run through ctest, which names the source folder";
    QFile shipped(sources + QStringLiteral("/assets/settings.json"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QJsonObject values = QJsonDocument::fromJson(shipped.readAll()).object();
    // A key missing from the file reads as an empty string and fails both checks, so each of the
    // four must be present and use https.
    for (const char* key : {"baseUrlLumaret", "fileServerUrl", "pageImageServerUrl", "archiveServerUrl"}) {
        const QString url = values.value(QLatin1String(key)).toString();
        EXPECT_TRUE(url.startsWith("https://")) << key << ' ' << url.toStdString();
        EXPECT_TRUE(AppConfig::isAcceptableBaseUrl(url)) << key;
    }
}

TEST(EndpointsTest, showBookEndsAtTheBuddhistEraYear) {
    // The clock is pinned to local noon on 15 June 2025; the expected endYear 2568 is 2025 plus
    // 543 on the Buddhist Era scale.
    FakeClock clock(QDateTime(QDate(2025, 6, 15), QTime(12, 0)).toMSecsSinceEpoch());
    // Held in an optional so the override can end before the last check, which then runs on the
    // ordinary clock.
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
                      // The handler runs on the server's thread, so it reads status and body under
                      // the mutex that serve writes them under.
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
    // Atomic because the handler reads it on the server thread while the test sets it.
    std::atomic<bool> stall{false};
};

// A 200 answer with an https address replaces the stored one, which then takes precedence over the
// settings' loopback address; other keys are saved too, here under base_url_vorentix.
TEST_F(RemoteConfigTest, storesANewHttpsBaseUrl) {
    serve(200, R"({"baseUrlLumaret":"https://api2.example.org","baseUrlVorentix":"https://v.example.org"})");
    test::await(AppConfig::initializeRemoteConfig());
    EXPECT_EQ(stored(), "https://api2.example.org");
    EXPECT_EQ(AppConfig::baseUrlLumaret(), "https://api2.example.org");
    EXPECT_EQ(registered<AppPrefs>().store().text(QStringLiteral("base_url_vorentix")),
              "https://v.example.org");
}

// Each answer leaves the stored address alone: a status other than 200, a JSON array, an empty,
// numeric, null or object value, plain http, or a body that is not JSON.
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
    // An empty stored value counts as no override, so the address comes from the settings file,
    // which names the loopback server.
    test::await(registered<AppPrefs>().store().setValue(QStringLiteral("base_url_lumaret"), QString()));
    EXPECT_EQ(AppConfig::baseUrlLumaret(), server.baseUrl());
}

// The host holds the request until the test releases it, after the load: the load can only end
// by giving up on its own.
TEST_F(RemoteConfigTest, silentHostEndsWithinTheTimeOut) {
    // The real clock drives this time-out; the await returns only once the load gives up.
    stall = true;
    test::await(AppConfig::initializeRemoteConfig());
    EXPECT_EQ(stored(), "https://stored.example.org");
    // Frees the held request so the server can stop when the fixture is torn down.
    server.releaseStalls();
}

} // namespace
