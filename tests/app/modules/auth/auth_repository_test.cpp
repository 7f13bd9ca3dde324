#include "modules/auth/data/repositories/auth_repository.h"

#include "tests/app/core/api/test_session.h"
#include "tests/support/await.h"
#include "tests/support/sample_service.h"

#include <QJsonArray>
#include <QUrl>

#include <gtest/gtest.h>

using namespace lumaret;

namespace {

// Each call's request exactly as the sample service logged it.
class AuthRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString(); }

    test::SampleRequest only(const QString& path) {
        const QList<test::SampleRequest> requests = service.requests(path);
        EXPECT_EQ(requests.size(), 1) << path.toStdString();
        return requests.value(0);
    }
    QString signIn() {
        const test::SampleService::Account account = test::SampleService::demoAccount();
        const HttpResponse answer = test::await(repository.login(account.username, account.password));
        return answer.json()[QStringLiteral("access_token")].toString();
    }
    template <class Call> void attempt(Call&& call) {
        try {
            test::await(call());
        } catch (const HttpException&) {
            // Only the request matters here.
        }
    }

    test::SampleService service;
    test::TestSettings settings{QJsonObject{{"baseUrlLumaret", service.baseUrl()}}};
    test::TestSession session;
    AuthRepository repository;
};

TEST_F(AuthRepositoryTest, loginPostsThePasswordGrantForm) {
    const test::SampleService::Account account = test::SampleService::demoAccount();
    ASSERT_FALSE(account.username.isEmpty());
    const QString token = signIn();
    EXPECT_FALSE(token.isEmpty());

    const test::SampleRequest login = only(QStringLiteral("/k47/v1/login"));
    EXPECT_EQ(login.method, "POST");
    EXPECT_EQ(login.rawQuery, "");
    EXPECT_EQ(login.header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(login.header("accept"), "application/json");
    EXPECT_EQ(login.header("user-agent"), AuthApiProvider::loginUserAgent());
    EXPECT_EQ(login.header("connection").toLower(), "close");
    EXPECT_FALSE(login.hasHeader("authorization"));
    const QByteArray expected = "grant_type=password&username=" + QUrl::toPercentEncoding(account.username) +
                                "&password=" + QUrl::toPercentEncoding(account.password) +
                                "&scope=&client_id=&client_secret=";
    EXPECT_EQ(login.body, expected);
}

TEST_F(AuthRepositoryTest, loginCarriesAnOldStoredToken) {
    session.storedToken = QStringLiteral("old-token");
    signIn();
    EXPECT_EQ(only(QStringLiteral("/k47/v1/login")).header("authorization"), "Bearer old-token");
}

TEST_F(AuthRepositoryTest, profileUsesTheTokenItIsGiven) {
    const QString token = signIn();
    const HttpResponse profile = test::await(repository.getUserProfile(token));
    EXPECT_EQ(profile.statusCode, 200);
    const test::SampleRequest request = only(QStringLiteral("/k47/v1/myuser"));
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("authorization"), "Bearer " + token);
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_TRUE(request.body.isEmpty());
}

