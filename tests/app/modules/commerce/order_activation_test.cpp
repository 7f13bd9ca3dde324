// The store's order check and processing against the sample service: every outcome's dialog, the
// processing call, the way to the shelf, the time-outs, and the store's loads.
#include "core/services/speech_to_text.h"
#include "modules/commerce/data/providers/order_api_provider.h"
#include "modules/commerce/data/providers/store_api_provider.h"
#include "modules/commerce/data/repositories/order_repository.h"
#include "modules/commerce/data/repositories/store_repository.h"
#include "modules/commerce/presentation/controllers/store_controller.h"
#include "shared/widgets/custom_dialog_card.h"

#include "shared/widgets/navigation_controller.h"
#include "tests/app/modules/commerce/commerce_fixture.h"
#include "tests/support/await.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>

namespace lumaret {
namespace {

const QString kLookUp = QStringLiteral("/q58/v1/q58i080");
// The processing path ends with a slash because the order id is appended to it, as 215 checks with
// 501 for ORDPAID0001; the misbehaviour rules in this file are set on this bare path.
const QString kProcess = QStringLiteral("/process/v1/process/guest/");

// Each test gets a shown root with a "/shelf" route, and a controller that talks to the sample
// service through real providers.
class OrderActivationTest : public test::CommerceFixture {
protected:
    void SetUp() override {
        // The fixture's SetUp runs first, so the service check, the demo token and the emptied
        // request log are already in place before the shelf route replaces the empty navigation.
        CommerceFixture::SetUp();
        RouteEntry shelf;
        shelf.name = QStringLiteral("/shelf");
        // A blank widget is enough for the shelf page: the tests only check the route and the
        // bottom bar index, never the page itself.
        shelf.page = [](const RouteSettings&) { return new QWidget(); };
        app.navigate({shelf});
        root.show();
    }

    // Real repositories over real API providers are used, so every call goes out over the network
    // to the sample service, with the URLs from the fixture settings and the token from the test
    // session.
    std::unique_ptr<StoreController> makeController() {
        return std::make_unique<StoreController>(
            std::make_unique<StoreRepository>(std::make_unique<StoreApiProvider>()),
            std::make_unique<OrderRepository>(std::make_unique<OrderApiProvider>()));
    }

    CustomDialogCard* dialog() const {
        // The newest card is taken as the last child found; with no card open the result is null,
        // which the title and message helpers turn into an empty string.
        const QList<CustomDialogCard*> cards = root.findChildren<CustomDialogCard*>();
        return cards.isEmpty() ? nullptr : cards.last();
    }
    QString dialogTitle() const { return dialog() ? dialog()->titleLabel()->text() : QString(); }
    QString dialogMessage() const {
        // The message is read from the label's accessible name rather than its shown text, and the
        // expected messages come from the controller's own message builders.
        return dialog() ? dialog()->messageLabel()->accessibleName() : QString();
    }

    void check(const QString& code) {
        // Awaiting the check and then handling pending events lets the dialog the check opens
        // exist before any assertion looks for it.
        test::await(controller->checkOrderFromQr(code));
        QCoreApplication::processEvents();
    }
    // Replaces the look-up's answer with a fixed JSON body and status; the test stops at once if
    // the service does not accept the rule.
    void answerLookUpWith(const QByteArray& body, int status = 200) {
        test::SampleMisbehaviour rule;
        rule.path = kLookUp;
        rule.mode = "body";
        rule.status = status;
        rule.body = body;
        rule.contentType = "application/json";
        ASSERT_TRUE(service.setMisbehaviour(rule));
    }

