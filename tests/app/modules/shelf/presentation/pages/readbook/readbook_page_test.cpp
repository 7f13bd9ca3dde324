// The reading page against the sample service over loopback: opening a book through to its first
// page, the whole-book download and its spot check, the error dialog, the landscape lock, closing.
#include "modules/shelf/presentation/pages/readbook_page.h"

#include "core/localization/app_translations.h"
#include "core/localization/localization_service.h"
#include "core/utils/landscape_lock.h"
#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/shelf/presentation/controllers/book_reader_controller.h"
#include "modules/shelf/presentation/managers/page_image_locator.h"
#include "modules/shelf/presentation/managers/page_map_codec.h"
#include "modules/shelf/presentation/widgets/book_page_image.h"
#include "modules/shelf/presentation/widgets/highlight_layer.h"
#include "modules/shelf/presentation/widgets/reader_loading_view.h"
#include "modules/shelf/presentation/widgets/reader_side_menu.h"
#include "modules/shelf/presentation/widgets/reader_zoom_view.h"
#include "modules/shelf/presentation/widgets/thumbnail_strip.h"
#include "shared/widgets/custom_dialog_card.h"
#include "shared/widgets/page_flip/page_flip_widget.h"

#include "platform/images/image_buffer_reuse.h"
#include "platform/images/image_heap_release.h"
#include "platform/images/network_image_loader.h"
#include "platform/navigation/navigation_service.h"

#include "tests/app/modules/shelf/presentation/reader_services.h"
#include "tests/app/support/registered_localization.h"
#include "tests/support/await.h"
#include "tests/support/busy_decode_threads.h"
#include "tests/support/sample_service.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace lumaret {
namespace {

BookRecord record(const QString& code, const QString& title = QStringLiteral("Three Page Story")) {
    return BookRecord(QJsonObject{{"f10", code}, {"f04", title}});
}

// The app's navigation on a 1280 × 720 root with a "/shelf" route, the localization, and the
// reader's services over `baseUrl`.
class ReaderPageFixture {
public:
    explicit ReaderPageFixture(const QString& baseUrl) : services(baseUrl) {
        test::registeredLocalization().init(AppTranslations::tables(), QStringLiteral("th"));
        navigation.emplace(std::make_unique<NavigationService>());
        NavigationService& nav = NavigationService::current();
        root.resize(1280, 720);
        nav.attach(&root);
        nav.setRoutes(
            {{QStringLiteral("/shelf"), [](const RouteSettings&) { return new QLabel("shelf"); }, {}, {}}});
        root.show();
        nav.offAllNamed(QStringLiteral("/shelf"));
    }
    ~ReaderPageFixture() { navigation.reset(); }

    ZiduvarAzUveRodPage* open(const BookRecord& book, bool forceLandscape = false) {
        auto* page = new ZiduvarAzUveRodPage(book, forceLandscape);
        NavigationService::current().push(page, QStringLiteral("/read"));
        return page;
    }
    static bool finished(QPointer<ZiduvarAzUveRodPage> page, QSignalSpy& spy, int limitMs = 20000) {
        return test::spinUntil([&] { return !page || (spy.count() > 0 && page->isOpeningFinished()); },
                               limitMs);
    }
    // Pages leave the stack with deleteLater, which a bare processEvents does not run.
    static bool gone(const QPointer<ZiduvarAzUveRodPage>& page) {
        return test::spinUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return page.isNull();
        });
    }
    // The page image widget of page index p while it is live in the flip view.
    static BookPageImage* liveImage(ZiduvarAzUveRodPage* page, int p) {
        for (BookPageImage* image : page->findChildren<BookPageImage*>()) {
            if (image->pageIndex() == p)
                return image;
        }
        return nullptr;
    }

    test::ReaderServices services;
    QWidget root;
    std::optional<ScopedOverride<NavigationService>> navigation;
};

class ReaderPageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString(); }
    test::SampleService server;
    ReaderPageFixture app{server.baseUrl()};
};

