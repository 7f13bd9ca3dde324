// The free-book list against the sample service: pages of 30, search, scroll paging, stale
// answers, placeholders, QR and voice.
#include "modules/video_player/data/providers/freebook_api_provider.h"
#include "modules/video_player/data/repositories/freebook_repository.h"
#include "modules/video_player/presentation/controllers/freebook_controller.h"

#include "tests/app/modules/commerce/commerce_fixture.h"
#include "tests/support/await.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace lumaret {
namespace {

// The sample service answers these two paths: one for the whole free list and one for the search.
// Tests tell which kind of load ran by counting the requests made to each path.
const QString kFree = QStringLiteral("/q58/v1/ebookfree");
const QString kSearch = QStringLiteral("/search/q58/v1/q58i050");

// Builds a compact {"items": [...]} body with count items whose f10 is the prefix plus the index,
// so tests can tell pages apart by prefix. For example, pageOf(2, "G") gives items G0 and G1.
QByteArray pageOf(int count, const QString& prefix = QStringLiteral("F")) {
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(
            QJsonObject{{"f10", prefix + QString::number(i)}, {"f04", "Free " + QString::number(i)}});
    return QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact);
}

// The controller is built over a repository and an API provider, so its requests go to the sample
// service that CommerceFixture provides. That fixture also supplies the session and app used
// below.
class FreeBookControllerTest : public test::CommerceFixture {
protected:
    // Installs a rule that answers the path with the given body and status as JSON. The count is
    // passed to the rule unchanged.
    void answerWith(const QString& path, const QByteArray& body, int count = 1, int status = 200) {
        test::SampleMisbehaviour rule;
        rule.path = path;
        rule.mode = "body";
        rule.body = body;
        rule.status = status;
        rule.count = count;
        rule.contentType = "application/json";
        ASSERT_TRUE(service.setMisbehaviour(rule));
    }
    // Waits until neither a fresh load nor a further page is running. Use it after steps that
    // return no future, such as onScrolled or editSearchText.
    void settle() {
        ASSERT_TRUE(
            test::spinUntil([this] { return !controller.isLoading.value() && !controller.isLoadingMore(); }));
    }

    // gtest builds a new fixture for each test, so every test starts with an empty list, page and
    // search text.
    FreeBookController controller{
        std::make_unique<FreebookRepository>(std::make_unique<FreebookApiProvider>())};
};

// A page of exactly 30 (the limit the controller asks for) means more may follow: page moves to 2
// and hasMore is true. A page of 29 ends the list: page stays at 1 and hasMore is false. Each case
// is a fresh load, so its list replaces the one before rather than adding to it.
TEST_F(FreeBookControllerTest, aFullPageKeepsPagingAndAShortOneEndsIt) {
    struct Case {
        int count;
        int page;
        bool hasMore;
    };
    for (const Case& c : {Case{30, 2, true}, Case{29, 1, false}}) {
        SCOPED_TRACE(c.count);
        // Drops the previous case's rule so only this case's body answers.
        service.clearMisbehaviour();
        answerWith(kFree, pageOf(c.count));
        test::await(controller.loadBooks());
        EXPECT_EQ(controller.books.value().size(), c.count);
        EXPECT_EQ(controller.page(), c.page);
        EXPECT_EQ(controller.hasMore(), c.hasMore);
    }
    // The first request is the fresh load. It asks for page 1 with limit 30 and sends the stored
    // session token as a bearer header.
    const QList<test::SampleRequest> asked = service.requests(kFree);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked[0].query.value("page").toString(), "1");
    EXPECT_EQ(asked[0].query.value("limit").toString(), "30");
    EXPECT_EQ(asked[0].header("authorization"), "Bearer " + *session.storedToken);
}

TEST_F(FreeBookControllerTest, scrollingToTheEndLoadsOneFurtherPage) {
    answerWith(kFree, pageOf(30));
    test::await(controller.loadBooks());
    service.clearRequests();
    answerWith(kFree, pageOf(30, "G"));
    // Arguments are position and maximum. At 500 of 1000 no further page starts, but 800 of 1000
    // is close enough to start one.
    controller.onScrolled(500, 1000);
    EXPECT_FALSE(controller.isLoadingMore()) << "far from the end";
    controller.onScrolled(800, 1000);
    EXPECT_TRUE(controller.isLoadingMore());
    // These scrolls arrive while the further page from 800 is still loading, so they must not
    // start another one.
    controller.onScrolled(900, 1000);
    controller.onScrolled(1000, 1000);
    settle();
    EXPECT_EQ(service.requests(kFree).size(), 1) << "one further page however often it scrolls";
    EXPECT_EQ(service.requests(kFree).first().query.value("page").toString(), "2");
    // The further page is added after the 30 books already shown, so index 30 holds G0 and page
    // moves on to 3.
    ASSERT_EQ(controller.books.value().size(), 60);
    EXPECT_EQ(controller.books.value().at(30).toObject().value("f10").toString(), "G0");
    EXPECT_EQ(controller.page(), 3);
}