TEST_F(AuthRepositoryTest, sessionCallsReadTheStoredToken) {
    session.storedToken = signIn();
    const HttpResponse shelf = test::await(repository.getShelfInfo());
    EXPECT_EQ(shelf.statusCode, 200);
    const HttpResponse ebooks = test::await(repository.getBooksFromApi());
    EXPECT_TRUE(ebooks.json().toObject().contains(QStringLiteral("total")));
    attempt([&] { return repository.toggleShelf(QStringLiteral("123")); });
    attempt([&] { return repository.toggleShelf(QStringLiteral("B-7")); });

    const QString bearer = "Bearer " + *session.storedToken;
    const test::SampleRequest shelfRequest = only(QStringLiteral("/q58/v1/q58i075-my-shelf"));
    EXPECT_EQ(shelfRequest.method, "GET");
    EXPECT_EQ(shelfRequest.header("authorization"), bearer);
    const test::SampleRequest ebooksRequest = only(QStringLiteral("/q58/v1/q58i075-my-ebooks"));
    EXPECT_EQ(ebooksRequest.method, "GET");
    EXPECT_EQ(ebooksRequest.rawQuery, "");
    EXPECT_EQ(ebooksRequest.header("accept"), "application/json");

    const QList<test::SampleRequest> adds = service.requests(QStringLiteral("/q58/v1/q58i075-add-to-shelf"));
    ASSERT_EQ(adds.size(), 2);
    EXPECT_EQ(adds[0].method, "POST");
    EXPECT_EQ(adds[0].header("content-type"), "application/json");
    EXPECT_EQ(adds[0].header("authorization"), bearer);
    EXPECT_EQ(adds[0].body, R"([{"productId":123}])");
    EXPECT_EQ(adds[1].body, R"([{"productId":"B-7"}])");
    EXPECT_EQ(session.logouts, 0);
}

TEST_F(AuthRepositoryTest, withoutStoredTokenTheBearerHeaderIsEmpty) {
    attempt([&] { return repository.getShelfInfo(); });
    attempt([&] { return repository.deleteAccount(); });
    for (const QString& path :
         {QStringLiteral("/q58/v1/q58i075-my-shelf"), QStringLiteral("/k47/v1/delete-account")}) {
        const test::SampleRequest request = only(path);
        EXPECT_TRUE(request.hasHeader("authorization")) << path.toStdString();
        EXPECT_EQ(request.header("authorization").trimmed(), "Bearer") << path.toStdString();
    }
    EXPECT_EQ(only(QStringLiteral("/k47/v1/delete-account")).method, "DELETE");
}

TEST_F(AuthRepositoryTest, deleteAccountRemovesTheSignedInAccount) {
    session.storedToken = signIn();
    const HttpResponse answer = test::await(repository.deleteAccount());
    EXPECT_TRUE(AuthRepository::deletionOutcome(answer).done);
    const test::SampleRequest request = only(QStringLiteral("/k47/v1/delete-account"));
    EXPECT_EQ(request.method, "DELETE");
    EXPECT_EQ(request.header("authorization"), "Bearer " + *session.storedToken);
}

TEST(DeletionOutcomeTest, statusOrBodyDecides) {
    struct Case {
        int status;
        const char* body;
        bool done;
        const char* message;
    };
    const Case cases[] = {
        {200, "", true, ""},
        {204, "", true, ""},
        {202, R"({"status":"success"})", true, ""},
        {202, R"({"status":"pending","message":"มีคำสั่งซื้อค้างอยู่"})", false, "มีคำสั่งซื้อค้างอยู่"},
        {202, "not json", false, ""},
    };
    for (const Case& c : cases) {
        HttpResponse response;
        response.statusCode = c.status;
        response.body = c.body;
        const AuthRepository::DeletionOutcome outcome = AuthRepository::deletionOutcome(response);
        EXPECT_EQ(outcome.done, c.done) << c.status << ' ' << c.body;
        EXPECT_EQ(outcome.message, QString::fromUtf8(c.message)) << c.status << ' ' << c.body;
    }
}

TEST(ProductIdTest, decimalIntegersGoAsNumbers) {
    EXPECT_EQ(AuthApiProvider::productIdValue(QStringLiteral("123")), QJsonValue(123));
    EXPECT_EQ(AuthApiProvider::productIdValue(QStringLiteral("-5")), QJsonValue(-5));
    EXPECT_EQ(AuthApiProvider::productIdValue(QStringLiteral("12a")), QJsonValue(QStringLiteral("12a")));
    EXPECT_EQ(AuthApiProvider::productIdValue(QStringLiteral("")), QJsonValue(QString()));
    EXPECT_EQ(AuthApiProvider::productIdValue(QStringLiteral("1.5")), QJsonValue(QStringLiteral("1.5")));
}

} // namespace
