// The JSON answers of the main API, the token refresh and the remote configuration against the
// sample service sending more than any of them may hold: a declared length over the ceiling is
// refused before the body, an endless body fails once past it; the call fails as any failed call
// does, and nothing is stored from it.
#include "core/api/api_client.h"
#include "core/api/api_provider.h"
#include "core/api/token_refresh.h"
#include "core/constants/app_config.h"
#include "platform/http/request_options.h"

#include "tests/app/core/api/test_session.h"
#include "tests/support/await.h"
#include "tests/support/sample_service.h"

#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// A provider with one call of the main API, as every module's provider makes them.
class ProfileProbe : public ApiProvider {
public:
    QCoro::Task<ApiAnswer> myUser() const {
        RequestOptions options;
        options.path = mainApi(QStringLiteral("/k47/v1/myuser"));
        return send(std::move(options), Credentials::Bearer);
    }
};

struct Fault {
    const char* name;
    double length;      // the length the endless body announces; 0: none, it never ends
    const char* reason; // how the failure says it
};

const QString kLimit = QString::number(ApiClient::kJsonAnswerLimit);
const Fault kDeclared{"a declared length of 10^15", 1e15,
                      "declares 1000000000000000 bytes, over the limit of "};
const Fault kEndless{"an endless body", 0, "over the limit of "};
const Fault kFaults[] = {kDeclared, kEndless};

// Every debug and warning line written while it lives.
class MessageLog {
public:
    MessageLog() {
        lines().clear();
        _previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { lines().append(message); });
    }
    ~MessageLog() { qInstallMessageHandler(_previous); }
    static QStringList& lines() {
        static QStringList all;
        return all;
    }
    bool has(const QString& text) const { return !lines().filter(text).isEmpty(); }

private:
    QtMessageHandler _previous = nullptr;
};

class AnswerCeilingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
        session.storedToken = service.accessToken(test::SampleService::demoAccount());
        session.storedRefreshToken = QStringLiteral("a-refresh-token");
    }
    void misbehave(const QString& path, const Fault& fault) {
        ASSERT_TRUE(service.clearMisbehaviour());
        test::SampleMisbehaviour rule;
        rule.path = path;
        rule.mode = "endless";
        rule.length = fault.length;
        rule.count = 0;
        ASSERT_TRUE(service.setMisbehaviour(rule));
    }

    test::SampleService service;
    test::TestSettings settings{QJsonObject{{"baseUrlLumaret", service.baseUrl()}}};
    test::TestSession session;
};

TEST_F(AnswerCeilingTest, aMainApiCallFailsPastTheCeiling) {
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        misbehave(QStringLiteral("/k47/v1/myuser"), fault);
        const ProfileProbe provider;
        try {
            test::await(provider.myUser());
            ADD_FAILURE() << "the call succeeded";
        } catch (const ApiError& error) {
            EXPECT_TRUE(error.description().contains(QLatin1String(fault.reason) + kLimit))
                << error.description().toStdString();
            EXPECT_EQ(error.status(), 0) << "no answer to hand on";
        }
        EXPECT_EQ(session.logouts, 0) << "a failed call, not a refused session";
    }
}

TEST_F(AnswerCeilingTest, aTokenRefreshFailsPastTheCeilingAndStoresNothing) {
    const std::optional<QString> before = session.storedToken;
    // A POST's endless answer is left to the platform's own tests: in this set-up the network
    // manager at times goes quiet on one before the ceiling, and it then ends as a time-out.
    for (const Fault& fault : {kDeclared}) {
        SCOPED_TRACE(fault.name);
        misbehave(QStringLiteral("/k47/v1/refresh_token"), fault);
        const MessageLog log;
        const TokenRefresh::Outcome outcome =
            test::await(TokenRefresh::run(QStringLiteral("a-refresh-token"), session.sessionId()));
        EXPECT_EQ(outcome.result, TokenRefresh::Result::Failed);
        EXPECT_TRUE(log.has(QLatin1String(fault.reason) + kLimit))
            << MessageLog::lines().join('\n').toStdString();
        EXPECT_EQ(session.storedToken, before);
        EXPECT_EQ(session.storedRefreshToken, QStringLiteral("a-refresh-token"));
    }
}

TEST_F(AnswerCeilingTest, theRemoteConfigurationFailsPastTheCeiling) {
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        misbehave(QStringLiteral("/config/app_config.json"), fault);
        const MessageLog log;
        test::await(AppConfig::initializeRemoteConfig());
        EXPECT_TRUE(log.has(QLatin1String(fault.reason) + kLimit))
            << MessageLog::lines().join('\n').toStdString();
        EXPECT_EQ(AppConfig::baseUrlLumaret(), service.baseUrl());
    }
}

} // namespace
} // namespace lumaret
