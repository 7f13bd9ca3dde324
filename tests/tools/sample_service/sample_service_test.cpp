#include "tests/support/sample_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

using lumaret::test::SampleMisbehaviour;
using lumaret::test::SampleService;

namespace {

QJsonObject json(const QByteArray& body) { return QJsonDocument::fromJson(body).object(); }

QByteArray form(std::initializer_list<std::pair<const char*, QString>> fields) {
    QByteArray out;
    for (const auto& [name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

std::pair<int, QJsonObject> login(const SampleService& service, const QString& user, const QString& password) {
    const auto [status, body] =
        service.call("POST", "/k47/v1/login",
                     form({{"grant_type", "password"}, {"username", user}, {"password", password}, {"scope", ""},
                           {"client_id", ""}, {"client_secret", ""}}),
                     "application/x-www-form-urlencoded");
    return {status, json(body)};
}

std::pair<int, QByteArray> withBearer(const SampleService& service, const QByteArray& method, const QByteArray& path,
                                      const QString& token) {
    return service.call(method, path, {}, {}, {{"Authorization", "Bearer " + token.toUtf8()}});
}

class SampleServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString(); }
    SampleService service;
};

} // namespace

TEST_F(SampleServiceTest, loginAcceptsTheDemoAccountAndRefusesAWrongPassword) {
    const auto demo = SampleService::demoAccount();
    ASSERT_FALSE(demo.password.isEmpty());

    const auto [okStatus, tokens] = login(service, demo.username, demo.password);
    EXPECT_EQ(okStatus, 200);
    EXPECT_FALSE(tokens.value("access_token").toString().isEmpty());
    EXPECT_FALSE(tokens.value("refresh_token").toString().isEmpty());

    const auto [badStatus, refusal] = login(service, demo.username, demo.password + "x");
    EXPECT_EQ(badStatus, 401);
    EXPECT_FALSE(refusal.contains("access_token"));
}

TEST_F(SampleServiceTest, profileNeedsALiveBearerToken) {
    const auto demo = SampleService::demoAccount();
    const QString token = login(service, demo.username, demo.password).second.value("access_token").toString();

    const auto [status, body] = withBearer(service, "GET", "/k47/v1/myuser", token);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(json(body).value("f04").toString(), demo.username);

    EXPECT_EQ(service.call("GET", "/k47/v1/myuser").first, 401);
    EXPECT_EQ(withBearer(service, "GET", "/k47/v1/myuser", "").first, 401);
    EXPECT_EQ(withBearer(service, "GET", "/k47/v1/myuser", "not-a-token").first, 401);

    ASSERT_TRUE(service.expireAccessTokens());
    EXPECT_EQ(withBearer(service, "GET", "/k47/v1/myuser", token).first, 401);
}

TEST_F(SampleServiceTest, refreshRotatesTheRefreshToken) {
    const auto demo = SampleService::demoAccount();
    const QJsonObject first = login(service, demo.username, demo.password).second;
    const QString oldRefresh = first.value("refresh_token").toString();
    ASSERT_TRUE(service.expireAccessTokens());

    const auto refresh = [&](const QString& token) {
        return service.call("POST", "/k47/v1/refresh_token", form({{"refresh_token", token}}),
                            "application/x-www-form-urlencoded");
    };
    const auto [status, body] = refresh(oldRefresh);
    ASSERT_EQ(status, 200);
    const QJsonObject second = json(body);
    EXPECT_NE(second.value("refresh_token").toString(), oldRefresh);
    EXPECT_EQ(withBearer(service, "GET", "/k47/v1/myuser", second.value("access_token").toString()).first, 200);

    // A refresh token is good for one refresh only.
    EXPECT_EQ(refresh(oldRefresh).first, 401);
    EXPECT_EQ(refresh(second.value("refresh_token").toString()).first, 200);
}

TEST_F(SampleServiceTest, shortAccessTokenLifetimeExpiresTokens) {
    ASSERT_TRUE(service.setAccessTokenLifetime(0));
    const auto demo = SampleService::demoAccount();
    const QString token = login(service, demo.username, demo.password).second.value("access_token").toString();
    EXPECT_EQ(withBearer(service, "GET", "/k47/v1/myuser", token).first, 401);
}

TEST_F(SampleServiceTest, remoteConfigurationPointsBackAtTheService) {
    const auto [status, body] = service.call("GET", "/config/app_config.json");
    ASSERT_EQ(status, 200);
    EXPECT_EQ(json(body).value("baseUrlLumaret").toString(), service.baseUrl());
}

TEST_F(SampleServiceTest, misbehaviourSwitchesTakeEffectForTheirCount) {
    struct Case {
        SampleMisbehaviour rule;
        int expectedStatus;
        const char* bodyPart; // expected in the misbehaving answer
    };
    const Case cases[] = {
        {{"/config", "status", 0, 1, 503}, 503, "misbehaviour"},
        {{"/config", "html"}, 200, "<!DOCTYPE html>"},
        {{"/config", "body", 0, 1, 201, {}, {}, "[1,2]"}, 201, "[1,2]"},
        {{"/config", "delay", 300}, 200, "baseUrlLumaret"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(service.setMisbehaviour(c.rule)) << c.rule.mode.toStdString();
        const auto [status, body] = service.call("GET", "/config/app_config.json");
        EXPECT_EQ(status, c.expectedStatus) << c.rule.mode.toStdString();
        EXPECT_TRUE(body.contains(c.bodyPart)) << c.rule.mode.toStdString() << ": " << body.toStdString();
        // Used up: the next request is answered normally.
        const auto [nextStatus, nextBody] = service.call("GET", "/config/app_config.json");
        EXPECT_EQ(nextStatus, 200);
        EXPECT_TRUE(json(nextBody).contains("baseUrlLumaret"));
    }
}

TEST_F(SampleServiceTest, truncateSendsLessThanAnnounced) {
    ASSERT_TRUE(service.setMisbehaviour({"/config", "truncate"}));
    const auto [status, body] = service.call("GET", "/config/app_config.json");
    EXPECT_EQ(status, 200);
    const auto [fullStatus, full] = service.call("GET", "/config/app_config.json");
    EXPECT_EQ(fullStatus, 200);
    EXPECT_LT(body.size(), full.size());
    EXPECT_TRUE(full.startsWith(body));
}

TEST_F(SampleServiceTest, requestLogRecordsMethodPathQueryHeadersAndBody) {
    ASSERT_TRUE(service.clearRequests());
    service.call("GET", "/k47/v1/reset_password?email=a%2Bb%26c%40example.test");
    service.call("POST", "/k47/v1/login", "grant_type=password&username=u&password=p",
                 "application/x-www-form-urlencoded");

    const auto logged = service.requests();
    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged[0].method, "GET");
    EXPECT_EQ(logged[0].path, "/k47/v1/reset_password");
    EXPECT_EQ(logged[0].query.value("email").toString(), "a+b&c@example.test");
    EXPECT_EQ(logged[1].method, "POST");
    EXPECT_EQ(logged[1].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(logged[1].body, "grant_type=password&username=u&password=p");
    EXPECT_EQ(service.requests("/k47/v1/login").size(), 1);
}