// A further page that fails with a 500 leaves the list, page and hasMore unchanged, so page 2 can
// be asked for again later.
TEST_F(FreeBookControllerTest, aFailedFurtherPageAddsNothing) {
    answerWith(kFree, pageOf(30));
    test::await(controller.loadBooks());
    answerWith(kFree, R"({"detail":"x"})", 1, 500);
    // Passing true asks for the further page directly, without scrolling.
    test::await(controller.loadBooks(true));
    EXPECT_EQ(controller.books.value().size(), 30);
    EXPECT_EQ(controller.page(), 2);
    EXPECT_TRUE(controller.hasMore());
}

// When the first load fails, the list is filled with 10 placeholder books instead of being left
// empty. hasMore is false, so no paging starts from them.
TEST_F(FreeBookControllerTest, anErrorGivesThePlaceholderFreeBooks) {
    answerWith(kFree, R"({"detail":"x"})", 1, 500);
    test::await(controller.loadBooks());
    const QJsonArray books = controller.books.value();
    ASSERT_EQ(books.size(), 10);
    for (int i = 0; i < 10; ++i) {
        const QJsonObject book = books.at(i).toObject();
        EXPECT_EQ(book.value("f04").toString(), "Free Book Video #" + QString::number(i));
        EXPECT_EQ(book.value("f10").toString(), "mock_free_" + QString::number(i));
        EXPECT_EQ(book.value("q58t040").toObject().value("f04").toString(),
                  "Free Author " + QString::number(i));
        // With -1 as the default, a missing or non-number f21 fails the check, because the value
        // must be the number 0.
        EXPECT_EQ(book.value("f21").toInt(-1), 0);
    }
    EXPECT_FALSE(controller.hasMore());
}

// The search text is trimmed before it is sent as pname, and the further page also goes to the
// search path. Text of spaces alone trims to empty, so the free list loads from page 1 and no
// search is made.
TEST_F(FreeBookControllerTest, searchAsksTheSearchServiceTrimmedAndSpacesAloneTheFreeList) {
    controller.searchText.set(QStringLiteral("  Book  "));
    answerWith(kSearch, pageOf(30, "S"));
    test::await(controller.loadBooks());
    test::await(controller.loadBooks(true));
    const QList<test::SampleRequest> searches = service.requests(kSearch);
    ASSERT_EQ(searches.size(), 2);
    EXPECT_EQ(searches[0].query.value("pname").toString(), "Book");
    EXPECT_EQ(searches[1].query.value("page").toString(), "2");
    EXPECT_EQ(searches[1].header("authorization"), "Bearer " + *session.storedToken);

    service.clearRequests();
    controller.searchText.set(QStringLiteral("   "));
    test::await(controller.loadBooks());
    EXPECT_EQ(controller.page(), 1);
    EXPECT_EQ(service.requests(kFree).size(), 1);
    EXPECT_TRUE(service.requests(kSearch).isEmpty());
}

// The first load is held back 1500 ms. While it waits, scrolling to the end starts no further
// page. A search load then starts and finishes first with 3 books.
TEST_F(FreeBookControllerTest, aFreshLoadDropsTheAnswerOfAnEarlierOneAndHoldsFurtherPagesBack) {
    test::SampleMisbehaviour delay;
    delay.path = kFree;
    delay.mode = "delay";
    delay.ms = 1500;
    ASSERT_TRUE(service.setMisbehaviour(delay));
    auto first = controller.loadBooks();
    controller.onScrolled(1000, 1000);
    EXPECT_FALSE(controller.isLoadingMore()) << "no further page during a fresh load";
    controller.searchText.set(QStringLiteral("Book"));
    answerWith(kSearch, pageOf(3, "S"));
    test::await(controller.loadBooks());
    EXPECT_EQ(controller.books.value().size(), 3);
    // The delayed answer arrives last and is dropped: the list still starts with S0 and loading
    // has ended.
    test::await(std::move(first));
    EXPECT_EQ(controller.books.value().first().toObject().value("f10").toString(), "S0");
    EXPECT_FALSE(controller.isLoading.value());
}

