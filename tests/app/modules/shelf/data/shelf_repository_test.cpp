/*
 * Drives ShelfRepository against a local sample service that logs every request it receives. Each
 * test then reads back the one logged request for a path and checks its method, raw query and
 * authorization and accept headers. The fixture points test settings at the service's base URL
 * under baseUrlLumaret. Each test waits on the repository's task through test::await, so a request
 * has reached the service before the log is read. A separate table test checks how ListEnvelope
 * reads a total out of a list answer.
 */
#include "modules/shelf/data/repositories/shelf_repository.h"

#include "modules/shelf/data/models/list_envelope.h"

#include "tests/app/core/api/test_session.h"
#include "tests/support/await.h"
#include "tests/support/sample_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace lumaret;

namespace {

// Each call's request exactly as the sample service logged it.
class ShelfRepositoryTest : public ::testing::Test {
protected:
    // Stops the test at once, printing the service's own error, when the sample service failed to
    // start; otherwise every request would fail later with a less useful message.
    void SetUp() override { ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString(); }

    // A count other than one is recorded as a failure but the test goes on; when nothing was
    // logged, value(0) hands back a default-constructed request, so later checks fail rather than
    // crash.
    test::SampleRequest only(const QString& path) {
        const QList<test::SampleRequest> requests = service.requests(path);
        EXPECT_EQ(requests.size(), 1) << path.toStdString();
        return requests.value(0);
    }

