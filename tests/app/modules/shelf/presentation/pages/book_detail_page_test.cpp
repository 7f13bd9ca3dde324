// The book detail page against the sample service: the one sample check (HEAD, GET after a
// failed HEAD, 1500 ms limits, no session header), what the page shows for each answer, the
// values' fall-backs, the digital books without samples and the full-screen sample.
#include "modules/shelf/data/providers/book_sample_provider.h"
#include "modules/shelf/presentation/controllers/book_detail_controller.h"
#include "modules/shelf/presentation/pages/book_detail_page.h"
#include "modules/shelf/presentation/pages/book_full_preview_page.h"
#include "modules/shelf/presentation/widgets/sample_watermark.h"

#include "core/storage/app_prefs.h"
#include "platform/images/network_image_widget.h"
#include "platform/navigation/navigation_service.h"

#include "tests/app/core/api/test_session.h"
#include "tests/app/support/signed_out_app.h"
#include "tests/support/await.h"
#include "tests/support/process_memory.h"
#include "tests/support/sample_service.h"

#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// Path prefix of every sample page request; sampleMethods() and the path check in the first test
// only count requests under it.
const QString kPages = QStringLiteral("/images/bmo/");

// One link entry whose inner "f02" text makes BookDetailController::isDigital() answer true when
// it sits in a record's "q58t055" list; the last check of the digital test shows that a different
// entry does not count.
QJsonObject digitalLinks() {
    return QJsonObject{{"q58t030", QJsonObject{{"f01", 107}, {"f02", "Digital Book"}}}};
}

class BookDetailPageTest : public ::testing::Test {
protected:
    // Order matters: the service must run before anything reaches it, the stack is reset to
    // "/home" so every test pushes onto a known route, and the request log is cleared last so that
    // nothing before the test itself is counted.
    void SetUp() override {
        ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
        app.navigate({{QStringLiteral("/home"), [](const RouteSettings&) { return new QWidget; }, {}, {}}});
        NavigationService::current().offAllNamed(QStringLiteral("/home"));
        // A stored session, which the sample check must not carry to the page-image server.
        test::await(registered<AppPrefs>().setToken(QStringLiteral("secret-token")));
        service.clearRequests();
    }
    // Drops any rule a test set, so a delay or forced status cannot leak into the next test.
    void TearDown() override { service.clearMisbehaviour(); }

    // HTTP methods of the logged requests under kPages, in the order the service got them, e.g.
    // {"HEAD", "GET"} after a failed HEAD.
    QStringList sampleMethods() const {
        QStringList methods;
        for (const test::SampleRequest& request : service.requests(kPages))
            methods << request.method;
        return methods;
    }

    // Pushes a fresh page and reads it back from the navigator; the cast yields nullptr if the
    // pushed widget is not the current page.
    BookDetailPage* open(const QJsonObject& record) {
        NavigationService::current().push(new BookDetailPage(record));
        return qobject_cast<BookDetailPage*>(NavigationService::current().currentPage());
    }

    // True once the check has left Pending, whatever its answer.
    static bool settled(BookDetailPage* page) {
        return page->controller().sample.value() != BookDetailController::Sample::Pending;
    }

    // Members are built in declaration order, so the service exists before settings reads its
    // baseUrl() to point both servers at it.
    test::SampleService service;
    test::TestSettings settings{QJsonObject{{"pageImageServerUrl", service.baseUrl() + "/images"},
                                            {"archiveServerUrl", service.baseUrl() + "/archive"}}};
    test::SignedOutApp app;
};