TEST_F(ReaderPageTest, aThreePageBookOpensToItsFirstPageAndDownloadsWhole) {
    test::await(app.services.cachedBooks->insertOrUpdateBook(
        {{"id", "RB0003"}, {"title", "Three Page Story"}, {"sizeMB", 0.0}, {"last_accessed", 0}}));
    ZiduvarAzUveRodPage* page = app.open(record("RB0003"));
    QPointer<ZiduvarAzUveRodPage> alive(page);
    QSignalSpy opened(page, &ZiduvarAzUveRodPage::openingFinished);
    EXPECT_EQ(page->phase(), ZiduvarAzUveRodPage::Phase::Loading);
    EXPECT_FALSE(page->loadingView()->isHidden());
    ASSERT_TRUE(Registry::instance().isRegistered<BookReaderController>());

    ASSERT_TRUE(ReaderPageFixture::finished(alive, opened));
    ASSERT_TRUE(alive);
    ASSERT_EQ(page->phase(), ZiduvarAzUveRodPage::Phase::Reading);
    BookReaderController& reader = *page->readerController();
    EXPECT_EQ(reader.totalPages, 3);
    ASSERT_NE(page->flipView(), nullptr);
    EXPECT_TRUE(page->isDoublePageMode()) << "a window wider than tall shows spreads";
    EXPECT_EQ(page->flipView()->state().pageCount(), 2) << "three pages make two spreads";

    // The first page is drawn with its picture.
    ASSERT_TRUE(test::spinUntil([&] {
        BookPageImage* first = ReaderPageFixture::liveImage(page, 0);
        return first && first->state() == BookPageImage::State::Ready;
    }));
    EXPECT_FALSE(ReaderPageFixture::liveImage(page, 0)->image().isNull());
    EXPECT_GE(server.requests("/files").size() + server.requests("/images").size(), 2);
    // The thumbnails, held back while the first page decoded, get their pictures once it shows.
    ASSERT_NE(page->thumbnailStrip(), nullptr);
    EXPECT_TRUE(test::spinUntil([&] { return !page->thumbnailStrip()->imagesHeld(); }));
    ASSERT_NE(page->thumbnailStrip()->thumbnail(1), nullptr);
    EXPECT_NE(page->thumbnailStrip()->thumbnail(1)->image(), nullptr);

    // The whole book comes down and the book's row is marked.
    ASSERT_TRUE(test::spinUntil([&] { return !reader.isFullBookDownloading.value(); }, 20000));
    EXPECT_EQ(reader.fullBookProgress.value(), 1.0);
    ASSERT_TRUE(test::spinUntil(
        [&] { return test::await(app.services.cachedBooks->isBookFullyDownloaded("RB0003")); }));
    for (int p = 0; p < 3; ++p)
        EXPECT_TRUE(
            QFileInfo::exists(test::ReaderServices::bookFile("RB0003", PageImageLocator::imageName(p))));
    EXPECT_TRUE(QFileInfo::exists(test::ReaderServices::bookFile("RB0003", "metadata.json")));
    EXPECT_TRUE(QFileInfo::exists(test::ReaderServices::bookFile("RB0003", "tcontents.bell.wav.fdata")));

    // Closing releases everything the page registered.
    NavigationService::current().back();
    ASSERT_TRUE(ReaderPageFixture::gone(alive));
    EXPECT_FALSE(Registry::instance().isRegistered<BookReaderController>());
    EXPECT_FALSE(LandscapeLock::landscapeLocked());

    // Opened again with its middle page's data file gone: the mark is reset and the book comes
    // down again, the page map from metadata.json.
    ASSERT_TRUE(QFile::remove(test::ReaderServices::bookFile("RB0003", ".0002.fdata")));
    server.clearRequests();
    ZiduvarAzUveRodPage* again = app.open(record("RB0003"));
    QPointer<ZiduvarAzUveRodPage> aliveAgain(again);
    QSignalSpy reopened(again, &ZiduvarAzUveRodPage::openingFinished);
    ASSERT_TRUE(ReaderPageFixture::finished(aliveAgain, reopened));
    ASSERT_TRUE(test::spinUntil(
        [&] { return QFileInfo::exists(test::ReaderServices::bookFile("RB0003", ".0002.fdata")); }));
    EXPECT_TRUE(server.requests("/files").size() >= 1);
    bool askedForManifest = false;
    for (const test::SampleRequest& r : server.requests("/files"))
        askedForManifest = askedForManifest || r.rawQuery.contains("pages.xml");
    EXPECT_FALSE(askedForManifest) << "the page map came from metadata.json";
}

TEST_F(ReaderPageTest, aDigitalBookIsLandscapeLockedAndShowsOnePageAtATime) {
    ZiduvarAzUveRodPage* page =
        app.open(BookRecord(QJsonObject{{"f10", "DB1009"},
                                        {"f04", "Animal Safari (Digital Edition)"},
                                        {"q58t030", QJsonObject{{"f01", 107}, {"f02", "Digital Book"}}}}));
    EXPECT_TRUE(LandscapeLock::landscapeLocked());
    QPointer<ZiduvarAzUveRodPage> alive(page);
    QSignalSpy opened(page, &ZiduvarAzUveRodPage::openingFinished);
    ASSERT_TRUE(ReaderPageFixture::finished(alive, opened));
    ASSERT_EQ(page->phase(), ZiduvarAzUveRodPage::Phase::Reading);
    EXPECT_FALSE(page->isDoublePageMode());
    EXPECT_EQ(page->flipView()->state().pageCount(), 8);
    delete page;
    EXPECT_FALSE(LandscapeLock::landscapeLocked());

    // A shelf that forces landscape locks an ordinary book too.
    ZiduvarAzUveRodPage* forced = app.open(record("RB0002", "Two Page Story"), true);
    EXPECT_TRUE(LandscapeLock::landscapeLocked());
    delete forced;
    EXPECT_FALSE(LandscapeLock::landscapeLocked());
}