    // This member is built when the fixture object is constructed, which is before SetUp runs, so
    // the controller exists before the shelf route is registered.
    std::unique_ptr<StoreController> controller = makeController();
};

TEST_F(OrderActivationTest, eachOrderOutcomeShowsItsDialog) {
    struct Case {
        const char* name;
        QString code;
        QByteArray body; // empty: the service's own answer
        int status;
        QString title;
        QString message; // empty: not compared
        // True when the check must send exactly one processing call, as 204 counts.
        bool processes;
    };
    const QString pendingTitle = QStringLiteral("⏳ รอการชำระเงิน");
    const QString notFound = QStringLiteral("ไม่พบข้อมูล Order");
    const QString failure = QStringLiteral("เกิดข้อผิดพลาด");
    // The first five cases use the service's own data, keyed by their order codes; all later ones
    // use the same code X1 and replace the look-up answer with a crafted body, so the same code
    // can lead to each outcome.
    const Case cases[] = {
        {"awaiting payment",
         "ORDPEND0002",
         {},
         200,
         pendingTitle,
         StoreController::pendingMessage("ORDPEND0002"),
         false},
        {"paid",
         "ORDPAID0001",
         {},
         200,
         QStringLiteral("✅ เพิ่มหนังสือสำเร็จ"),
         StoreController::successMessage("ORDPAID0001"),
         true},
        {"status 2",
         "ORDODD00003",
         {},
         200,
         QStringLiteral("สถานะไม่รองรับ"),
         StoreController::unsupportedMessage("ORDODD00003", 2),
         false},
        {"no status",
         "ORDNOSTAT04",
         {},
         200,
         pendingTitle,
         StoreController::pendingMessage("ORDNOSTAT04"),
         false},
        {"unknown code",
         "NOSUCHORDER",
         {},
         200,
         notFound,
         StoreController::emptyOrderMessage("NOSUCHORDER"),
         false},
        {"status as text", "X1", R"({"items":[{"f01":9,"f02":"X1","f23":"1"}]})", 200, failure, {}, false},
        {"code not matching", "X1", R"({"items":[{"f01":9,"f02":"OTHER","f23":1}]})", 200, notFound,
         StoreController::notFoundMessage("X1"), false},
        {"no order id", "X1", R"({"items":[{"f02":"X1","f23":1}]})", 200, failure, {}, false},
        // A number that is not a whole number of zero or more cannot be read, never cut down.
        {"fractional status", "X1", R"({"items":[{"f01":9,"f02":"X1","f23":1.5}]})", 200, failure, {}, false},
        {"negative status", "X1", R"({"items":[{"f01":9,"f02":"X1","f23":-1}]})", 200, failure, {}, false},
        {"fractional order id",
         "X1",
         R"({"items":[{"f01":9.7,"f02":"X1","f23":1}]})",
         200,
         failure,
         {},
         false},
        {"negative order id", "X1", R"({"items":[{"f01":-9,"f02":"X1","f23":1}]})", 200, failure, {}, false},
        {"order id beyond any order",
         "X1",
         R"({"items":[{"f01":1e12,"f02":"X1","f23":1}]})",
         200,
         failure,
         {},
         false},
        {"empty items", "X1", R"({"items":[]})", 200, notFound, StoreController::emptyOrderMessage("X1"),
         false},
        {"list body", "X1", R"([{"f01":9,"f02":"X1","f23":1}])", 200, notFound,
         StoreController::notFoundMessage("X1"), false},
        {"items not a list", "X1", R"({"items":{"f01":9}})", 200, failure, {}, false},
        {"server error", "X1", R"({"detail":"x"})", 500, notFound, StoreController::notFoundMessage("X1"),
         false},
    };
    // Each case clears the misbehaviour and the request log first, so the counts at 201 and 204
    // cover only that case's own check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.clearMisbehaviour();
        service.clearRequests();
        // An empty body means the service answers itself, and in that case the status field goes
        // unused.
        if (!c.body.isEmpty())
            answerLookUpWith(c.body, c.status);
        check(c.code);
        EXPECT_EQ(dialogTitle(), c.title);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(dialogMessage(), c.message);
        }
        // Failure dialogs carry detail that is not compared exactly; only their fixed first line
        // is checked, for every case with the failure title.
        if (c.title == failure) {
            EXPECT_TRUE(dialogMessage().startsWith(QStringLiteral("ไม่สามารถตรวจสอบ Order ได้\n")))
                << dialogMessage().toStdString();
        }
        const QList<test::SampleRequest> lookUps = service.requests(kLookUp);
        // Whatever the outcome, a check sends exactly one look-up, with the scanned code as the
        // f02 query value and the session token as a bearer header.
        ASSERT_EQ(lookUps.size(), 1);
        EXPECT_EQ(lookUps[0].query.value("f02").toString(), c.code);
        EXPECT_EQ(lookUps[0].header("authorization"), "Bearer " + *session.storedToken);
        EXPECT_EQ(service.requests(kProcess).size(), c.processes ? 1 : 0);
        // The dialog is dismissed and events handled so that a card from this case is not still
        // open when the next case looks for one.
        if (dialog())
            dialog()->cancelButton()->click();
        QCoreApplication::processEvents();
    }
}

