/*
 * Tests the interceptors of the provider client made by ApiClient::createProviderClient: renewal
 * of the token on a 401, the Authorization, Accept and Connection headers, and the client's
 * time-outs. RefreshTest runs a loopback server that plays the main API and its refresh call, and
 * a TestSession that holds the stored tokens and counts sign-outs. Each test sends calls through
 * `client`, then checks the server's request log, the stored tokens and `session.logouts`. The
 * refresh token "r1" is good for one renewal only, so a test that renews more than once resets
 * `refreshUsed` and the stored tokens before each round.
 */
#include "core/api/api_client.h"
#include "core/api/api_error.h"
#include "core/api/api_interceptors.h"
#include "modules/auth/data/providers/auth_api_provider.h"

#include "tests/app/core/api/test_session.h"
#include "tests/platform/http/loopback_server.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace lumaret;
using namespace std::chrono_literals;

namespace {

// Empty when the request has no Authorization header, so a missing header compares unequal to
// "Bearer fresh".
std::string bearerOf(const httplib::Request& request) {
    return request.get_header_value("Authorization");
}

// A main API whose "/k47/v1/myuser" wants "Bearer fresh", whose "/broken" answers 500 to the
// renewed token, and whose refresh call answers as `refreshMode` says.
class RefreshTest : public ::testing::Test {
protected:
    // Rotate answers a new access token and refresh token, NoNewRefreshToken only the access
    // token, NoContent a 204 with no body, and Unauthorized a 401.
    enum class Refresh { Rotate, NoNewRefreshToken, NoContent, Unauthorized };

    // Handlers are registered before any call is made. The stored "stale" token makes the first
    // call to "/k47/v1/myuser" get a 401, which starts the renewal with "r1".
    RefreshTest() {
        server.on("GET", "/k47/v1/myuser", [](const httplib::Request& request, httplib::Response& response) {
            if (bearerOf(request) == "Bearer fresh")
                response.set_content(R"({"f01":1})", "application/json");
            else
                response.status = 401;
        });
        // The repeat with the renewed token gets a 500 and not a 401, so a test can tell which of
        // the two errors the call passed on.
        server.on("GET", "/broken", [](const httplib::Request& request, httplib::Response& response) {
            response.status = bearerOf(request) == "Bearer fresh" ? 500 : 401;
        });
        // The handler runs on the server's thread, which is why the fields it reads are atomics.
        // exchange(true) returns the earlier value: the first request with "r1" sees false and
        // goes on, and every later one sees true and gets a 401.
        server.on("POST", "/k47/v1/refresh_token",
                  [this](const httplib::Request& request, httplib::Response& response) {
                      // Each refresh token is good once, as a rotating service has it.
                      if (request.get_param_value("refresh_token") != "r1" || refreshUsed.exchange(true)) {
                          response.status = 401;
                          return;
                      }
                      // Keeps the renewal outstanding a little longer, so the 401s of concurrent
                      // calls arrive while it is still running.
                      std::this_thread::sleep_for(50ms);
                      // Only the test of a renewal answered after its session ended sets this; it
                      // ends the session while the answer is held here.
                      if (holdRefresh)
                          server.stall();
                      switch (refreshMode.load()) {
                      case Refresh::Rotate:
                          response.set_content(R"({"access_token":"fresh","refresh_token":"r2"})",
                                               "application/json");
                          break;
                      case Refresh::NoNewRefreshToken:
                          response.set_content(R"({"access_token":"fresh"})", "application/json");
                          break;
                      case Refresh::NoContent:
                          response.status = 204;
                          break;
                      case Refresh::Unauthorized:
                          response.status = 401;
                          break;
                      }
                  });
        session.storedToken = QStringLiteral("stale");
        session.storedRefreshToken = QStringLiteral("r1");
    }