// Regression: a further page asked for what the search box held, not for the list on screen: a
// search for "Classic" whose box was then changed without Enter had another list's page appended.
TEST_F(FreeBookControllerTest, aFurtherPageContinuesTheListOnScreenWhateverTheBoxHolds) {
    // Each case edits the box after a search for "Classic" without submitting the edit. The
    // further page must still search "Classic", page 2.
    const struct {
        const char* name;
        QString edited; // typed after the search, not submitted
    } cases[] = {{"another text", QStringLiteral("Classi")}, {"another search", QStringLiteral("Moon")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clearMisbehaviour();
        service.clearRequests();
        // editSearchText changes the box the way typing does. loadBooks then submits it, as Enter
        // would.
        controller.editSearchText(QStringLiteral("Classic"));
        answerWith(kSearch, pageOf(30, "S"));
        test::await(controller.loadBooks());
        controller.editSearchText(c.edited);
        // Only two searches may reach the service, so editing the box must not have started one.
        settle();
        answerWith(kSearch, pageOf(30, "T"));
        controller.onScrolled(1000, 1000);
        settle();
        const QList<test::SampleRequest> searches = service.requests(kSearch);
        ASSERT_EQ(searches.size(), 2);
        EXPECT_EQ(searches[1].query.value("pname").toString(), "Classic");
        EXPECT_EQ(searches[1].query.value("page").toString(), "2");
        // Editing to text that is not empty asks for nothing from the free list either.
        EXPECT_TRUE(service.requests(kFree).isEmpty());
        ASSERT_EQ(controller.books.value().size(), 60);
        EXPECT_EQ(controller.books.value().at(30).toObject().value("f10").toString(), "T0");
        EXPECT_EQ(controller.searchText.value(), c.edited) << "the box keeps what was typed";
    }
}

// Regression: clearing the box (without Enter) left a search's results under an empty box, and
// the next page then mixed the whole list into them.
TEST_F(FreeBookControllerTest, clearingTheBoxShowsTheWholeListAlsoWhileASearchLoads) {
    // Covers clearing the box after the search results are shown, and clearing it while the search
    // is still held back 800 ms.
    for (const bool whileLoading : {false, true}) {
        SCOPED_TRACE(whileLoading ? "while the search loads" : "after the search");
        service.clearMisbehaviour();
        service.clearRequests();
        controller.editSearchText(QStringLiteral("Classic"));
        if (whileLoading) {
            test::SampleMisbehaviour delay;
            delay.path = kSearch;
            delay.mode = "delay";
            delay.ms = 800;
            ASSERT_TRUE(service.setMisbehaviour(delay));
        } else {
            answerWith(kSearch, pageOf(30, "S"));
        }
        auto search = controller.loadBooks();
        if (!whileLoading)
            test::await(std::move(search));
        // Installed before clearing, because clearing the box under search results is expected to
        // load the whole list at once.
        answerWith(kFree, pageOf(30, "F"));
        controller.editSearchText(QString());
        settle();
        // In the loading case, the search answer arrives after the free list. Awaiting it here
        // shows it did not replace the 30 F books.
        if (whileLoading)
            test::await(std::move(search));
        ASSERT_EQ(controller.books.value().size(), 30);
        EXPECT_EQ(controller.books.value().first().toObject().value("f10").toString(), "F0");
        EXPECT_EQ(service.requests(kFree).size(), 1);

        // The next page continues the free list at page 2. The search is never asked for a further
        // page.
        answerWith(kFree, pageOf(30, "G"));
        controller.onScrolled(1000, 1000);
        settle();
        ASSERT_EQ(service.requests(kFree).size(), 2);
        EXPECT_EQ(service.requests(kFree).last().query.value("page").toString(), "2");
        EXPECT_EQ(service.requests(kSearch).size(), 1) << "the search asked no further page";
        EXPECT_EQ(controller.books.value().size(), 60);
    }
}

// Editing the box alone starts nothing while the list on screen is the whole list.
TEST_F(FreeBookControllerTest, typingWithoutEnterLoadsNothing) {
    answerWith(kFree, pageOf(5));
    test::await(controller.loadBooks());
    service.clearRequests();
    for (const QString& text : {QStringLiteral("Cl"), QStringLiteral(""), QStringLiteral("  ")})
        controller.editSearchText(text);
    // Twenty rounds of up to 10 ms each give any deferred load the chance to start before the
    // checks.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(service.requests(kFree).isEmpty());
    EXPECT_TRUE(service.requests(kSearch).isEmpty());
    EXPECT_FALSE(controller.isLoading.value());
}

// Voice search only shows this notice in the app's snack list.
TEST_F(FreeBookControllerTest, voiceSearchIsNotAvailableHere) {
    test::await(controller.startVoiceSearch());
    ASSERT_FALSE(app.snacks.isEmpty());
    EXPECT_EQ(app.snacks.last(), "Notice | Speech recognition is not available on this device");
}

TEST_F(FreeBookControllerTest, aScannedValueGoesIntoTheFieldAsItIs) {
    // Pushes a page so that back() has a page to return from.
    NavigationService::current().push(new QWidget(), "/video");
    controller.searchText.set("moon");
    auto scan = controller.openQrScanner();
    // Returning an empty string from the scanner empties the field and loads the free list once.
    NavigationService::current().back(QVariant(QString()));
    test::await(std::move(scan));
    EXPECT_TRUE(controller.searchText.value().isEmpty());
    EXPECT_EQ(service.requests(kFree).size(), 1);

    controller.searchText.set("moon");
    auto closed = controller.openQrScanner();
    // Returning with no value at all keeps the field and sends no new request, so the count stays
    // at 1.
    NavigationService::current().back();
    test::await(std::move(closed));
    EXPECT_EQ(controller.searchText.value(), "moon") << "a scanner closed without a value changes nothing";
    EXPECT_EQ(service.requests(kFree).size(), 1);
}

} // namespace
} // namespace lumaret