TEST_F(BookDetailPageTest, theSampleCheckAnswersByTheHeadRequestAndFallsBackToGet) {
    struct Case {
        const char* name;
        QString code;
        std::optional<test::SampleMisbehaviour> rule;
        bool available;
        QStringList methods;
    };
    // Each case gives the book code, an optional service rule, the expected answer and the methods
    // the service must log; "NOSUCH1" needs no rule because the service has no pages for it.
    const Case cases[] = {
        {"HEAD 200", "EB1001", std::nullopt, true, {"HEAD"}},
        {"HEAD 204 is no sample, and no GET",
         "EB1001",
         test::SampleMisbehaviour{kPages, "status", 0, 0, 204, "HEAD"},
         false,
         {"HEAD"}},
        {"HEAD 405 then GET 200",
         "EB1001",
         test::SampleMisbehaviour{kPages, "status", 0, 0, 405, "HEAD"},
         true,
         {"HEAD", "GET"}},
        {"no such book: 404 twice", "NOSUCH1", std::nullopt, false, {"HEAD", "GET"}},
        // Each answer comes 2500 ms late: "no sample" shows that both requests gave up before it.
        {"both time out",
         "EB1001",
         test::SampleMisbehaviour{kPages, "delay", 2500, 0},
         false,
         {"HEAD", "GET"}},
    };
    // One provider serves every case, so each answer depends only on the rule and code of its own
    // case.
    const BookSampleProvider provider;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule is reset and then set, and the log is cleared after that, so the methods
        // compared at the end are only those of this case's check.
        service.clearMisbehaviour();
        if (c.rule) {
            ASSERT_TRUE(service.setMisbehaviour(*c.rule));
        }
        service.clearRequests();
        const bool available =
            test::await(provider.isSampleAvailable(BookSampleProvider::sampleUrls(c.code).first()));
        EXPECT_EQ(available, c.available);
        EXPECT_EQ(sampleMethods(), c.methods);
        for (const test::SampleRequest& request : service.requests(kPages)) {
            EXPECT_EQ(request.path, kPages + c.code + ".bmk/.0001_B.jpg");
            EXPECT_FALSE(request.hasHeader("authorization")) << "the page-image server gets no session";
        }
    }
    // An empty address answers no.
    EXPECT_FALSE(test::await(provider.isSampleAvailable(QString())));
}

// The GET fall-back needs the status only: against a body without end it answers by the status,
// reads none of the body, and the memory of the process does not grow while the server would go
// on sending.
TEST_F(BookDetailPageTest, theGetFallBackStopsAtTheStatusOfAnEndlessAnswer) {
    // Two rules at once: HEAD gets 405, which forces the GET, and the GET then gets a body that
    // never ends.
    ASSERT_TRUE(service.setMisbehaviour(test::SampleMisbehaviour{kPages, "status", 0, 0, 405, "HEAD"}));
    test::SampleMisbehaviour endless{kPages, "endless", 0, 0};
    endless.method = QStringLiteral("GET");
    ASSERT_TRUE(service.setMisbehaviour(endless));
    const BookSampleProvider provider;
    // Resident memory before the check, so the growth caused by the check itself can be bounded as
    // well.
    const qint64 before = test::residentBytes();
    EXPECT_TRUE(test::await(provider.isSampleAvailable(BookSampleProvider::sampleUrls("EB1001").first())));
    EXPECT_EQ(sampleMethods(), (QStringList{"HEAD", "GET"}));
    const qint64 answered = test::residentBytes();
    // The server would fill hundreds of MiB in this spell if anything still read its answer.
    test::spinUntil([] { return false; }, 1500);
    // The bound is 16 << 20 = 16,777,216 bytes (16 MiB); the message shifts by 20 to print both
    // sizes in MiB.
    EXPECT_LT(test::residentBytes() - answered, qint64(16) << 20)
        << "from " << (answered >> 20) << " MiB to " << (test::residentBytes() >> 20) << " MiB";
    EXPECT_LT(answered - before, qint64(16) << 20);
}