// The page image server refuses page 0 once: the page shows its broken mark and the error dialog
// names the page by its index; the queue's own request then brings the file into the book
// folder, and the page shows it from there while the book stays open.
TEST_F(ReaderPageTest, aPageThatFailedShowsItsFileWhenTheFileArrivesLater) {
    ASSERT_TRUE(server.setMisbehaviour(
        {.path = "/images/bmo/RB0003.bmk/.0001_B.jpg", .mode = "status", .count = 1, .status = 500}));
    ZiduvarAzUveRodPage* page = app.open(record("RB0003"));
    QPointer<ZiduvarAzUveRodPage> alive(page);
    ASSERT_TRUE(test::spinUntil([] { return NavigationService::current().isOverlayOpen(); }, 20000));
    auto* card = app.root.findChild<CustomDialogCard*>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->titleLabel()->text(), "Error");
    EXPECT_TRUE(card->messageLabel()->text().contains("Image Load Error at page 0: "))
        << card->messageLabel()->text().toStdString();
    card->cancelButton()->click();

    ASSERT_TRUE(test::spinUntil(
        [&] {
            BookPageImage* first = alive ? ReaderPageFixture::liveImage(page, 0) : nullptr;
            return first && first->state() == BookPageImage::State::Ready;
        },
        20000));
    BookPageImage* first = ReaderPageFixture::liveImage(page, 0);
    EXPECT_EQ(first->origin(), BookPageImage::Origin::Cache);
    EXPECT_FALSE(first->image().isNull());
    EXPECT_TRUE(QFileInfo::exists(test::ReaderServices::bookFile("RB0003", ".0001_B.jpg")));
    EXPECT_EQ(server.requests("/images/bmo/RB0003.bmk/.0001_B.jpg").size(), 2)
        << "the page's own load and the queue's one transfer";
}

// A thumbnail whose picture failed (the server answered 500 to every request for the file)
// follows the book folder as the page does: once the download queue brings the file there, both
// show it from the cache while the book stays open.
TEST_F(ReaderPageTest, aThumbnailThatFailedShowsItsFileWhenTheQueueBringsItLater) {
    ASSERT_TRUE(server.setMisbehaviour(
        {.path = "/images/bmo/RB0003.bmk/.0001_B.jpg", .mode = "status", .count = 0, .status = 500}));
    ZiduvarAzUveRodPage* page = app.open(record("RB0003"));
    QPointer<ZiduvarAzUveRodPage> alive(page);
    ASSERT_TRUE(test::spinUntil([] { return NavigationService::current().isOverlayOpen(); }, 20000));
    app.root.findChild<CustomDialogCard*>()->cancelButton()->click();
    const auto thumbnail = [&]() -> BookPageImage* {
        ReaderThumbnail* item =
            alive && page->thumbnailStrip() ? page->thumbnailStrip()->thumbnail(0) : nullptr;
        return item ? qobject_cast<BookPageImage*>(item->image()) : nullptr;
    };
    ASSERT_TRUE(test::spinUntil(
        [&] { return thumbnail() && thumbnail()->state() == BookPageImage::State::Failed; }, 20000));
    ASSERT_FALSE(QFileInfo::exists(test::ReaderServices::bookFile("RB0003", ".0001_B.jpg")));

    server.clearMisbehaviour();
    const DownloadResult fetched =
        test::await(app.services.downloads->getOrDownloadFile("RB0003", QStringLiteral(".0001_B.jpg")));
    ASSERT_TRUE(fetched.ok());
    ASSERT_TRUE(test::spinUntil(
        [&] { return thumbnail() && thumbnail()->state() == BookPageImage::State::Ready; }, 20000));
    EXPECT_EQ(thumbnail()->origin(), BookPageImage::Origin::Cache);
    EXPECT_FALSE(thumbnail()->image().isNull());
    ASSERT_TRUE(test::spinUntil([&] {
        BookPageImage* first = alive ? ReaderPageFixture::liveImage(page, 0) : nullptr;
        return first && first != thumbnail() && first->state() == BookPageImage::State::Ready;
    }));
}