// The same paid order is checked twice: first the dialog is closed, then the second one is
// confirmed, to tell both buttons apart.
TEST_F(OrderActivationTest, confirmingSuccessGoesToTheShelfAndClosingStays) {
    check("ORDPAID0001");
    const QList<test::SampleRequest> processed = service.requests(kProcess);
    ASSERT_EQ(processed.size(), 1);
    EXPECT_EQ(processed[0].path, kProcess + "501");
    EXPECT_EQ(processed[0].method, "POST");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->cancelButton()->text(), QStringLiteral("ปิด"));
    dialog()->cancelButton()->click();
    QCoreApplication::processEvents();
    // Closing the success dialog must leave the route where it was.
    EXPECT_NE(NavigationService::current().currentRoute(), "/shelf");

    // The bottom bar index is set to 0 first, so that the check at 230 can only pass if confirming
    // moved the bar to the shelf.
    NavigationController::to().currentIndex.set(0);
    check("ORDPAID0001");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->confirmButton()->text(), QStringLiteral("ไปที่ชั้นหนังสือ"));
    dialog()->confirmButton()->click();
    QCoreApplication::processEvents();
    // The navigation stack holds the shelf alone, with nothing pushed on top of it.
    EXPECT_EQ(NavigationService::current().stack(), QStringList{"/shelf"});
    EXPECT_EQ(NavigationController::routes().value(NavigationController::to().currentIndex.value()), "/shelf")
        << "the shelf's bottom bar marks the shelf";
}

TEST_F(OrderActivationTest, processingOutcomes) {
    struct Case {
        int status;
        QString title;
    };
    // Both 201 and 204 count as a processed order; 500 gives the failure dialog, whose message is
    // compared at 253.
    const Case cases[] = {{201, QStringLiteral("✅ เพิ่มหนังสือสำเร็จ")},
                          {204, QStringLiteral("✅ เพิ่มหนังสือสำเร็จ")},
                          {500, QStringLiteral("ประมวลผลไม่สำเร็จ")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        service.clearMisbehaviour();
        test::SampleMisbehaviour rule;
        rule.path = kProcess;
        // In "status" mode the processing call is answered with only the given status code.
        rule.mode = "status";
        rule.status = c.status;
        ASSERT_TRUE(service.setMisbehaviour(rule));
        check("ORDPAID0001");
        EXPECT_EQ(dialogTitle(), c.title);
        if (c.status == 500) {
            EXPECT_EQ(dialogMessage(), StoreController::processFailedMessage("ORDPAID0001"));
        }
        // Every case here is expected to open a dialog, so the card is dismissed without a null
        // check.
        dialog()->cancelButton()->click();
        QCoreApplication::processEvents();
    }
}

// One paid order scanned twice while the first scan is still being processed is activated once.
TEST_F(OrderActivationTest, aSecondScanWhileTheFirstIsCheckedSendsNothingMore) {
    test::SampleMisbehaviour delay;
    delay.path = kProcess;
    delay.mode = "delay";
    // Holding the processing answer for 800 ms keeps the first check running while the second scan
    // arrives.
    delay.ms = 800;
    ASSERT_TRUE(service.setMisbehaviour(delay));
    auto first = controller->checkOrderFromQr(QStringLiteral("ORDPAID0001"));
    // The checking flag is already set when the coroutine object is returned, before anything has
    // been awaited.
    EXPECT_TRUE(controller->isCheckingOrder.value());
    // Waiting for the processing request to be recorded means the first check has already finished
    // its look-up.
    ASSERT_TRUE(test::spinUntil([this] { return service.requests(kProcess).size() == 1; }));
    auto second = controller->checkOrderFromQr(QStringLiteral("ORDPAID0001"));
    // The second check completes while the first is still running; the counts at 276 and 277 show
    // that it sent no request of its own.
    test::await(std::move(second));
    EXPECT_TRUE(controller->isCheckingOrder.value()) << "the first check is still running";
    test::await(std::move(first));
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->isCheckingOrder.value());
    EXPECT_EQ(service.requests(kLookUp).size(), 1);
    EXPECT_EQ(service.requests(kProcess).size(), 1);
    // Only one dialog appears, the first check's own.
    EXPECT_EQ(root.findChildren<CustomDialogCard*>().size(), 1);
    EXPECT_EQ(dialogTitle(), QStringLiteral("✅ เพิ่มหนังสือสำเร็จ"));

    // Once the outcome is shown the next scan is checked again.
    dialog()->cancelButton()->click();
    QCoreApplication::processEvents();
    service.clearMisbehaviour();
    check(QStringLiteral("ORDPEND0002"));
    // The request log was not cleared, so the count of two is the earlier look-up plus this one.
    EXPECT_EQ(service.requests(kLookUp).size(), 2);
    EXPECT_EQ(dialogTitle(), QStringLiteral("⏳ รอการชำระเงิน"));
}