    // The path is appended to the loopback server's base URL, which is also the configured main
    // API, so the main API's token rules apply.
    QCoro::Task<HttpResponse> get(const QString& path) const { return client.get(server.baseUrl() + path); }
    // The first error a failed call passed on.
    std::optional<HttpException> failureOf(QCoro::Task<HttpResponse>&& task) {
        // Returns nullopt when the call succeeds, so the callers assert on the result to require a
        // failure. Exceptions other than HttpException are not caught here and fail the test.
        try {
            test::await(std::move(task));
        } catch (const HttpException& error) {
            return error;
        }
        return std::nullopt;
    }
    // Counts every request that reached the refresh endpoint, refused ones included.
    size_t refreshes() const { return server.log(QStringLiteral("/k47/v1/refresh_token")).size(); }

    test::LoopbackServer server;
    test::TestSettings settings{QJsonObject{{"baseUrlLumaret", server.baseUrl()}}};
    test::TestSession session;
    HttpClient client = ApiClient::createProviderClient();
    std::atomic<Refresh> refreshMode{Refresh::Rotate};
    std::atomic<bool> refreshUsed{false};
    // While set, the refresh answer waits until server.releaseStalls().
    std::atomic<bool> holdRefresh{false};
};

// Stale token, 401, one renewal, then the repeat with "fresh" succeeds. The refresh is sent as a
// form body carrying the old refresh token.
TEST_F(RefreshTest, renewsOnceAndRepeatsWithTheNewToken) {
    const HttpResponse answer = test::await(get(QStringLiteral("/k47/v1/myuser")));
    EXPECT_EQ(answer.statusCode, 200);
    EXPECT_EQ(session.storedToken, "fresh");
    EXPECT_EQ(session.storedRefreshToken, "r2");
    EXPECT_EQ(refreshes(), 1u);
    const auto refresh = server.log(QStringLiteral("/k47/v1/refresh_token")).value(0);
    EXPECT_EQ(refresh.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(refresh.header("accept"), "application/json");
    EXPECT_EQ(refresh.body, "refresh_token=r1");
    const auto calls = server.log(QStringLiteral("/k47/v1/myuser"));
    // The original request with "stale" and the one repeat.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].header("Authorization"), "Bearer fresh");
    EXPECT_EQ(session.logouts, 0);
}

// An answer with no refresh_token leaves the stored "r1" in place while it still stores the new
// access token.
TEST_F(RefreshTest, answerWithoutRefreshTokenKeepsTheOldOne) {
    refreshMode = Refresh::NoNewRefreshToken;
    EXPECT_EQ(test::await(get(QStringLiteral("/k47/v1/myuser"))).statusCode, 200);
    EXPECT_EQ(session.storedToken, "fresh");
    EXPECT_EQ(session.storedRefreshToken, "r1");
}

// A 204 carries no token, so nothing is stored, nobody is signed out, and the original 401 is what
// the call fails with.
TEST_F(RefreshTest, noContentChangesNothingAndPassesTheFirstErrorOn) {
    refreshMode = Refresh::NoContent;
    const auto error = failureOf(get(QStringLiteral("/k47/v1/myuser")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 401);
    EXPECT_EQ(session.storedToken, "stale");
    EXPECT_EQ(session.storedRefreshToken, "r1");
    EXPECT_EQ(session.logouts, 0);
}

// The error describes the original call to "/k47/v1/myuser", not the refused refresh request.
TEST_F(RefreshTest, refusedRefreshSignsOutAndPassesTheFirstErrorOn) {
    refreshMode = Refresh::Unauthorized;
    const auto error = failureOf(get(QStringLiteral("/k47/v1/myuser")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 401);
    EXPECT_EQ(error->request().path, server.baseUrl() + "/k47/v1/myuser");
    EXPECT_EQ(refreshes(), 1u);
    EXPECT_EQ(session.logouts, 1);
}

// With no refresh token stored, the session is signed out at once and the refresh endpoint never
// sees a request.
TEST_F(RefreshTest, missingRefreshTokenSignsOutWithoutCallingTheService) {
    session.storedRefreshToken.reset();
    const auto error = failureOf(get(QStringLiteral("/k47/v1/myuser")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 401);
    EXPECT_EQ(refreshes(), 0u);
    EXPECT_EQ(session.logouts, 1);
}

// Two requests: the original and a single repeat. The repeat's 500 is not passed on; the first 401
// is, and the session is signed out.
TEST_F(RefreshTest, failingRepeatSignsOutAndPassesTheFirstErrorOn) {
    const auto error = failureOf(get(QStringLiteral("/broken")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 401);
    EXPECT_EQ(server.log(QStringLiteral("/broken")).size(), 2);
    EXPECT_EQ(session.logouts, 1);
}

// The one logged refresh request is this direct post itself: its 401 starts no renewal and signs
// nobody out.
TEST_F(RefreshTest, the401OfTheRefreshCallItselfNeverRefreshes) {
    const auto error = failureOf(client.post(server.baseUrl() + "/k47/v1/refresh_token",
                                             RequestBody::form({{"refresh_token", "unknown"}})));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 401);
    EXPECT_EQ(refreshes(), 1u);
    EXPECT_EQ(session.logouts, 0);
}

// All three calls are created before any is awaited, so their 401s overlap. Six requests are
// logged: three originals and three repeats, with a single renewal behind them.
TEST_F(RefreshTest, concurrent401sShareOneRefreshAndEachRepeatsOnce) {
    auto first = get(QStringLiteral("/k47/v1/myuser"));
    auto second = get(QStringLiteral("/k47/v1/myuser"));
    auto third = get(QStringLiteral("/k47/v1/myuser"));
    EXPECT_EQ(test::await(std::move(first)).statusCode, 200);
    EXPECT_EQ(test::await(std::move(second)).statusCode, 200);
    EXPECT_EQ(test::await(std::move(third)).statusCode, 200);
    EXPECT_EQ(refreshes(), 1u);
    EXPECT_EQ(server.log(QStringLiteral("/k47/v1/myuser")).size(), 6);
    EXPECT_EQ(session.logouts, 0);
}

// A 401 from the login call stands for a wrong password: the error keeps the answer and its body,
// and no renewal or sign-out follows.
TEST_F(RefreshTest, wrongPasswordNeitherRefreshesNorSignsOut) {
    server.on("POST", "/k47/v1/login", [](const httplib::Request&, httplib::Response& response) {
        response.status = 401;
        response.set_content(R"({"detail":"Incorrect username or password"})", "application/json");
    });
    AuthApiProvider provider;
    std::optional<ApiError> error;
    try {
        test::await(provider.login(QStringLiteral("reader"), QStringLiteral("wrong")));
    } catch (const ApiError& refused) {
        error = refused;
    }
    ASSERT_TRUE(error && error->answer());
    EXPECT_EQ(error->status(), 401);
    EXPECT_EQ(error->body()["detail"].toString(), "Incorrect username or password");
    EXPECT_EQ(refreshes(), 0u);
    EXPECT_EQ(session.logouts, 0);
}

// Only a 401 triggers renewal; a 418 goes to the caller unchanged.
TEST_F(RefreshTest, otherStatusesPassUntouched) {
    server.on("GET", "/teapot",
              [](const httplib::Request&, httplib::Response& response) { response.status = 418; });
    const auto error = failureOf(get(QStringLiteral("/teapot")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 418) << error->what();
    EXPECT_EQ(refreshes(), 0u);
    EXPECT_EQ(session.logouts, 0);
}

// A renewal answered after its session ended (a sign-out, or a sign-out and another sign-in)
// stores nothing, repeats nothing and signs nobody out.
TEST_F(RefreshTest, aRenewalAnsweredAfterItsSessionEndedIsDropped) {
    // The renewal is held on the server; once it has arrived there, the session is replaced by
    // another sign-in before the renewal's answer is released.
    holdRefresh = true;
    auto call = get(QStringLiteral("/k47/v1/myuser"));
    ASSERT_TRUE(test::spinUntil([this] { return refreshes() == 1u; }));
    session.signInAgain(QStringLiteral("second-user"), QStringLiteral("s1"));
    server.releaseStalls();
    const auto error = failureOf(std::move(call));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 401);
    EXPECT_EQ(session.storedToken, "second-user");
    EXPECT_EQ(session.storedRefreshToken, "s1");
    // Only the original request: the renewal's late "fresh" answer leads to no repeat.
    EXPECT_EQ(server.log(QStringLiteral("/k47/v1/myuser")).size(), 1) << "no repeat";
    EXPECT_EQ(session.logouts, 0);
}

// A 401 that comes back after its session ended is not the new session's to renew or sign out.
TEST_F(RefreshTest, a401OfAnEndedSessionNeitherRenewsNorSignsOut) {
    // The 401 is held until the session has been replaced, so it comes back to a session other
    // than the one that sent it.
    server.on("GET", "/slow", [this](const httplib::Request&, httplib::Response& response) {
        server.stall();
        response.status = 401;
    });
    auto call = get(QStringLiteral("/slow"));
    ASSERT_TRUE(test::spinUntil([this] { return server.log(QStringLiteral("/slow")).size() == 1; }));
    session.signInAgain(QStringLiteral("second-user"), QStringLiteral("s1"));
    server.releaseStalls();
    const auto error = failureOf(std::move(call));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 401);
    EXPECT_EQ(refreshes(), 0u);
    EXPECT_EQ(server.log(QStringLiteral("/slow")).size(), 1);
    EXPECT_EQ(session.storedToken, "second-user");
    EXPECT_EQ(session.logouts, 0);
}

// Even the renewed token refused: a burst of calls shares one renewal and one sign-out.
TEST_F(RefreshTest, aBurstRefusedAfterTheRenewalSignsOutOnce) {
    // Even "Bearer fresh" is refused here, so every repeat fails too.
    server.on("GET", "/refused",
              [](const httplib::Request&, httplib::Response& response) { response.status = 401; });
    std::vector<QCoro::Task<HttpResponse>> calls;
    for (int i = 0; i < 20; ++i)
        calls.push_back(get(QStringLiteral("/refused")));
    for (auto& call : calls)
        EXPECT_TRUE(failureOf(std::move(call)));
    EXPECT_EQ(refreshes(), 1u);
    // Each call is repeated at most once; one whose first answer comes back after the sign-out
    // has ended its session is not repeated at all (how many do depends on the machine's pace).
    const auto sent = server.log(QStringLiteral("/refused")).size();
    // More than 20 means at least one call was repeated; at most 40 means no call was repeated
    // twice.
    EXPECT_GT(sent, 20);
    EXPECT_LE(sent, 40);
    EXPECT_EQ(session.logouts, 1);
}

// A burst refused whose one renewal is refused too: only the call that ran the renewal signs
// out, the others joined it — also when the sign-out ends the session only later, so that the
// session check alone would let each of them sign out again.
TEST_F(RefreshTest, aBurstWhoseRenewalIsRefusedSignsOutOnce) {
    refreshMode = Refresh::Unauthorized;
    server.on("GET", "/refused",
              [](const httplib::Request&, httplib::Response& response) { response.status = 401; });
    // The same burst runs twice, once with the sign-out ending the session at once and once with
    // it ending later; the state is reset before each round.
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "the session ends later" : "the session ends at once");
        refreshUsed = false;
        session.endsSessionLater = later;
        session.logouts = 0;
        session.storedToken = QStringLiteral("stale");
        session.storedRefreshToken = QStringLiteral("r1");
        const size_t refreshedBefore = refreshes();
        std::vector<QCoro::Task<HttpResponse>> calls;
        for (int i = 0; i < 20; ++i)
            calls.push_back(get(QStringLiteral("/refused")));
        for (auto& call : calls)
            EXPECT_TRUE(failureOf(std::move(call)));
        // The predicate never holds, so this only spins for its full limit, giving a delayed
        // sign-out the time to show up in `logouts`.
        test::spinUntil([] { return false; }, 100); // a late sign-out would have started by now
        EXPECT_EQ(refreshes() - refreshedBefore, 1u);
        EXPECT_EQ(session.logouts, 1);
    }
}

// A repeat is the first request with the new token: its query once, as it was sent.
TEST_F(RefreshTest, theRepeatCarriesItsQueryOnce) {
    // Only the renewed token is accepted, so each case sends exactly one original and one repeat.
    server.on("GET", "/list", [](const httplib::Request& request, httplib::Response& response) {
        response.status = bearerOf(request) == "Bearer fresh" ? 200 : 401;
    });
    // The query comes from the options alone, from the path and the options, or from the path
    // alone with empty options.
    const struct {
        const char* path;
        QList<QPair<QString, QString>> query;
    } cases[] = {
        {"/list", {{"page", "1"}, {"limit", "80"}}},
        {"/list?fixed=1", {{"f02", "LM1234567890"}}},
        {"/list?only=in-the-path", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        refreshUsed = false;
        session.storedToken = QStringLiteral("stale");
        session.storedRefreshToken = QStringLiteral("r1");
        const qsizetype seen = server.log(QStringLiteral("/list")).size();
        RequestOptions options;
        options.queryParameters = c.query;
        EXPECT_EQ(test::await(client.get(server.baseUrl() + c.path, options)).statusCode, 200);
        const auto calls = server.log(QStringLiteral("/list")).mid(seen);
        ASSERT_EQ(calls.size(), 2);
        // The repeat's raw target equals the original's, so the options' query is not appended a
        // second time.
        EXPECT_EQ(calls[1].rawTarget, calls[0].rawTarget);
        EXPECT_EQ(calls[1].header("Authorization"), "Bearer fresh");
    }
}

// The same loopback set-up under its own name, for the tests of headers.
class HeaderTest : public RefreshTest {};

// An empty stored token still sends the header, as the bare scheme name.
TEST_F(HeaderTest, emptyStoredTokenSendsBearerAlone) {
    server.on("GET", "/q58/v1/q58i075-my-shelf", [](const httplib::Request&, httplib::Response&) {});
    session.storedToken = QString();
    test::await(get(QStringLiteral("/q58/v1/q58i075-my-shelf")));
    const auto entry = server.log(QStringLiteral("/q58/v1/q58i075-my-shelf")).value(0);
    ASSERT_TRUE(entry.hasHeader("Authorization"));
    // "Bearer " with nothing after the blank (the blank itself is trailing space on the wire).
    EXPECT_EQ(entry.header("Authorization").trimmed(), "Bearer");
}

// The header goes only to the configured main API: a second loopback server gets no Authorization,
// though it still gets the JSON Accept header.
TEST_F(HeaderTest, tokenGoesOnlyToTheMainApiOrigin) {
    test::LoopbackServer elsewhere;
    elsewhere.on("GET", "/cover.jpg", [](const httplib::Request&, httplib::Response&) {});
    server.on("GET", "/ok", [](const httplib::Request&, httplib::Response&) {});
    test::await(client.get(elsewhere.baseUrl() + "/cover.jpg"));
    test::await(get(QStringLiteral("/ok")));
    const auto foreign = elsewhere.log().value(0);
    EXPECT_FALSE(foreign.hasHeader("Authorization"));
    EXPECT_EQ(foreign.header("Accept"), "application/json");
    EXPECT_EQ(server.log(QStringLiteral("/ok")).value(0).header("Authorization"), "Bearer stale");
}

// What each kind of call carries of the session, and whether its 401 renews the token.
TEST_F(RefreshTest, credentialsDecideTheHeaderAndTheRenewal) {
    server.on("GET", "/ok", [](const httplib::Request&, httplib::Response&) {});
    struct Case {
        const char* name;
        Credentials credentials;
        std::optional<QString> token;
        std::optional<QString> header; // nullopt: no Authorization header
        bool renews;
    };
    // With StoredToken and nothing stored no header is sent, while Bearer sends "Bearer" alone.
    // BearerWithoutRenewal and None never start a renewal.
    const Case cases[] = {
        {"stored token, token stored", Credentials::StoredToken, QStringLiteral("stale"), "Bearer stale",
         true},
        {"stored token, none stored", Credentials::StoredToken, std::nullopt, std::nullopt, true},
        {"bearer, token stored", Credentials::Bearer, QStringLiteral("stale"), "Bearer stale", true},
        {"bearer, none stored", Credentials::Bearer, std::nullopt, "Bearer", true},
        {"without renewal", Credentials::BearerWithoutRenewal, QStringLiteral("stale"), "Bearer stale",
         false},
        {"none, token stored", Credentials::None, QStringLiteral("stale"), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype seen = server.log(QStringLiteral("/ok")).size();
        const size_t refreshedBefore = refreshes();
        refreshUsed = false;
        session.storedToken = c.token;
        session.storedRefreshToken = QStringLiteral("r1");
        session.logouts = 0;
        RequestOptions ok;
        ApiInterceptors::setCredentials(ok, c.credentials);
        test::await(client.get(server.baseUrl() + "/ok", ok));
        const auto entry = server.log(QStringLiteral("/ok")).value(seen);
        EXPECT_EQ(entry.hasHeader("Authorization"), c.header.has_value());
        if (c.header) {
            // "Bearer " alone keeps its blank on the wire as trailing space.
            EXPECT_EQ(entry.header("Authorization").trimmed(), *c.header);
        }

        // The stale token gets a 401. Where renewal applies, the refresh rotates and the repeat
        // succeeds, so no failure comes back; otherwise the 401 is passed on.
        session.storedToken = QStringLiteral("stale");
        RequestOptions expired;
        ApiInterceptors::setCredentials(expired, c.credentials);
        const auto answer = failureOf(client.get(server.baseUrl() + "/k47/v1/myuser", expired));
        EXPECT_EQ(refreshes() - refreshedBefore, c.renews ? 1u : 0u);
        // A failure comes back exactly when no renewal ran.
        EXPECT_EQ(answer.has_value(), !c.renews);
        EXPECT_EQ(session.logouts, 0);
    }
}

// The caller's own "text/html" Accept is replaced, not sent next to the JSON one: one Accept
// header, and the connection is closed.
TEST_F(HeaderTest, oneAcceptAndNoKeepAliveOnEveryProviderRequest) {
    server.on("GET", "/ok", [](const httplib::Request&, httplib::Response&) {});
    RequestOptions options;
    options.headers.set(QStringLiteral("accept"), QStringLiteral("text/html"));
    test::await(client.get(server.baseUrl() + "/ok", options));
    const auto entry = server.log(QStringLiteral("/ok")).value(0);
    EXPECT_EQ(entry.headerCount("Accept"), 1u);
    EXPECT_EQ(entry.header("Accept"), "application/json");
    EXPECT_EQ(entry.header("Connection").toLower(), "close");
}

// configureClient sets the connect, receive and send time-outs of a client that has none to
// kInactivityTimeout and turns off persistent connections. A receive time-out already set, here
// 30s, is kept.
TEST(ApiClientTest, configuredClientNeverWaitsWithoutLimit) {
    HttpClient unlimited;
    ApiClient::configureClient(unlimited);
    EXPECT_EQ(unlimited.options().connectTimeout, ApiClient::kInactivityTimeout);
    EXPECT_EQ(unlimited.options().receiveTimeout, ApiClient::kInactivityTimeout);
    EXPECT_EQ(unlimited.options().sendTimeout, ApiClient::kInactivityTimeout);
    EXPECT_FALSE(unlimited.options().persistentConnection);

    HttpClient limited(BaseOptions{.connectTimeout = 30s, .receiveTimeout = 30s});
    ApiClient::configureClient(limited);
    EXPECT_EQ(limited.options().receiveTimeout, 30s);
}

} // namespace