// A content server that stalls every page file: closing the reader takes its requests back. The
// page images' transfers stop, the first page's and the window's queue entries are neither
// running nor waiting nor tried again, and nothing more reaches the server.
TEST_F(ReaderPageTest, closingTheReaderTakesBackItsImageLoadsAndItsQueueEntries) {
    ASSERT_TRUE(server.setMisbehaviour({.path = "/images", .mode = "stall", .ms = 30000, .count = 0}));
    ASSERT_TRUE(server.setMisbehaviour(
        {.path = "/files", .mode = "stall", .ms = 30000, .count = 0, .contains = "fdata"}));
    ZiduvarAzUveRodPage* page = app.open(record("RB0003"));
    ASSERT_TRUE(test::spinUntil(
        [&] {
            return page->phase() == ZiduvarAzUveRodPage::Phase::Reading &&
                   app.services.downloads->runningTransfers() > 0 &&
                   NetworkImageLoader::current().fetchesInFlight() > 0;
        },
        20000));
    delete page;
    EXPECT_TRUE(test::spinUntil([&] {
        return app.services.downloads->runningTransfers() == 0 &&
               app.services.downloads->queuedTransfers() == 0 &&
               NetworkImageLoader::current().fetchesInFlight() == 0;
    }));
    // Back-offs pass at once on this clock: a request still owned by the queue would come again.
    const int asked = server.requests("/images").size() + server.requests("/files").size();
    test::spinUntil([] { return false; }, 500);
    EXPECT_EQ(server.requests("/images").size() + server.requests("/files").size(), asked);
    EXPECT_EQ(app.services.downloads->runningTransfers(), 0);
}

TEST_F(ReaderPageTest, closingDuringTheOpeningLeavesNothingBehind) {
    ZiduvarAzUveRodPage* page = app.open(record("RB1000", "The Thousand Pages"));
    // Close while the manifest is still being read.
    ASSERT_TRUE(test::spinUntil([&] { return page->readerController()->parsedPageCount.value() > 0; }));
    delete page;
    EXPECT_FALSE(Registry::instance().isRegistered<BookReaderController>());
    EXPECT_FALSE(LandscapeLock::landscapeLocked());
    // Whatever was under way finds the page gone: no dialog, nothing crashes.
    test::spinUntil([] { return false; }, 500);
    EXPECT_FALSE(NavigationService::current().isOverlayOpen());
}