// The order calls carry the session but never renew it: a refused session is an order not found,
// or one not processed, with the dialog of that outcome, no refresh call and no sign-out — even
// while a refresh token that would renew it is stored.
TEST_F(OrderActivationTest, aRefusedSessionIsAnOutcomeOfTheOrderWithoutRenewalOrSignOut) {
    // The demo account's token is kept so the refusal cases can use a valid token.
    const QString signedIn = *session.storedToken;
    // A stored refresh token makes a renewal possible; the checks at 332 and 335 show that none
    // takes place.
    session.storedRefreshToken = QStringLiteral("a-refresh-token");
    struct Case {
        const char* name;
        QString refusing; // the path answering 401, empty: the token itself has expired
        QString token;
        QString code;
        QString title;
        QString message;
    };
    const Case cases[] = {
        {"the order service refuses the look-up", kLookUp, signedIn, "ORDPEND0002",
         QStringLiteral("ไม่พบข้อมูล Order"), StoreController::notFoundMessage("ORDPEND0002")},
        {"an expired token",
         {},
         QStringLiteral("expired"),
         "ORDPEND0002",
         QStringLiteral("ไม่พบข้อมูล Order"),
         StoreController::notFoundMessage("ORDPEND0002")},
        {"the order service refuses the processing", kProcess, signedIn, "ORDPAID0001",
         QStringLiteral("ประมวลผลไม่สำเร็จ"), StoreController::processFailedMessage("ORDPAID0001")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.clearMisbehaviour();
        service.clearRequests();
        // Each case sets its own token, and 334 checks that the check left it unchanged.
        session.storedToken = c.token;
        if (!c.refusing.isEmpty()) {
            test::SampleMisbehaviour refuse;
            refuse.path = c.refusing;
            refuse.mode = "status";
            refuse.status = 401;
            refuse.count = 0;
            ASSERT_TRUE(service.setMisbehaviour(refuse));
        }
        check(c.code);
        EXPECT_EQ(dialogTitle(), c.title);
        EXPECT_EQ(dialogMessage(), c.message);
        EXPECT_TRUE(service.requests(QStringLiteral("/k47/v1/refresh_token")).isEmpty());
        EXPECT_EQ(session.logouts, 0);
        EXPECT_EQ(session.storedToken, c.token);
        EXPECT_EQ(session.storedRefreshToken, QStringLiteral("a-refresh-token"));
        const QList<test::SampleRequest> calls =
            service.requests(c.refusing.isEmpty() ? kLookUp : c.refusing);
        // A refused call is not retried, with or without a refresh.
        ASSERT_EQ(calls.size(), 1) << "asked once, never repeated";
        EXPECT_EQ(calls[0].header("authorization"), "Bearer " + c.token);
        ASSERT_NE(dialog(), nullptr);
        dialog()->cancelButton()->click();
        QCoreApplication::processEvents();
    }
}

// The service sends the headers and then holds both answers for longer than any test may run
// (CTest ends a hung one first): the calls can only end by giving up on their own, once their
// requests were sent whole.
TEST_F(OrderActivationTest, lookUpAndProcessingGiveUpAfterTheReceiveTimeout) {
    // The provider is used directly, without the controller, so only its own time limit can end
    // the calls.
    OrderApiProvider provider;
    test::SampleMisbehaviour stall;
    stall.path = kLookUp;
    stall.mode = "stall";
    // Both paths stall for an hour, which is longer than the test is allowed to run.
    stall.ms = 3600 * 1000;
    ASSERT_TRUE(service.setMisbehaviour(stall));
    stall.path = kProcess;
    ASSERT_TRUE(service.setMisbehaviour(stall));
    // The log is cleared after the rules are set, so the counts at 363 and 364 cover only these
    // two calls.
    ASSERT_TRUE(service.clearRequests());
    auto lookUp = provider.getOrderByCode("ORDPEND0002");
    auto processing = provider.processOrder(501);
    // A look-up that gives up yields an empty optional, and a processing call that gives up yields
    // false.
    EXPECT_FALSE(test::await(std::move(lookUp)).has_value());
    EXPECT_FALSE(test::await(std::move(processing)));
    EXPECT_EQ(service.requests(kLookUp).size(), 1);
    EXPECT_EQ(service.requests(kProcess).size(), 1);
}

TEST_F(OrderActivationTest, aLaterLoadWinsOverADelayedEarlierAnswer) {
    test::SampleMisbehaviour delay;
    // Only the unfiltered load is slowed, by 1.5 s; the search goes to the storeSearchUrl base and
    // so answers at once.
    delay.path = "/q58/v1/q58i050";
    delay.mode = "delay";
    delay.ms = 1500;
    ASSERT_TRUE(service.setMisbehaviour(delay));
    auto first = controller->loadBooks();
    // The surrounding spaces are trimmed away before the search is sent, as the pname value
    // "Digital" at 384 shows.
    controller->searchText.set(QStringLiteral("  Digital "));
    auto second = controller->loadBooks();
    test::await(std::move(second));
    const QJsonArray searched = controller->books.value();
    ASSERT_FALSE(searched.isEmpty());
    EXPECT_FALSE(controller->isLoading.value());
    // The earlier load finishes last, and its answer must not replace the searched books.
    test::await(std::move(first));
    EXPECT_EQ(controller->books.value(), searched) << "the delayed unfiltered answer is dropped";
    const QList<test::SampleRequest> searches = service.requests("/search/q58/v1/q58i050");
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches[0].query.value("pname").toString(), "Digital");
}

