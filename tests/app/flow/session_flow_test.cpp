// Sessions against the sample service: what a request of a session brings back once that session
// has ended, a sign-out over a locked keyring, a burst of calls whose renewed token is refused too,
// and the repeat of a call after its token was renewed.
#include "core/api/api_client.h"
#include "core/api/api_error.h"
#include "core/auth_manager/auth_manager.h"
#include "core/storage/app_prefs.h"
#include "modules/auth/data/repositories/auth_repository.h"
#include "modules/auth/presentation/controllers/login_controller.h"

#include "platform/http/http_client.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include "tests/app/core/api/test_session.h"
#include "tests/app/support/signed_out_app.h"
#include "tests/support/await.h"
#include "tests/support/sample_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

#include <gtest/gtest.h>

#include <vector>

namespace lumaret {
namespace {

class SessionFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
        std::vector<RouteEntry> table;
        for (const char* name : {"/home", "/login"})
            table.push_back(RouteEntry{QString::fromLatin1(name),
                                       [](const RouteSettings& s) { return new QLabel(s.name); },
                                       {},
                                       {}});
        app.navigate(std::move(table));
        QObject::connect(&NavigationService::current(), &NavigationService::routeChanged, &app.root,
                         [this](const QString& route) { routes << route; });
    }

    // Signs in through the login controller, as the login page does.
    void signIn(const test::SampleService::Account& account) {
        LoginController login(std::make_unique<AuthRepository>());
        test::await(login.login(account.username, account.password));
        ASSERT_TRUE(app.snacks.isEmpty()) << app.snacks.join('\n').toStdString();
        ASSERT_EQ(NavigationService::current().currentRoute(), "/home");
    }
    static QString storedToken() { return registered<AppPrefs>().token().value_or(QString()); }
    QString secureToken() const {
        const auto it = app.secure.entries.find("secure_auth_token");
        return it == app.secure.entries.end() ? QString() : QString::fromStdString(it->second);
    }
    // A start of the app over the same preferences file and secure store.
    AuthManager& restart() {
        const QString prefsPath = app.dir.path() + "/p.ini";
        Registry::instance().reset();
        test::await(AppPrefs::init(PreferencesStore::open(prefsPath), app.secure.store()));
        auto* auth = Registry::instance().put<AuthManager>(std::make_unique<AuthManager>());
        test::await(auth->init());
        return *auth;
    }
    // A profile call whose 401 starts a renewal the service holds until released.
    QCoro::Task<ApiAnswer> profileWithHeldRenewal(const AuthRepository& repository) {
        EXPECT_TRUE(service.expireAccessTokens());
        EXPECT_TRUE(
            service.setMisbehaviour({QStringLiteral("/k47/v1/refresh_token"), QStringLiteral("hold")}));
        QCoro::Task<ApiAnswer> call = repository.getUserProfile();
        EXPECT_TRUE(test::spinUntil(
            [this] { return !service.requests(QStringLiteral("/k47/v1/refresh_token")).isEmpty(); }, 10000));
        return call;
    }
    static bool failsWith401(QCoro::Task<ApiAnswer>&& call) {
        try {
            test::await(std::move(call));
        } catch (const ApiError& error) {
            return error.status() == 401;
        }
        return false;
    }

    test::SampleService service;
    test::TestSettings settings{QJsonObject{{"baseUrlLumaret", service.baseUrl()}}};
    test::SignedOutApp app;
    QStringList routes;
    const test::SampleService::Account first = test::SampleService::demoAccount();
    // The fixture's second account (tools/sample_service/fixtures/accounts.json).
    const test::SampleService::Account second{QStringLiteral("fullshelf@lumaret.test"),
                                              QStringLiteral("Lumaret-Full-2568")};
};

// The first user's renewal answers after she signed out and a second user signed in: it must
// neither replace his session, nor repeat her call, nor sign him out.
TEST_F(SessionFlowTest, aRenewalOfAnEndedSessionLeavesTheNextSignInAlone) {
    signIn(first);
    AuthRepository repository;
    QCoro::Task<ApiAnswer> call = profileWithHeldRenewal(repository);

    test::await(app.auth->logout());
    signIn(second);
    const QString secondToken = storedToken();
    const qsizetype profilesBefore = service.requests(QStringLiteral("/k47/v1/myuser")).size();
    routes.clear();
    ASSERT_TRUE(service.clearMisbehaviour()); // the renewal answers now

    EXPECT_TRUE(failsWith401(std::move(call)));
    EXPECT_EQ(storedToken(), secondToken);
    EXPECT_EQ(secureToken(), secondToken);
    EXPECT_EQ(service.requests(QStringLiteral("/k47/v1/myuser")).size(), profilesBefore) << "no repeat";
    EXPECT_TRUE(routes.isEmpty()) << "nobody signed out: " << routes.join(' ').toStdString();
    EXPECT_TRUE(app.auth->isLogged());
    // Calls go out as the second user.
    const QJsonObject profile = test::await(repository.getUserProfile()).json().toObject();
    EXPECT_EQ(profile.value("username").toString(), second.username);
}