TEST_F(BookDetailPageTest, theTenSampleAddressesCarryTheCodeAsOneEncodedSegment) {
    // "A B/C" becomes "A%20B%2FC": the slash is encoded too, so the code cannot split into two
    // path segments.
    const QStringList urls = BookSampleProvider::sampleUrls(QStringLiteral("A B/C"));
    ASSERT_EQ(urls.size(), 10);
    EXPECT_EQ(urls.first(), service.baseUrl() + "/images/bmo/A%20B%2FC.bmk/.0001_B.jpg");
    EXPECT_EQ(urls.last(), service.baseUrl() + "/images/bmo/A%20B%2FC.bmk/.0010_B.jpg");
    // An empty code gives no addresses at all.
    EXPECT_TRUE(BookSampleProvider::sampleUrls(QString()).isEmpty());
}

TEST_F(BookDetailPageTest, theSampleShowsWhileTheCheckRunsAndGoesWhenItAnswersNo) {
    // A 300 ms delay keeps the check Pending while the first assertions run, yet stays under the
    // 1500 ms limit, so both 404 answers still arrive.
    ASSERT_TRUE(service.setMisbehaviour({kPages, "delay", 300, 0}));
    BookDetailPage* page = open(QJsonObject{{"f10", "NOSUCH1"}, {"f04", "Missing"}});
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->sampleSection()->isHidden()) << "pending counts as there";
    EXPECT_TRUE(page->sampleButton()->isEnabled());
    EXPECT_EQ(page->sampleThumbnailCount(), 10);
    // 8000 ms leaves room for the HEAD, the GET and their delays.
    ASSERT_TRUE(test::spinUntil([page] { return settled(page); }, 8000));
    EXPECT_TRUE(page->sampleSection()->isHidden());
    EXPECT_FALSE(page->sampleButton()->isHidden()) << "the button stays, grey";
    EXPECT_FALSE(page->sampleButton()->isEnabled());
}

TEST_F(BookDetailPageTest, anAvailableSampleOpensTheFullScreenListUnderTheMark) {
    BookDetailPage* page = open(QJsonObject{{"f10", "EB1001"}, {"f04", "The First Book"}});
    ASSERT_TRUE(test::spinUntil([page] { return settled(page); }, 8000));
    EXPECT_EQ(page->controller().sample.value(), BookDetailController::Sample::Available);
    EXPECT_FALSE(page->sampleSection()->isHidden());
    // Both the link and the button must open the same preview; each round goes back first, so the
    // second way starts from the detail page again.
    for (const std::function<void()>& way : std::vector<std::function<void()>>{
             [page] { page->previewLink()->click(); }, [page] { page->sampleButton()->click(); }}) {
        way();
        auto* preview = qobject_cast<BookFullPreviewPage*>(NavigationService::current().currentPage());
        ASSERT_NE(preview, nullptr);
        // The preview gets exactly the controller's list of page addresses, ten of them here.
        EXPECT_EQ(preview->imageUrls(), page->controller().previewImageUrls());
        EXPECT_EQ(preview->bookTitle(), QStringLiteral("The First Book"));
        ASSERT_EQ(preview->pageCount(), 10);
        EXPECT_EQ(preview->pageWatermark(0)->text(), QStringLiteral("หนังสือตัวอย่าง"));
        NavigationService::current().back();
        EXPECT_EQ(NavigationService::current().currentPage(), page);
    }
}