TEST_F(OrderActivationTest, voiceSearchIsNotAvailableHere) {
    // With no speech service put in place, starting a voice search only raises an error snack bar.
    test::await(controller->startVoiceSearch());
    ASSERT_FALSE(app.snacks.isEmpty());
    EXPECT_EQ(app.snacks.last(), "Error | Speech recognition not available on this device");
}

} // namespace
} // namespace lumaret

namespace lumaret {
namespace {

class FakeSpeech : public SpeechToText {
public:
    QCoro::Task<bool> initialize() override { co_return true; }
    void listen(ResultHandler onResult) override { handler = std::move(onResult); }
    void stop() override { ++stops; }

    ResultHandler handler;
    int stops = 0;
};

TEST_F(OrderActivationTest, voiceResultsFillTheFieldTheFinalOneSearchesAndClosingStopsListening) {
    FakeSpeech speech;
    // The fake replaces the speech service until this object goes out of scope at the end of the
    // test.
    ScopedOverride<SpeechToText> inPlace(speech);
    test::await(controller->startVoiceSearch());
    ASSERT_TRUE(speech.handler);
    service.clearRequests();
    // A result flagged as not final only sets the search text and sends no search request.
    speech.handler("Moon", false);
    EXPECT_EQ(controller->searchText.value(), "Moon");
    EXPECT_TRUE(service.requests("/search/q58/v1/q58i050").isEmpty())
        << "an intermediate result only fills the field";
    // The final result sends one search; waiting until loading ends makes sure the request has
    // been answered before it is counted.
    speech.handler("Moonlight", true);
    ASSERT_TRUE(test::spinUntil([this] { return !controller->isLoading.value(); }));
    ASSERT_EQ(service.requests("/search/q58/v1/q58i050").size(), 1);
    EXPECT_EQ(service.requests("/search/q58/v1/q58i050").first().query.value("pname").toString(),
              "Moonlight");

    // Closing the store stops listening exactly once, and a result arriving after that leaves the
    // search text unchanged.
    controller->onClose();
    EXPECT_EQ(speech.stops, 1);
    speech.handler("late", true);
    EXPECT_EQ(controller->searchText.value(), "Moonlight") << "a closed store takes no more results";
}

} // namespace
} // namespace lumaret
