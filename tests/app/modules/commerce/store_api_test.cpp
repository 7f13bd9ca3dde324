// The store list calls against the sample service: the envelope, the placeholders and the headers.
#include "modules/commerce/data/providers/store_api_provider.h"
#include "modules/commerce/data/repositories/store_repository.h"

#include "tests/app/modules/commerce/commerce_fixture.h"
#include "tests/support/await.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace lumaret {
namespace {

// Every test here drives the real StoreApiProvider through a StoreRepository against the sample
// service and session that the fixture supplies. What gets checked is both the HTTP traffic the
// provider produces and the books the repository hands back.
class StoreApiTestBase : public test::CommerceFixture {
protected:
    // Blocks on the repository's coroutine with test::await and returns the book array. An empty
    // search selects the main list call; a non-empty one selects the search service.
    QJsonArray fetch(bool freeOnly, const QString& search) {
        return test::await(repository.fetchBooks(freeOnly, search));
    }
    // Reduces books to their f10 strings, in order, so cases compare short lists. A book without
    // f10 yields an empty string rather than being skipped.
    static QStringList codes(const QJsonArray& books) {
        QStringList out;
        for (const QJsonValue& book : books)
            out << book.toObject().value("f10").toString();
        return out;
    }

    StoreRepository repository{std::make_unique<StoreApiProvider>()};
};

class StoreApiTest : public StoreApiTestBase {};

// The f10 codes of the ten placeholder books. Expecting them means the call counted as failed and
// the placeholders stood in.
const QStringList kMockCodes{"mock_0", "mock_1", "mock_2", "mock_3", "mock_4",
                             "mock_5", "mock_6", "mock_7", "mock_8", "mock_9"};

TEST_F(StoreApiTest, answersAreReadThroughTheEnvelope) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QStringList expected;
    };
    // Read together, the cases give the rules. A bare array is the list, and items wins over data.
    // A null items falls through to data. Items or data that is not an array, or a 404 or 500,
    // brings the placeholders. An object with neither key, or any 2xx other than 200 even with a
    // body, gives an empty list.
    const Case cases[] = {
        {"bare list", 200, R"([{"f10":"A"},{"f10":"B"}])", {"A", "B"}},
        {"items", 200, R"({"items":[{"f10":"A"}]})", {"A"}},
        {"data", 200, R"({"data":[{"f10":"D"}]})", {"D"}},
        {"null items with data", 200, R"({"items":null,"data":[{"f10":"D"}]})", {"D"}},
        {"items before data", 200, R"({"items":[{"f10":"A"}],"data":[{"f10":"D"}]})", {"A"}},
        {"items not a list", 200, R"({"items":{"f10":"A"}})", kMockCodes},
        {"data not a list", 200, R"({"data":"x"})", kMockCodes},
        {"neither", 200, R"({"total":3})", {}},
        {"204", 204, R"({"items":[{"f10":"A"}]})", {}},
        {"201", 201, R"({"items":[{"f10":"A"}]})", {}},
        {"404", 404, R"({"detail":"x"})", kMockCodes},
        {"500", 500, R"({"detail":"x"})", kMockCodes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first keeps the previous case's rule from still applying to this call.
        service.clearMisbehaviour();
        test::SampleMisbehaviour rule;
        rule.path = "/q58/v1/q58i050";
        rule.mode = "body";
        rule.status = c.status;
        rule.body = c.body;
        rule.contentType = "application/json";
        ASSERT_TRUE(service.setMisbehaviour(rule));
        // An empty search with freeOnly false sends the call to the main list path, which is the
        // path the rule intercepts.
        EXPECT_EQ(codes(fetch(false, QString())), c.expected);
    }
}

TEST_F(StoreApiTest, placeholdersFollowTheFreeFlag) {
    test::SampleMisbehaviour rule;
    rule.path = "/q58/v1/q58i050";
    rule.mode = "status";
    rule.status = 500;
    // Two failures cover exactly the paid and the free fetch below, so both come back as
    // placeholders.
    rule.count = 2;
    ASSERT_TRUE(service.setMisbehaviour(rule));

    const QJsonArray paid = fetch(false, QString());
    ASSERT_EQ(paid.size(), 10);
    // Index 3 shows the numbering: title, author and id all carry 3, and a paid placeholder costs
    // 199.
    const QJsonObject third = paid.at(3).toObject();
    EXPECT_EQ(third.value("f04").toString(), "Book Title #3");
    EXPECT_EQ(third.value("f21").toInt(), 199);
    EXPECT_EQ(third.value("q58t040").toObject(), (QJsonObject{{"f04", "Author 3"}}));
    EXPECT_EQ(third.value("id").toInt(), 3);
    // The five keys are f04, f21, q58t040 and id plus the f10 code, so any added or dropped field
    // fails here.
    EXPECT_EQ(third.keys().size(), 5);

    // The free flag changes the title prefix and sets f21 to 0. Index 9 is the last of the ten.
    const QJsonObject free = fetch(true, QString()).at(9).toObject();
    EXPECT_EQ(free.value("f04").toString(), "Free Book Title #9");
    EXPECT_EQ(free.value("f21").toInt(), 0);
}