// The next user signs in while the sign-out of the one before still runs (its key deletion held):
// the sign-in waits for it, and then keeps its tokens, its user and its page.
TEST_F(SessionFlowTest, aSignInDuringASignOutKeepsItsSession) {
    signIn(first);
    app.secure.held.insert("delete secure_auth_token");
    QCoro::Task<> signOut = app.auth->logout();
    ASSERT_TRUE(test::spinUntil([this] { return app.secure.isHolding(); }));
    LoginController login(std::make_unique<AuthRepository>());
    QCoro::Task<> signingIn = login.login(second.username, second.password);
    // A sign-in that does not wait is through in a few turns of the event loop; one that waits
    // stays at the sign-out's end for as long as the key deletion is held.
    ASSERT_TRUE(storedToken().isEmpty()) << "the sign-out has ended the session";
    test::spinUntil([] { return !storedToken().isEmpty(); }, 3000);
    app.secure.release();
    test::await(std::move(signOut));
    test::await(std::move(signingIn));

    EXPECT_TRUE(app.snacks.isEmpty()) << app.snacks.join('\n').toStdString();
    EXPECT_EQ(NavigationService::current().currentRoute(), "/home");
    EXPECT_TRUE(app.auth->isLogged());
    EXPECT_FALSE(storedToken().isEmpty());
    EXPECT_EQ(secureToken(), storedToken());
    EXPECT_TRUE(app.secureHas("secure_refresh_token"));
    AuthRepository repository;
    const QJsonObject profile = test::await(repository.getUserProfile()).json().toObject();
    EXPECT_EQ(profile.value("username").toString(), second.username);
}

// One user signs out while her renewal runs: the next start is signed out.
TEST_F(SessionFlowTest, aSignOutDuringARenewalHoldsAtTheNextStart) {
    signIn(first);
    AuthRepository repository;
    QCoro::Task<ApiAnswer> call = profileWithHeldRenewal(repository);
    test::await(app.auth->logout());
    ASSERT_TRUE(service.clearMisbehaviour());
    EXPECT_TRUE(failsWith401(std::move(call)));
    EXPECT_TRUE(secureToken().isEmpty());
    EXPECT_FALSE(restart().isLogged());
}

// The keyring is locked at the sign-out: it answers "not found" and "deleted" and keeps the
// tokens. The next start, keyring open again, is signed out and the tokens are gone.
TEST_F(SessionFlowTest, aSignOutOverALockedKeyringHoldsAtTheNextStart) {
    signIn(first);
    ASSERT_FALSE(secureToken().isEmpty());
    app.secure.locked = true;
    test::await(app.auth->logout());
    EXPECT_EQ(NavigationService::current().currentRoute(), "/login");
    EXPECT_FALSE(app.auth->isLogged());
    ASSERT_FALSE(secureToken().isEmpty()) << "the locked keyring kept the token";

    app.secure.locked = false;
    AuthManager& next = restart();
    EXPECT_FALSE(next.isLogged());
    EXPECT_TRUE(secureToken().isEmpty());
    EXPECT_TRUE(app.secure.entries.find("secure_refresh_token") == app.secure.entries.end());
}

// Every call refused even with the renewed token: one renewal, one sign-out for the burst.
TEST_F(SessionFlowTest, aBurstRefusedAfterItsRenewalSignsOutOnce) {
    signIn(first);
    ASSERT_TRUE(service.setMisbehaviour(
        {QStringLiteral("/q58/v1/q58i075-my-shelf"), QStringLiteral("status"), 0, 0, 401}));
    routes.clear();
    AuthRepository repository;
    std::vector<QCoro::Task<ApiAnswer>> calls;
    for (int i = 0; i < 20; ++i)
        calls.push_back(repository.getShelfInfo());
    for (auto& call : calls)
        EXPECT_TRUE(failsWith401(std::move(call)));
    test::spinUntil([] { return false; }, 200); // a second sign-out would be under way by now
    EXPECT_EQ(service.requests(QStringLiteral("/k47/v1/refresh_token")).size(), 1);
    EXPECT_EQ(routes, QStringList{"/login"});
    EXPECT_FALSE(app.auth->isLogged());
}

// A call repeated after its token was renewed goes out as it was first sent, new token aside.
TEST_F(SessionFlowTest, aRepeatedCallCarriesItsQueryOnce) {
    signIn(first);
    ASSERT_TRUE(service.expireAccessTokens());
    service.clearRequests();
    HttpClient client = ApiClient::createProviderClient();
    RequestOptions options;
    options.queryParameters = {{QStringLiteral("page"), QStringLiteral("1")},
                               {QStringLiteral("limit"), QStringLiteral("80")}};
    auto call = client.get(service.baseUrl() + "/q58/v1/q58i075-my-ebooks", options);
    EXPECT_EQ(test::await(std::move(call)).statusCode, 200);
    const QList<test::SampleRequest> sent = service.requests(QStringLiteral("/q58/v1/q58i075-my-ebooks"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].rawQuery, QStringLiteral("page=1&limit=80"));
    EXPECT_EQ(sent[1].rawQuery, sent[0].rawQuery);
    EXPECT_EQ(sent[1].header("authorization"), "Bearer " + storedToken());
    EXPECT_NE(sent[1].header("authorization"), sent[0].header("authorization"));
}

} // namespace
} // namespace lumaret
