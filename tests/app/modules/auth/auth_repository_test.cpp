/*
 * Tests AuthRepository's requests against the sample service, which logs every request it
 * receives. Each test makes calls, then reads that log by path to check method, headers, query and
 * body. TestSettings points the repository at the service's base URL. TestSession holds the stored
 * token and refresh token that the calls are expected to read, and counts sign-outs. A separate
 * table test checks how deletionOutcome turns a status and body into done and a message.
 */
#include "modules/auth/data/repositories/auth_repository.h"

#include "core/api/api_error.h"

#include "tests/app/core/api/test_session.h"
#include "tests/support/await.h"
#include "tests/support/sample_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

using namespace lumaret;

namespace {

// Each call's request exactly as the sample service logged it.
class AuthRepositoryTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp ends the test before its body runs, with the service's own error as the
    // message.
    void SetUp() override { ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString(); }

    // Expects exactly one logged request on the path. On any other count it records a failure but
    // still returns the first entry, or a default request when there is none, so later checks fail
    // instead of crashing.
    test::SampleRequest only(const QString& path) {
        const QList<test::SampleRequest> requests = service.requests(path);
        EXPECT_EQ(requests.size(), 1) << path.toStdString();
        return requests.value(0);
    }
    // Signs in with the demo account and returns the access_token from the JSON answer. It does
    // not store the token; callers put it into session.storedToken themselves.
    QString signIn() {
        const test::SampleService::Account account = test::SampleService::demoAccount();
        const ApiAnswer answer = test::await(repository.login(account.username, account.password));
        return answer.json()[QStringLiteral("access_token")].toString();
    }
    // Only ApiError is swallowed; any other exception still ends the test.
    template <class Call> void attempt(Call&& call) {
        try {
            test::await(call());
        } catch (const ApiError&) {
            // Only the request matters here.
        }
    }

    // service comes first because settings reads its base URL. repository comes last, after the
    // settings and session it relies on.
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

    // The login is one POST with no query, a form body, and no authorization header while nothing
    // is stored.
    const test::SampleRequest login = only(QStringLiteral("/k47/v1/login"));
    EXPECT_EQ(login.method, "POST");
    EXPECT_EQ(login.rawQuery, "");
    EXPECT_EQ(login.header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(login.header("accept"), "application/json");
    EXPECT_EQ(
        login.header("user-agent"),
        "Mozilla/5.0 (iPhone; CPU iPhone OS 16_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Version/16.0 Mobile/15E148 Safari/604.1");
    EXPECT_EQ(login.header("connection").toLower(), "close");
    EXPECT_FALSE(login.hasHeader("authorization"));
    // Username and password are percent-encoded. scope, client_id and client_secret are sent
    // empty, in this order after the grant type.
    const QByteArray expected = "grant_type=password&username=" + QUrl::toPercentEncoding(account.username) +
                                "&password=" + QUrl::toPercentEncoding(account.password) +
                                "&scope=&client_id=&client_secret=";
    EXPECT_EQ(login.body, expected);
}

TEST_F(AuthRepositoryTest, loginCarriesAnOldStoredToken) {
    // Unlike the first test, a token stored before the sign-in is sent along with the login as a
    // bearer header.
    session.storedToken = QStringLiteral("old-token");
    signIn();
    EXPECT_EQ(only(QStringLiteral("/k47/v1/login")).header("authorization"), "Bearer old-token");
}

// The sign-in stores its token before it asks for the profile; the profile call carries it.
TEST_F(AuthRepositoryTest, profileCarriesTheTokenTheSignInStored) {
    const QString token = signIn();
    // The sign-in's token is put into the session by hand. The profile request must then carry
    // exactly that bearer value.
    session.storedToken = token;
    const ApiAnswer profile = test::await(repository.getUserProfile());
    EXPECT_EQ(profile.status, 200);
    const test::SampleRequest request = only(QStringLiteral("/k47/v1/myuser"));
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("authorization"), "Bearer " + token);
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_TRUE(request.body.isEmpty());
}

TEST_F(AuthRepositoryTest, sessionCallsReadTheStoredToken) {
    session.storedToken = signIn();
    const ApiAnswer shelf = test::await(repository.getShelfInfo());
    EXPECT_EQ(shelf.status, 200);
    const ApiAnswer ebooks = test::await(repository.getBooksFromApi());
    EXPECT_TRUE(ebooks.json().toObject().contains(QStringLiteral("total")));
    // Two ids on purpose: all-digits "123" goes out as the JSON number 123, and "B-7" goes out as
    // a string, as the body checks below show.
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
    // None of these calls, not even a refused toggle, made the session sign out.
    EXPECT_EQ(session.logouts, 0);
}

TEST_F(AuthRepositoryTest, withoutStoredTokenTheBearerHeaderIsEmpty) {
    // With no token stored, the header is still sent. Trimmed, it is just "Bearer", as the loop
    // below checks.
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
    const ApiAnswer answer = test::await(repository.deleteAccount());
    EXPECT_TRUE(AuthRepository::deletionOutcome(answer).done);
    const test::SampleRequest request = only(QStringLiteral("/k47/v1/delete-account"));
    EXPECT_EQ(request.method, "DELETE");
    EXPECT_EQ(request.header("authorization"), "Bearer " + *session.storedToken);
}