TEST_F(StoreApiTest, theListAsksTheMainApiAndSearchAsksTheSearchService) {
    const QJsonArray all = fetch(false, QString());
    EXPECT_FALSE(all.isEmpty());
    const QList<test::SampleRequest> lists = service.requests("/q58/v1/q58i050");
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].query.value("limit").toString(), "200");
    EXPECT_EQ(lists[0].query.value("startYear").toString(), "2540");
    EXPECT_EQ(lists[0].header("authorization"), "Bearer " + *session.storedToken);
    EXPECT_EQ(lists[0].header("accept"), "application/json");

    // Forgetting the list call keeps the count below to the search request alone.
    service.clearRequests();
    // The trailing blank checks that the value is sent untrimmed, as %20.
    const QJsonArray found = fetch(false, "Book+1 ");
    const QList<test::SampleRequest> searches = service.requests("/search/q58/v1/q58i050");
    ASSERT_EQ(searches.size(), 1);
    // A plus stays a plus: the whole value is percent-encoded.
    EXPECT_TRUE(searches[0].rawQuery.contains("pname=Book%2B1%20")) << searches[0].rawQuery.toStdString();
    EXPECT_EQ(searches[0].query.value("page").toString(), "1");
    EXPECT_EQ(searches[0].query.value("limit").toString(), "30");
    EXPECT_EQ(searches[0].header("authorization"), "Bearer " + *session.storedToken)
        << "the store-search service is sent the session";
}

TEST_F(StoreApiTest, withoutATokenTheBearerHeaderIsEmpty) {
    // storedToken is an optional; resetting it leaves the session with no token at all rather than
    // an empty one.
    session.storedToken.reset();
    fetch(false, QString());
    const QList<test::SampleRequest> lists = service.requests("/q58/v1/q58i050");
    ASSERT_EQ(lists.size(), 1);
    // The server's parser drops the blank after "Bearer"; the header itself is there.
    EXPECT_TRUE(lists[0].hasHeader("authorization"));
    EXPECT_EQ(lists[0].header("authorization").trimmed(), "Bearer");
}

} // namespace
} // namespace lumaret

namespace lumaret {
namespace {

// The store-search service on an origin of its own ("localhost" beside the main API's 127.0.0.1).
class StoreSearchOriginTest : public StoreApiTestBase {};

// The search URL names localhost on the sample service's port while the main API keeps its base
// URL, so the search reaches the same server from a second origin. A 401 there must be renewed
// through the main API's refresh call and the search repeated once.
TEST_F(StoreSearchOriginTest, theSearchOriginIsSentTheSessionAndRenewsItOnce) {
    test::TestSettings searchElsewhere{
        QJsonObject{{"baseUrlLumaret", service.baseUrl()},
                    {"storeSearchUrl", QStringLiteral("http://localhost:%1/search").arg(service.port())}}};
    const test::SampleService::Account account = test::SampleService::demoAccount();
    // A real login gives tokens that the sample service will accept for renewal. The credentials
    // are percent-encoded so reserved characters survive the form body.
    const auto [status, body] =
        service.call("POST", "/k47/v1/login",
                     "grant_type=password&username=" + QUrl::toPercentEncoding(account.username) +
                         "&password=" + QUrl::toPercentEncoding(account.password),
                     "application/x-www-form-urlencoded");
    ASSERT_EQ(status, 200);
    const QJsonObject tokens = QJsonDocument::fromJson(body).object();
    session.storedToken = tokens.value("access_token").toString();
    session.storedRefreshToken = tokens.value("refresh_token").toString();
    // Dropping the login request keeps the later counts to what fetch sends.
    service.clearRequests();

    test::SampleMisbehaviour expired;
    expired.path = "/search/q58/v1/q58i050";
    expired.mode = "status";
    expired.status = 401;
    ASSERT_TRUE(service.setMisbehaviour(expired));
    const QJsonArray found = fetch(false, "Moon");
    // mock_0 would mean the placeholders, that is, the search failed after all.
    EXPECT_FALSE(codes(found).contains("mock_0")) << "the repeat after the renewal answered";
    const QList<test::SampleRequest> searches = service.requests("/search/q58/v1/q58i050");
    // Two requests: the one answered 401 and the repeat.
    ASSERT_EQ(searches.size(), 2);
    // The host header shows the first request went to the localhost origin, not the main API's
    // address.
    EXPECT_EQ(searches[0].header("host"), QStringLiteral("localhost:%1").arg(service.port()));
    EXPECT_EQ(searches[1].header("authorization"), "Bearer " + *session.storedToken);
    // The stored token now differs from the login's, and the repeat carried the new one.
    EXPECT_NE(*session.storedToken, tokens.value("access_token").toString()) << "renewed";
    EXPECT_EQ(service.requests("/k47/v1/refresh_token").size(), 1);
    // A successful renewal must not sign the user out.
    EXPECT_EQ(session.logouts, 0);
}

} // namespace
} // namespace lumaret