TEST_F(BookDetailPageTest, theFullSampleFillsItsSlotsAtFirstSightOnEveryOpening) {
    // Once the pages are known they show at once on the next opening, before the list has its
    // width: each page must still fill its slot, not sit small in a slot of the right height.
    app.root.resize(1280, 720);
    app.root.show();
    BookDetailPage* page = open(QJsonObject{{"f10", "EB1001"}, {"f04", "The First Book"}});
    ASSERT_TRUE(test::spinUntil([page] { return settled(page); }, 8000));
    NavigationService& nav = NavigationService::current();
    // The first opening loads the pages; the second and third find them already known, which is
    // the case the leading comment describes.
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        page->sampleButton()->click();
        auto* preview = qobject_cast<BookFullPreviewPage*>(nav.currentPage());
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(test::spinUntil(
            [preview] { return preview->pageImage(0)->state() == NetworkImageWidget::State::Ready; }, 8000));
        // Lets the layout settle after the image turns Ready and before sizes are read.
        QCoreApplication::processEvents();
        NetworkImageWidget* first = preview->pageImage(0);
        QWidget* slot = first->parentWidget();
        const int width = preview->scrollArea()->viewport()->width();
        const QSize image = first->image().size();
        ASSERT_GT(image.width(), 0);
        EXPECT_EQ(slot->width(), width);
        // Slot height follows the image's aspect in integer arithmetic: width 1000 with an
        // 800×1200 image gives 1000 * 1200 / 800 = 1500; the tolerance of 1 absorbs rounding.
        EXPECT_NEAR(slot->height(), width * image.height() / image.width(), 1);
        EXPECT_EQ(first->size(), slot->size()) << "the page lies in the whole of its slot";
        // What is drawn: the light page reaches the slot's far corner, not a black box.
        const QImage drawn = slot->grab().toImage();
        // Dividing by the device pixel ratio compares the grab in logical pixels, as the slot size
        // is.
        ASSERT_EQ(drawn.size() / drawn.devicePixelRatio(), slot->size());
        // Three corners 8 px in, all but the top-left; a gray level above 150 means light page
        // pixels rather than a dark empty area.
        for (const QPoint at : {QPoint(drawn.width() - 8, drawn.height() - 8), QPoint(8, drawn.height() - 8),
                                QPoint(drawn.width() - 8, 8)})
            EXPECT_GT(qGray(drawn.pixel(at)), 150) << at.x() << "," << at.y();
        nav.back();
        ASSERT_EQ(nav.currentPage(), page);
        // Deletes the closed preview now, so the next opening does not meet the one before it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(BookDetailPageTest, escapeAndTheMouseBackButtonCloseTheFullSampleAndThenThePage) {
    struct Case {
        const char* name;
        std::function<void(QWidget*)> back;
    };
    const Case cases[] = {
        {"Escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"the mouse back button", [](QWidget* w) { QTest::mouseClick(w, Qt::BackButton); }},
    };
    NavigationService& nav = NavigationService::current();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BookDetailPage* page = open(QJsonObject{{"f10", "EB1001"}, {"f04", "The First Book"}});
        ASSERT_TRUE(test::spinUntil([page] { return settled(page); }, 8000));
        ASSERT_EQ(page->sampleThumbnailCount(), 10);
        QWidget* thumbnail = page->sampleThumbnail(2);

        // Over a sample page the back button is no tap: the detail page itself closes.
        QTest::mouseClick(thumbnail, Qt::LeftButton);
        auto* preview = qobject_cast<BookFullPreviewPage*>(nav.currentPage());
        ASSERT_NE(preview, nullptr) << "a left click opens the full sample";
        c.back(preview);
        EXPECT_EQ(nav.currentPage(), page);
        // Escape goes to the detail page itself; the mouse back button goes over the thumbnail, to
        // show that it closes the page rather than opening the sample again.
        c.back(c.name[0] == 'E' ? static_cast<QWidget*>(page) : thumbnail);
        // Both pages are gone and only the home route is left.
        EXPECT_EQ(nav.stack(), QStringList{"/home"});
        // Flushes the closed pages before the next case opens its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// An empty record has no code, so the page builds no thumbnails, sends no check and shows the
// fall-back texts.
TEST_F(BookDetailPageTest, aRecordWithoutValuesShowsTheFallBacksAndNoSample) {
    BookDetailPage* page = open(QJsonObject{});
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("ไม่ระบุชื่อ"));
    EXPECT_EQ(page->authorLabel()->text(), QStringLiteral("ไม่ระบุผู้แต่ง"));
    EXPECT_TRUE(
        page->descriptionLabel()->text().contains(QStringLiteral("ไม่มีข้อมูลรายละเอียดสำหรับหนังสือเล่มนี้...")));
    EXPECT_EQ(page->sampleThumbnailCount(), 0);
    EXPECT_TRUE(page->sampleSection()->isHidden());
    EXPECT_FALSE(page->sampleButton()->isEnabled());
    EXPECT_TRUE(sampleMethods().isEmpty()) << "no code, no check";
}

// The title is plain text; the description is matched in escaped form, so its markup characters
// arrive as entities.
TEST_F(BookDetailPageTest, serviceTextIsShownAsTextNeverAsMarkup) {
    BookDetailPage* page = open(QJsonObject{
        {"f04", "<i>T</i>"}, {"q58t040", QJsonObject{{"f04", "<b>A</b>"}}}, {"f18", "<img src=x> & more"}});
    EXPECT_EQ(page->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(page->titleLabel()->text(), "<i>T</i>");
    EXPECT_EQ(page->authorLabel()->text(), "<b>A</b>");
    EXPECT_TRUE(page->descriptionLabel()->text().contains("&lt;img src=x&gt; &amp; more"));
}

TEST_F(BookDetailPageTest, aDigitalBookHasNeitherSampleNorButtonEvenWhenItsPagesExist) {
    struct Case {
        const char* name;
        QJsonObject record;
    };
    // The digital link entry can sit on the record itself or inside its nested "q58t050" record;
    // both must count.
    const Case cases[] = {
        {"own links", QJsonObject{{"f10", "EB1001"}, {"q58t055", QJsonArray{digitalLinks()}}}},
        {"nested record's links",
         QJsonObject{{"f10", "EB1001"}, {"q58t050", QJsonObject{{"q58t055", QJsonArray{digitalLinks()}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BookDetailPage* page = open(c.record);
        EXPECT_TRUE(page->controller().isDigital());
        ASSERT_TRUE(test::spinUntil([page] { return settled(page); }, 8000));
        // The check still runs and answers Available, yet a digital book hides both the section
        // and the button.
        EXPECT_EQ(page->controller().sample.value(), BookDetailController::Sample::Available);
        EXPECT_TRUE(page->sampleSection()->isHidden());
        EXPECT_TRUE(page->sampleButton()->isHidden());
        // Closes each page before the next case opens its own.
        NavigationService::current().back();
    }
    // An entry without "f01" and with other "f02" text does not make a book digital.
    EXPECT_FALSE(BookDetailController::isDigital(QJsonObject{
        {"q58t055", QJsonArray{QJsonObject{{"q58t030", QJsonObject{{"f02", "Digital Books"}}}}}}}));
}

TEST_F(BookDetailPageTest, closingThePageDropsTheCheckStillRunning) {
    // A slow 404 to HEAD: had the check gone on, a GET would follow it.
    ASSERT_TRUE(service.setMisbehaviour({kPages, "delay", 800, 0, 0, "HEAD"}));
    // QPointer turns null once the page is deleted, which is how the deletion is checked below.
    QPointer<BookDetailPage> page = open(QJsonObject{{"f10", "NOSUCH1"}});
    // Waits until the HEAD has reached the service, so the check is surely in flight.
    ASSERT_TRUE(test::spinUntil([this] { return sampleMethods().contains("HEAD"); }, 3000));
    // The strip's own image loads went out with the page; only the check is still waiting.
    test::spinUntil([] { return false; }, 200);
    // Back and the forced deferred delete destroy the page while the answer to HEAD is still held
    // back.
    NavigationService::current().back();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(page.isNull());
    // Clears the log so that only requests made after the page closed are counted.
    service.clearRequests();
    // 2500 ms covers the rest of the 800 ms delay plus the time a GET would take to follow it.
    test::spinUntil([] { return false; }, 2500);
    EXPECT_TRUE(sampleMethods().isEmpty())
        << "no GET after the page closed: " << sampleMethods().join(' ').toStdString();
}

} // namespace
} // namespace lumaret