// Traced from the table: {200, status "error", message "Blocked"} is not done and carries
// "Blocked". {200, status true} is done, but {202, status true} is not, because only the string
// "success" counts for 201 and 202. A done outcome has an empty message even when the body has
// one, as with "bye".
TEST(DeletionOutcomeTest, statusOrBodyDecides) {
    struct Case {
        int status;
        const char* body;
        bool done;
        const char* message;
    };
    const Case cases[] = {
        // 200 and 204 are done whatever else the body says; only an explicit failure refuses.
        {200, "", true, ""},
        {204, "", true, ""},
        {200, R"({"detail":"ok"})", true, ""},
        {200, R"({"status":true})", true, ""},
        {200, R"({"status":"ok"})", true, ""},
        {200, R"({"status":"deleted","message":"bye"})", true, ""},
        {200, R"({"status":1})", true, ""},
        {200, "<html>deleted</html>", true, ""},
        {200, R"({"status":"error","message":"Blocked"})", false, "Blocked"},
        {200, R"({"status":"FAILED"})", false, ""},
        {204, R"({"status":false,"message":"ไม่อนุญาต"})", false, "ไม่อนุญาต"},
        // Any other success status needs the body's "success".
        {201, R"({"status":"success"})", true, ""},
        {202, R"({"status":"success"})", true, ""},
        {201, R"({"message":"later"})", false, "later"},
        {202, R"({"status":"pending","message":"มีคำสั่งซื้อค้างอยู่"})", false, "มีคำสั่งซื้อค้างอยู่"},
        {202, R"({"status":true})", false, ""},
        {202, "not json", false, ""},
    };
    for (const Case& c : cases) {
        // The answer is brace-built from just a status and a raw body, with no request made.
        const AuthRepository::DeletionOutcome outcome = AuthRepository::deletionOutcome({c.status, c.body});
        EXPECT_EQ(outcome.done, c.done) << c.status << ' ' << c.body;
        EXPECT_EQ(outcome.message, QString::fromUtf8(c.message)) << c.status << ' ' << c.body;
    }
}

// Only strings that are a whole integer, sign allowed, are sent as numbers: "-5" becomes -5, while
// "12a", "1.5" and "" stay strings.
TEST_F(AuthRepositoryTest, decimalProductIdsGoAsNumbers) {
    session.storedToken = signIn();
    const std::pair<QString, QJsonValue> cases[] = {
        {QStringLiteral("123"), QJsonValue(123)},
        {QStringLiteral("-5"), QJsonValue(-5)},
        {QStringLiteral("12a"), QJsonValue(QStringLiteral("12a"))},
        {QStringLiteral(""), QJsonValue(QString())},
        {QStringLiteral("1.5"), QJsonValue(QStringLiteral("1.5"))},
    };
    for (const auto& [productId, sent] : cases) {
        SCOPED_TRACE(productId.toStdString());
        // The log is cleared each round, so only() sees just this round's request.
        service.clearRequests();
        attempt([&] { return repository.toggleShelf(productId); });
        const QJsonArray items =
            QJsonDocument::fromJson(only(QStringLiteral("/q58/v1/q58i075-add-to-shelf")).body).array();
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].toObject(), (QJsonObject{{QStringLiteral("productId"), sent}}));
    }
}

// The registration and the reset mail are made for somebody not signed in: no session header
// even while one is stored, and a refusal is the caller's answer, never a renewal.
TEST_F(AuthRepositoryTest, accountFormCallsCarryNoSession) {
    // Tokens are stored so the check can show these calls ignore them. The empty refresh_token log
    // at the end shows no renewal was started either.
    session.storedToken = QStringLiteral("stored-token");
    session.storedRefreshToken = QStringLiteral("stored-refresh");
    attempt([&] {
        return repository.registerUser(QStringLiteral("Ann Lee"), QStringLiteral("ann"),
                                       QStringLiteral("secret1"), QStringLiteral("ann@example.com"), {});
    });
    attempt([&] { return repository.requestPasswordReset(QStringLiteral("a+b@example.com")); });
    for (const QString& path :
         {QStringLiteral("/k47/v1/register"), QStringLiteral("/k47/v1/reset_password")}) {
        SCOPED_TRACE(path.toStdString());
        const test::SampleRequest request = only(path);
        EXPECT_FALSE(request.hasHeader("authorization"));
        EXPECT_EQ(request.header("accept"), "application/json");
    }
    // The address travels as the "email" query item, and its "+" must arrive as a plus.
    EXPECT_EQ(only(QStringLiteral("/k47/v1/reset_password")).query.value(QStringLiteral("email")).toString(),
              "a+b@example.com");
    EXPECT_TRUE(service.requests(QStringLiteral("/k47/v1/refresh_token")).isEmpty());
    EXPECT_EQ(session.logouts, 0);
}

// A password change with a stale token is refused as it is: no renewal, no sign-out.
TEST_F(AuthRepositoryTest, passwordChangeCarriesTheStoredTokenWithoutRenewal) {
    // A refresh token is stored too, yet the 401 reaches the caller as an ApiError with no renewal
    // attempted.
    session.storedToken = QStringLiteral("stale-token");
    session.storedRefreshToken = QStringLiteral("stored-refresh");
    try {
        test::await(repository.changePassword(QStringLiteral("Secret-2568"), QStringLiteral("Secret-2568")));
        // Reached only if the call returned without an ApiError.
        ADD_FAILURE() << "a stale token was accepted";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.status(), 401);
    }
    // The change goes out as a PUT to the forgot_password path with the stale token unchanged.
    const test::SampleRequest request = only(QStringLiteral("/k47/v1/forgot_password"));
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.header("authorization"), "Bearer stale-token");
    EXPECT_TRUE(service.requests(QStringLiteral("/k47/v1/refresh_token")).isEmpty());
    EXPECT_EQ(session.logouts, 0);
}

} // namespace