// A cached book: the page being opened decodes and paints first. The thumbnails and the pages
// beneath the opening spread start only after the frame that holds it is painted, and without the
// one-second limit (the clock stands still here), also when the page decoded before its widget
// existed and so showed before anyone listened.
TEST(ReaderOpeningFrameTest, thumbnailsAndThePagesBeneathWaitForTheOpeningPagesFrame) {
    const QString code = QStringLiteral("FRAME6");
    for (const bool decodedAhead : {false, true}) {
        SCOPED_TRACE(decodedAhead ? "decoded before its widget" : "decoded after its widget");
        ReaderPageFixture app(QStringLiteral("http://127.0.0.1:9"));
        app.services.clock.setAutoAdvance(false);
        NetworkImageLoader::current().clearMemory();
        PageMap pages;
        for (int p = 0; p < 6; ++p)
            pages.insert(p, {{"fdata", QStringLiteral(".%1.fdata").arg(p + 1, 4, 10, QLatin1Char('0'))}});
        test::ReaderServices::writeBookFile(code, "metadata.json", PageMapCodec::encodeMetadata(pages));
        QImage picture(300, 420, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        for (int p = 0; p < 6; ++p)
            ASSERT_TRUE(
                picture.save(test::ReaderServices::bookFile(code, PageImageLocator::imageName(p)), "JPEG"));
        const BookPageImage::Source source{BookCacheLocation::directory(), code};
        if (decodedAhead) {
            BookPageImage::startCachedDecode(0, PageImageLocator::urlForPage(code, 0), source);
            const QString file = *PageImageLocator::findCachedImage(source.basePath, code, 0,
                                                                    PageImageLocator::urlForPage(code, 0));
            ASSERT_TRUE(test::spinUntil([&] {
                return !NetworkImageLoader::current()
                            .cached(QUrl::fromLocalFile(file), QSize(BookPageImage::kCacheDecodeWidth, 0))
                            .isNull();
            }));
        }

        struct FirstFrame : QObject {
            ZiduvarAzUveRodPage* page = nullptr;
            bool painted = false;
            bool thumbnailsHeld = false;
            QList<int> beneathStarted;
            QList<int> beneathHeld;
            bool eventFilter(QObject* watched, QEvent* event) override {
                auto* image = qobject_cast<BookPageImage*>(watched);
                if (painted || event->type() != QEvent::Paint || !image || image->pageIndex() != 0 ||
                    image->state() != BookPageImage::State::Ready ||
                    image->width() <= ThumbnailStrip::kItemWidth)
                    return false;
                painted = true;
                thumbnailsHeld = page->thumbnailStrip() && page->thumbnailStrip()->imagesHeld();
                for (BookPageImage* other : page->findChildren<BookPageImage*>()) {
                    if (other->pageIndex() >= 2)
                        (other->isHeld() ? beneathHeld : beneathStarted).append(other->pageIndex());
                }
                return false;
            }
        } frame;
        ZiduvarAzUveRodPage* page = app.open(record(code));
        frame.page = page;
        qApp->installEventFilter(&frame);
        const bool painted = test::spinUntil([&] { return frame.painted; }, 10000);
        qApp->removeEventFilter(&frame);
        ASSERT_TRUE(painted);
        EXPECT_TRUE(frame.thumbnailsHeld) << "no thumbnail decodes beside the opening page's frame";
        EXPECT_TRUE(frame.beneathStarted.isEmpty()) << "pages started: " << frame.beneathStarted.size();
        EXPECT_FALSE(frame.beneathHeld.isEmpty()) << "the spread beneath is built, waiting";

        // Released after that frame, not after the limit.
        EXPECT_TRUE(test::spinUntil([&] {
            BookPageImage* beneath = ReaderPageFixture::liveImage(page, 2);
            return !page->thumbnailStrip()->imagesHeld() && beneath && !beneath->isHeld();
        }));
        EXPECT_TRUE(test::spinUntil([&] {
            BookPageImage* beneath = ReaderPageFixture::liveImage(page, 2);
            return beneath && beneath->state() == BookPageImage::State::Ready;
        }));
        delete page;
    }
}

// A cached book; a jump made while it opens (the decode threads busy, so the opening page has not
// painted, and the clock standing still, so the one-second limit never passes): the spread jumped
// to is the one being read and decodes at once, while the other pages still wait for it.
TEST(ReaderOpeningFrameTest, aJumpWhileTheBookOpensStartsThePageJumpedToAtOnce) {
    const QString code = QStringLiteral("JUMP30");
    ReaderPageFixture app(QStringLiteral("http://127.0.0.1:9"));
    app.services.clock.setAutoAdvance(false);
    NetworkImageLoader::current().clearMemory();
    constexpr int kPages = 30;
    PageMap pages;
    for (int p = 0; p < kPages; ++p)
        pages.insert(p, {{"fdata", QStringLiteral(".%1.fdata").arg(p + 1, 4, 10, QLatin1Char('0'))}});
    test::ReaderServices::writeBookFile(code, "metadata.json", PageMapCodec::encodeMetadata(pages));
    QImage picture(300, 420, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    for (int p = 0; p < kPages; ++p)
        ASSERT_TRUE(
            picture.save(test::ReaderServices::bookFile(code, PageImageLocator::imageName(p)), "JPEG"));

    std::optional<test::BusyDecodeThreads> busy(std::in_place);
    ZiduvarAzUveRodPage* page = app.open(record(code));
    ASSERT_TRUE(test::spinUntil([&] {
        return page->phase() == ZiduvarAzUveRodPage::Phase::Reading && page->thumbnailStrip() &&
               ReaderPageFixture::liveImage(page, 0);
    }));
    ASSERT_TRUE(page->isDoublePageMode());
    ASSERT_TRUE(page->thumbnailStrip()->imagesHeld()) << "the book is still opening";

    emit page->thumbnailStrip()->pageTapped(20);
    ASSERT_EQ(page->readerController()->readingPage.value(), 20);
    ASSERT_TRUE(test::spinUntil(
        [&] { return ReaderPageFixture::liveImage(page, 20) && ReaderPageFixture::liveImage(page, 21); }));
    for (const int p : {20, 21})
        EXPECT_FALSE(ReaderPageFixture::liveImage(page, p)->isHeld())
            << "page " << p << " of the spread read";
    if (BookPageImage* beneath = ReaderPageFixture::liveImage(page, 22)) {
        EXPECT_TRUE(beneath->isHeld()) << "a page beside it still waits";
    }

    busy.reset();
    EXPECT_TRUE(test::spinUntil([&] {
        BookPageImage* read = ReaderPageFixture::liveImage(page, 20);
        return read && read->state() == BookPageImage::State::Ready;
    }));
    EXPECT_TRUE(test::spinUntil([&] { return !page->thumbnailStrip()->imagesHeld(); }))
        << "the rest follow once the page read has painted";
    delete page;
}

// A cached book closed while its first pages still wait to decode (the decode threads busy):
// those decodes end with the close, and none of them lands in the decoded-image cache the close
// has just emptied.
TEST(ReaderOpeningFrameTest, closingTheReaderEndsItsDecodesAndNothingLandsInTheCacheAfterwards) {
    const QString code = QStringLiteral("CLOSE4");
    ReaderPageFixture app(QStringLiteral("http://127.0.0.1:9"));
    app.services.clock.setAutoAdvance(false);
    NetworkImageLoader& loader = NetworkImageLoader::current();
    loader.clearMemory();
    PageMap pages;
    for (int p = 0; p < 4; ++p)
        pages.insert(p, {{"fdata", QStringLiteral(".%1.fdata").arg(p + 1, 4, 10, QLatin1Char('0'))}});
    test::ReaderServices::writeBookFile(code, "metadata.json", PageMapCodec::encodeMetadata(pages));
    QImage picture(1200, 1700, QImage::Format_RGB32);
    picture.fill(Qt::darkYellow);
    for (int p = 0; p < 4; ++p)
        ASSERT_TRUE(
            picture.save(test::ReaderServices::bookFile(code, PageImageLocator::imageName(p)), "JPEG"));

    std::optional<test::BusyDecodeThreads> busy(std::in_place);
    const int before = loader.decodesStarted();
    ZiduvarAzUveRodPage* page = app.open(record(code));
    ASSERT_TRUE(test::spinUntil([&] {
        return page->phase() == ZiduvarAzUveRodPage::Phase::Reading &&
               ReaderPageFixture::liveImage(page, 0) && loader.decodesStarted() > before;
    }));
    delete page;
    busy.reset();
    ASSERT_TRUE(NetworkImageLoader::decodeThreads().waitForDone(30'000));
    ASSERT_TRUE(test::spinUntil([&] { return loader.decodesUnderWay() == 0; }));
    EXPECT_EQ(loader.memoryCache().count(), 0)
        << loader.memoryCache().bytes() << " bytes kept after the close";
}

// A book opened while the heap release of the last close still waits for its time: the opening
// drops it (the new book asks for the memory it would hand back), and its own close asks again.
TEST(ReaderOpeningFrameTest, openingABookDropsTheHeapReleaseOfTheLastCloseAndItsCloseAsksAgain) {
    if (!ImageBufferReuse::enable())
        GTEST_SKIP() << "the allocator takes no heap settings, so no release is ever asked for";
    ReaderPageFixture app(QStringLiteral("http://127.0.0.1:9"));
    app.services.clock.setAutoAdvance(false);
    const int before = ImageBufferReuse::releasesDone();
    NetworkImageLoader::current().clearMemory(); // the last book's close
    ASSERT_TRUE(ImageHeapRelease::isPending());
    ZiduvarAzUveRodPage* page = app.open(record("RB0003"));
    EXPECT_FALSE(ImageHeapRelease::isPending());
    app.services.clock.advance(std::chrono::milliseconds(ImageHeapRelease::kSettleMs));
    test::spinUntil([] { return false; }, 50);
    EXPECT_EQ(ImageBufferReuse::releasesDone(), before);
    delete page;
    EXPECT_TRUE(ImageHeapRelease::isPending()) << "the close asks for a release of its own";
    app.services.clock.advance(std::chrono::milliseconds(ImageHeapRelease::kSettleMs));
    EXPECT_TRUE(test::spinUntil([&] { return ImageBufferReuse::releasesDone() == before + 1; }));
}

// A book service that is not there.
TEST(ReaderPageDeadServerTest, theOpeningShowsTheErrorDialogWhoseConfirmLeadsToTheShelf) {
    ReaderPageFixture app(QStringLiteral("http://127.0.0.1:9"));
    ZiduvarAzUveRodPage* page = app.open(record("RB0003"));
    QPointer<ZiduvarAzUveRodPage> alive(page);
    QSignalSpy opened(page, &ZiduvarAzUveRodPage::openingFinished);
    ASSERT_TRUE(ReaderPageFixture::finished(alive, opened));
    EXPECT_EQ(page->phase(), ZiduvarAzUveRodPage::Phase::Failed);
    EXPECT_FALSE(page->loadingView()->isHidden()) << "the loading view stays under the dialog";
    ASSERT_TRUE(NavigationService::current().isOverlayOpen());
    auto* card = app.root.findChild<CustomDialogCard*>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->titleLabel()->text(), "Error");
    EXPECT_TRUE(
        card->messageLabel()->text().contains(QString::fromUtf8(BookReaderController::kServerMessage)))
        << card->messageLabel()->text().toStdString();
    EXPECT_EQ(card->confirmButton()->text(), QStringLiteral("ตกลง"));

    card->confirmButton()->click();
    ASSERT_TRUE(test::spinUntil([] { return NavigationService::current().currentRoute() == "/shelf"; }));
    ASSERT_TRUE(ReaderPageFixture::gone(alive));
    EXPECT_FALSE(Registry::instance().isRegistered<BookReaderController>());
}

// Offline with the page map cached: the reading view shows without a dialog; a page image that
// is not cached either fails with a connection error, reported once as "Connection Error".
TEST(ReaderPageDeadServerTest, aCachedPageMapOpensOfflineAndAMissingImageReportsTheConnectionOnce) {
    ReaderPageFixture app(QStringLiteral("http://127.0.0.1:9"));
    const PageMap pages{{0, {{"fdata", ".0001.fdata"}}}, {1, {{"fdata", ".0002.fdata"}}}};
    test::ReaderServices::writeBookFile("OFF1", "metadata.json", PageMapCodec::encodeMetadata(pages));
    QImage picture(300, 420, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    picture.save(test::ReaderServices::bookFile("OFF1", ".0002_B.jpg"), "JPEG");

    ZiduvarAzUveRodPage* page = app.open(record("OFF1"), true);
    QPointer<ZiduvarAzUveRodPage> alive(page);
    QSignalSpy opened(page, &ZiduvarAzUveRodPage::openingFinished);
    ASSERT_TRUE(ReaderPageFixture::finished(alive, opened));
    ASSERT_EQ(page->phase(), ZiduvarAzUveRodPage::Phase::Reading);

    ASSERT_TRUE(test::spinUntil([&] { return NavigationService::current().isOverlayOpen(); }));
    auto* card = app.root.findChild<CustomDialogCard*>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->titleLabel()->text(), "Connection Error");
    BookPageImage* first = ReaderPageFixture::liveImage(page, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->state(), BookPageImage::State::Failed);
    // Cancel leaves the page as it was.
    card->cancelButton()->click();
    ASSERT_TRUE(test::spinUntil([] { return !NavigationService::current().isOverlayOpen(); }));

    // The next page comes from the cache; no second dialog for this opening.
    auto turning = page->flipView()->nextPage();
    test::await(std::move(turning));
    EXPECT_EQ(page->readerController()->readingPage.value(), 1);
    ASSERT_TRUE(test::spinUntil([&] {
        BookPageImage* second = ReaderPageFixture::liveImage(page, 1);
        return second && second->state() == BookPageImage::State::Ready;
    }));
    EXPECT_EQ(ReaderPageFixture::liveImage(page, 1)->origin(), BookPageImage::Origin::Cache);
    test::spinUntil([] { return false; }, 300);
    EXPECT_FALSE(NavigationService::current().isOverlayOpen());
    EXPECT_EQ(page->readerController()->pageAspectRatios.value().value(1), 300.0 / 420.0)
        << "measured from the cached file's header";
}

TEST_F(ReaderPageTest, zoomingPastOneAndAFractionStopsDragsExceptOnALockedBook) {
    ZiduvarAzUveRodPage* page = app.open(record("RB0002", "Two Page Story"));
    QPointer<ZiduvarAzUveRodPage> alive(page);
    QSignalSpy opened(page, &ZiduvarAzUveRodPage::openingFinished);
    ASSERT_TRUE(ReaderPageFixture::finished(alive, opened));
    ASSERT_NE(page->zoomView(), nullptr);
    BookReaderController& reader = *page->readerController();
    page->zoomView()->setTransform(1.04, {});
    EXPECT_FALSE(reader.isZoomed.value());
    EXPECT_TRUE(page->flipView()->state().dragsEnabled());
    page->zoomView()->setTransform(2.0, QPointF(-300, -100));
    EXPECT_TRUE(reader.isZoomed.value());
    EXPECT_FALSE(page->flipView()->state().dragsEnabled());
    EXPECT_EQ(page->flipView()->size(), QSize(2560, 1440))
        << "zoomed pages are laid out larger, not magnified";
    page->zoomView()->resetTransform();
    EXPECT_FALSE(reader.isZoomed.value());
    delete page;

    ZiduvarAzUveRodPage* locked = app.open(record("RB0002", "Two Page Story"), true);
    QPointer<ZiduvarAzUveRodPage> lockedAlive(locked);
    QSignalSpy lockedOpened(locked, &ZiduvarAzUveRodPage::openingFinished);
    ASSERT_TRUE(ReaderPageFixture::finished(lockedAlive, lockedOpened));
    locked->zoomView()->setTransform(3.0, {});
    EXPECT_EQ(locked->zoomView()->scale(), 1.0) << "a landscape-locked book does not zoom";
    EXPECT_FALSE(locked->readerController()->isZoomed.value());
    delete locked;
}

TEST(ReaderLoadingViewTest, showsThePageMapProgressInTheCurrentLanguage) {
    test::ReaderServices services(QStringLiteral("http://127.0.0.1:9"));
    LocalizationService& localization = test::registeredLocalization();
    localization.init(AppTranslations::tables(), QStringLiteral("th"));
    BookReaderController reader(record("LV1"));
    ReaderLoadingView view(reader);
    EXPECT_EQ(view.progressText(), QStringLiteral("กำลังเปิดหนังสือ..."));
    EXPECT_FALSE(view.showsProgressBar());
    reader.manifestPageCount.set(350);
    reader.parsedPageCount.set(1);
    EXPECT_EQ(view.progressText(), QStringLiteral("กำลังเตรียมเนื้อหา (1/350)"));
    EXPECT_TRUE(view.showsProgressBar());
    localization.changeLanguage(QStringLiteral("en"));
    reader.parsedPageCount.set(350);
    EXPECT_EQ(view.progressText(), QStringLiteral("Preparing content (350/350)"));
    localization.changeLanguage(QStringLiteral("th"));
}

TEST(ReaderLoadingViewTest, outlivesItsControllerAndKeepsItsLastWordsThroughALanguageSwitch) {
    test::ReaderServices services(QStringLiteral("http://127.0.0.1:9"));
    LocalizationService& localization = test::registeredLocalization();
    localization.init(AppTranslations::tables(), QStringLiteral("th"));
    auto reader = std::make_unique<BookReaderController>(record("LV2"));
    ReaderLoadingView view(*reader);
    reader->manifestPageCount.set(350);
    reader->parsedPageCount.set(12);
    EXPECT_EQ(view.progressText(), QStringLiteral("กำลังเตรียมเนื้อหา (12/350)"));

    // The controller goes first (another reader's registration took its place, once).
    reader.reset();
    localization.changeLanguage(QStringLiteral("en"));
    EXPECT_EQ(view.progressText(), QStringLiteral("กำลังเตรียมเนื้อหา (12/350)"))
        << "nothing is read from a controller that went";
    QSignalSpy back(&view, &ReaderLoadingView::backRequested);
    QTest::mouseClick(view.backButton(), Qt::LeftButton);
    EXPECT_EQ(back.count(), 1) << "the way out still works";
    localization.changeLanguage(QStringLiteral("th"));
}

TEST_F(ReaderPageTest, storedHighlightsShowOnTheFirstPagesAndBackClosesTheSideMenuThenThePage) {
    const QString row = QStringLiteral(
        R"([{"points":[{"dx":0.1,"dy":0.5},{"dx":0.9,"dy":0.5}],"color":4294901760,"strokeWidth":12}])");
    test::await(app.services.notes->insertHighlight(QStringLiteral("RB0002"), 0, row));
    ZiduvarAzUveRodPage* page = app.open(record("RB0002", "Two Page Story"));
    QPointer<ZiduvarAzUveRodPage> alive(page);
    QSignalSpy opened(page, &ZiduvarAzUveRodPage::openingFinished);
    ASSERT_TRUE(ReaderPageFixture::finished(alive, opened));
    ASSERT_EQ(page->phase(), ZiduvarAzUveRodPage::Phase::Reading);

    // The first page was built before the strokes were read; it paints them without a turn.
    HighlightLayer* layer = nullptr;
    for (HighlightLayer* l : page->findChildren<HighlightLayer*>())
        if (l->page() == 0)
            layer = l;
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->painter().lines().size(), 1);
    EXPECT_EQ(page->flipView()->topIndex(), 0);

    // Escape closes the side menu first, then the page.
    ASSERT_NE(page->sideMenu(), nullptr);
    page->sideMenu()->open();
    ASSERT_TRUE(page->sideMenu()->isOpen());
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_FALSE(page->sideMenu()->isOpen());
    EXPECT_EQ(NavigationService::current().currentPage(), page);
    QTest::mouseClick(page->flipView(), Qt::BackButton, {}, QPoint(300, 300));
    EXPECT_EQ(NavigationService::current().currentRoute(), "/shelf");
    ASSERT_TRUE(ReaderPageFixture::gone(alive));
    EXPECT_FALSE(Registry::instance().isRegistered<BookReaderController>());
}

} // namespace
} // namespace lumaret