    test::SampleService service;
    // Built from service.baseUrl(), so service must stay declared above this field, since members
    // are constructed in declaration order.
    test::TestSettings settings{QJsonObject{{"baseUrlLumaret", service.baseUrl()}}};
    // A test sets storedToken here before calling the repository to have that token sent in the
    // bearer header.
    test::TestSession session;
    ShelfRepository repository;
};

TEST_F(ShelfRepositoryTest, withoutStoredTokenTheBearerHeaderIsBearerAndABlank) {
    const ApiAnswer answer = test::await(repository.getBooks(
        QStringLiteral("/q58/v1/ebook/bestseller"), {{QStringLiteral("limit"), QStringLiteral("20")}}));
    EXPECT_EQ(answer.status, 200);
    const test::SampleRequest request = only(QStringLiteral("/q58/v1/ebook/bestseller"));
    EXPECT_EQ(request.method, "GET");
    // The raw query is compared as literal text: one pair gives exactly limit=20, with no leading
    // question mark.
    EXPECT_EQ(request.rawQuery, "limit=20");
    // The service's header parser drops the blank after "Bearer"; the header itself must be there.
    EXPECT_TRUE(request.hasHeader("authorization"));
    EXPECT_EQ(request.header("authorization").trimmed(), "Bearer");
    EXPECT_EQ(request.header("accept"), "application/json");
}

TEST_F(ShelfRepositoryTest, storedTokenIsSentAndQueryKeepsItsOrder) {
    // Asks the service for a real token for its demo account, so the header carries a value the
    // service itself issued.
    session.storedToken = service.accessToken(test::SampleService::demoAccount());
    ASSERT_FALSE(session.storedToken->isEmpty());
    const ApiAnswer answer = test::await(repository.getBooks(
        QStringLiteral("/q58/v1/q58i050"), {{QStringLiteral("pname"), QStringLiteral("ดิจิทัล ฉบับ")},
                                            {QStringLiteral("page"), QStringLiteral("1")},
                                            {QStringLiteral("limit"), QStringLiteral("30")}}));
    EXPECT_EQ(answer.status, 200);
    const test::SampleRequest request = only(QStringLiteral("/q58/v1/q58i050"));
    EXPECT_EQ(request.header("authorization"), "Bearer " + *session.storedToken);
    // Only the tail is pinned, because the encoded form of the Thai name is left open; page and
    // limit must follow it in the order given. The decoded map below checks the name's value
    // instead.
    EXPECT_TRUE(request.rawQuery.endsWith("&page=1&limit=30")) << request.rawQuery.toStdString();
    EXPECT_EQ(request.query.value("pname").toString(), QStringLiteral("ดิจิทัล ฉบับ"));
}

TEST_F(ShelfRepositoryTest, pathStartingWithHttpIsTheWholeAddress) {
    // The base URL points somewhere unreachable: only the absolute address can reach the service.
    test::TestSettings elsewhere{QJsonObject{{"baseUrlLumaret", QStringLiteral("http://127.0.0.1:1")}}};
    const ApiAnswer answer =
        test::await(repository.getBooks(service.baseUrl() + QStringLiteral("/search/q58/v1/q58i050"),
                                        {{QStringLiteral("page"), QStringLiteral("1")}}));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(only(QStringLiteral("/search/q58/v1/q58i050")).rawQuery, "page=1");
    // addressOf leaves an address starting with http untouched and joins a path starting with a
    // slash onto the base URL.
    EXPECT_EQ(ShelfApiProvider::addressOf(QStringLiteral("https://x.test/a")),
              QStringLiteral("https://x.test/a"));
    EXPECT_EQ(ShelfApiProvider::addressOf(QStringLiteral("/q58/v1/q58i030")),
              QStringLiteral("http://127.0.0.1:1/q58/v1/q58i030"));
}

TEST_F(ShelfRepositoryTest, categoriesAreOneGetWithoutQuery) {
    const ApiAnswer answer = test::await(repository.getCategories());
    EXPECT_TRUE(answer.json().isArray());
    EXPECT_FALSE(answer.json().toArray().isEmpty());
    const test::SampleRequest request = only(QStringLiteral("/q58/v1/q58i030"));
    EXPECT_EQ(request.method, "GET");
    // No query pairs are passed, so the logged raw query is empty.
    EXPECT_EQ(request.rawQuery, "");
    EXPECT_EQ(request.header("authorization").trimmed(), "Bearer");
}

TEST_F(ShelfRepositoryTest, serverErrorReachesTheCaller) {
    // The pair names the path and the fault kind "status"; the assertion requires the service to
    // accept the setting before the call is made.
    ASSERT_TRUE(
        service.setMisbehaviour({QStringLiteral("/q58/v1/ebook/bestseller"), QStringLiteral("status")}));
    // A failing status surfaces as an ApiError thrown out of await, not as an answer the caller
    // has to inspect.
    EXPECT_THROW(test::await(repository.getBooks(QStringLiteral("/q58/v1/ebook/bestseller"))), ApiError);
}

TEST(ListEnvelopeTotalTest, OnlyAWholeNumberTotalCanBeRead) {
    // Each case gives the expected totalIsInteger flag and total: a fractional or text total is
    // unreadable and leaves 0, while an absent or null total is readable as 0.
    const struct {
        const char* json;
        bool readable;
        int total;
    } cases[] = {
        {R"({"items": [], "total": 5})", true, 5},
        {R"({"items": []})", true, 0},
        {R"([{}])", true, 0},
        {R"({"total": 5.5})", false, 0},
        {R"({"total": "5"})", false, 0},
        // null is a missing total, as the profile reads it.
        {R"({"total": null})", true, 0},
    };
    // Each text is parsed into either an array or an object value, so ListEnvelope::from sees both
    // shapes; a bare array carries no total and reads as a readable 0.
    for (const auto& c : cases) {
        const ListEnvelope envelope = ListEnvelope::from(
            QJsonDocument::fromJson(c.json).isArray() ? QJsonValue(QJsonDocument::fromJson(c.json).array())
                                                      : QJsonValue(QJsonDocument::fromJson(c.json).object()));
        EXPECT_EQ(envelope.totalIsInteger, c.readable) << c.json;
        EXPECT_EQ(envelope.total, c.total) << c.json;
    }
}

} // namespace
