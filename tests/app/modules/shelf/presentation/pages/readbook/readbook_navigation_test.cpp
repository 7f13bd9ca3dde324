// Moving through a book on the reading page against the sample service: the index rules of both
// page modes, the change of shape, thumbnail jumps and their settle step, automatic flipping with
// its countdown on the fake clock, zooming, and the media join (autoplay through the coordinator).
#include "modules/shelf/presentation/pages/readbook_page.h"

#include "core/localization/app_translations.h"
#include "core/services/analytics_service.h"
#include "core/services/crashlytics_service.h"
#include "lumaret/plugins/firebase_analytics_channel.h"
#include "lumaret/plugins/firebase_crashlytics_channel.h"
#include "modules/shelf/presentation/controllers/book_media_controller.h"
#include "modules/shelf/presentation/controllers/book_reader_controller.h"
#include "modules/shelf/presentation/controllers/reader_media_setup.h"
#include "modules/shelf/presentation/widgets/auto_flip_panel.h"
#include "modules/shelf/presentation/widgets/full_book_download_bar.h"
#include "modules/shelf/presentation/widgets/media_overlay_layer.h"
#include "modules/shelf/presentation/widgets/reader_drawing_page.h"
#include "modules/shelf/presentation/widgets/reader_menu_button.h"
#include "modules/shelf/presentation/widgets/reader_top_bar.h"
#include "modules/shelf/presentation/widgets/reader_zoom_view.h"
#include "modules/shelf/presentation/widgets/thumbnail_strip.h"
#include "shared/widgets/page_flip/page_flip_widget.h"

#include "platform/channels/app_messenger.h"
#include "platform/navigation/navigation_service.h"

#include "plugin/plugin_method_channel.h"

#include "tests/app/modules/shelf/presentation/media/media_fakes.h"
#include "tests/app/modules/shelf/presentation/reader_services.h"
#include "tests/app/support/registered_localization.h"
#include "tests/support/await.h"
#include "tests/support/sample_service.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <optional>

namespace lumaret {
namespace {

using std::chrono::milliseconds;

// The page or spread element that carries the key, while it is live.
template <class T = QWidget> T* element(QWidget* page, const QString& key) {
    for (T* w : page->findChildren<T*>()) {
        if (w->property("elementKey").toString() == key)
            return w;
    }
    return nullptr;
}

BookRecord record(const QString& code, const QString& title) {
    return BookRecord(QJsonObject{{"f10", code}, {"f04", title}});
}

// The native analytics side: records the events the app logs.
class RecordedAnalytics {
public:
    RecordedAnalytics() {
        LumaretMessengerPairCreate(&_plugin, &_app);
        _messenger.emplace(std::make_unique<AppMessenger>(_app));
        for (const char* name : {firebase_analytics::kChannel, firebase_crashlytics::kChannel}) {
            auto channel = std::make_unique<PluginMethodChannel>(_plugin, name);
            channel->setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
                if (call.method == "Analytics#logEvent")
                    events.push_back(call.arguments);
                result.success();
            });
            _channels.push_back(std::move(channel));
        }
        test::await(CrashlyticsService::init());
        test::await(AnalyticsService::init());
    }
    ~RecordedAnalytics() {
        AnalyticsService::reset();
        CrashlyticsService::reset();
        _channels.clear();
        _messenger.reset();
        LumaretMessengerPairDestroy(_plugin);
    }
    static std::string text(const EncodableValue& value, const char* key) {
        const auto* map = value.getIf<EncodableMap>();
        auto it = map ? map->find(EncodableValue(key)) : EncodableMap::const_iterator{};
        if (!map || it == map->end())
            return {};
        if (const auto* s = it->second.getIf<std::string>())
            return *s;
        if (const auto* i = it->second.getIf<int32_t>())
            return std::to_string(*i);
        if (const auto* l = it->second.getIf<int64_t>())
            return std::to_string(*l);
        return {};
    }
    // The "page" parameters of the "read_page" events, in order.
    std::vector<std::string> readPages() const {
        std::vector<std::string> pages;
        for (const EncodableValue& e : events) {
            if (text(e, "eventName") != "read_page")
                continue;
            const auto* map = e.getIf<EncodableMap>();
            auto it = map->find(EncodableValue("parameters"));
            pages.push_back(it == map->end() ? std::string() : text(it->second, "page"));
        }
        return pages;
    }

    std::vector<EncodableValue> events;

private:
    LumaretMessengerRef _plugin = nullptr;
    LumaretMessengerRef _app = nullptr;
    std::optional<ScopedOverride<AppMessenger>> _messenger;
    std::vector<std::unique_ptr<PluginMethodChannel>> _channels;
};

// The media controller's players are fakes; its files come through the real download queue. A
// stop is counted outside the player, which dies with the controller.
class CountingAudio : public test::FakeAudioPlayer {
public:
    explicit CountingAudio(int* stopCount) : _stopCount(stopCount) {}
    QCoro::Task<> stop() override {
        ++*_stopCount;
        auto stopping = FakeAudioPlayer::stop();
        co_await std::move(stopping);
    }

private:
    int* _stopCount;
};

class FakeMediaSetup : public ReaderMediaSetup {
public:
    BookMediaController::Dependencies dependencies() override {
        BookMediaController::Dependencies deps;
        deps.players.audio = [this] {
            auto player = std::make_unique<CountingAudio>(&audioStops);
            audio = player.get();
            return std::unique_ptr<AudioPlayer>(std::move(player));
        };
        test::VideoLog* log = &videos;
        deps.players.video = [log](QString path) {
            auto player = std::make_unique<test::FakeVideoPlayer>(path, log);
            log->made.emplace_back(player.get());
            log->paths << path;
            return std::unique_ptr<VideoPlayer>(std::move(player));
        };
        deps.videoAutoplayPreference = true;
        deps.storeVideoAutoplay = [](bool) -> QCoro::Task<> { co_return; };
        return deps;
    }
    CountingAudio* audio = nullptr;
    int audioStops = 0;
    test::VideoLog videos;
};

class ReaderNavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString();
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
    void TearDown() override { navigation.reset(); }

    // Opens the book and waits for the whole opening; the clock then moves only by hand.
    ZiduvarAzUveRodPage* open(const BookRecord& book, bool forceLandscape = false) {
        auto* page = new ZiduvarAzUveRodPage(book, forceLandscape);
        QPointer<ZiduvarAzUveRodPage> alive(page);
        QSignalSpy opened(page, &ZiduvarAzUveRodPage::openingFinished);
        NavigationService::current().push(page, QStringLiteral("/read"));
        EXPECT_TRUE(test::spinUntil(
            [&] { return !alive || (opened.count() > 0 && page->isOpeningFinished()); }, 20000));
        EXPECT_EQ(page->phase(), ZiduvarAzUveRodPage::Phase::Reading);
        services.clock.setAutoAdvance(false);
        // The opening's hide timer ran out at once on the auto-advancing clock; its wake-up may
        // still be queued, so it is let run before the controls are shown again.
        test::spinUntil([] { return false; }, 100);
        if (alive && !page->controlsShown())
            page->menuButton()->button()->click();
        return page;
    }
    // Spins the event loop, moving the clock 100 ms a turn, until done.
    bool spinWithClock(const std::function<bool()>& done, int limitMs = 10000) {
        return test::spinUntil(
            [&] {
                services.clock.advance(milliseconds(100));
                return done();
            },
            limitMs);
    }
    void advance(int ms) {
        for (int step = 0; step < ms; step += 100) {
            services.clock.advance(milliseconds(std::min(100, ms - step)));
            QCoreApplication::processEvents();
        }
    }
    void resizeTo(QSize size) {
        root.resize(size);
        QCoreApplication::processEvents();
    }
    static void tapThumbnail(ZiduvarAzUveRodPage* page, int p) {
        page->thumbnailStrip()->scrollToPage(p);
        ReaderThumbnail* thumb = page->thumbnailStrip()->thumbnail(p);
        ASSERT_NE(thumb, nullptr);
        QTest::mouseClick(thumb, Qt::LeftButton, {}, QPoint(20, 20));
    }

    test::SampleService server;
    test::ReaderServices services{server.baseUrl()};
    FakeMediaSetup media;
    ScopedOverride<ReaderMediaSetup> mediaOverride{media};
    QWidget root;
    std::optional<ScopedOverride<NavigationService>> navigation;
};

// The page and flip indexes of both modes, the spreads of an odd book and the element keys.
TEST_F(ReaderNavigationTest, indexRulesOfBothModes) {
    ZiduvarAzUveRodPage* page = open(record("RB0003", "Three Page Story"));
    struct Case {
        QSize window;
        bool doublePage;
        int flipPages;
        QList<std::pair<int, int>> pageToFlip;
        QList<std::pair<int, int>> flipToPage;
    };
    const QList<Case> cases{
        {QSize(1280, 720), true, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}, {{0, 0}, {1, 2}, {2, 4}}},
        {QSize(600, 900), false, 3, {{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {1, 1}, {2, 2}}},
        // Exactly square is not wider than tall.
        {QSize(800, 800), false, 3, {{1, 1}}, {{2, 2}}},
    };
    for (const Case& c : cases) {
        resizeTo(c.window);
        SCOPED_TRACE(c.window.width());
        EXPECT_EQ(page->isDoublePageMode(), c.doublePage);
        EXPECT_EQ(page->flipView()->state().pageCount(), c.flipPages);
        for (const auto& [p, index] : c.pageToFlip)
            EXPECT_EQ(page->flipIndexOfPage(p), index) << "page " << p;
        for (const auto& [index, p] : c.flipToPage)
            EXPECT_EQ(page->pageOfFlipIndex(index), p) << "index " << index;
    }

    // Spreads carry their key; the last one of an odd book has a blank right half.
    resizeTo(QSize(1280, 720));
    tapThumbnail(page, 2);
    EXPECT_EQ(page->flipView()->topIndex(), 1);
    QWidget* spread = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        spread = element(page, QStringLiteral("double_page_RB0003_1"));
        return spread != nullptr;
    })) <<
        [&] {
            std::string names;
            for (QWidget* w : page->findChildren<QWidget*>())
                if (w->objectName().contains("page"))
                    names += w->objectName().toStdString() + " ";
            return names;
        }();
    ASSERT_NE(element<ReaderDrawingPage>(spread, QStringLiteral("page_RB0003_2")), nullptr);
    EXPECT_EQ(spread->findChildren<ReaderDrawingPage*>().size(), 1) << "page 3 does not exist";

    // A landscape-locked book stays single-page in a wide window.
    delete page;
    ZiduvarAzUveRodPage* locked = open(record("RB0003", "Three Page Story"), true);
    EXPECT_FALSE(locked->isDoublePageMode());
    EXPECT_EQ(locked->flipView()->state().pageCount(), 3);
    EXPECT_EQ(locked->flipIndexOfPage(2), 2);
    delete locked;
}

// Portrait on page index 3, then wider than tall: spreads, page 2 with spread 1 on top, media
// stopped, the media of page 2 (the one with areas) scanned 400 ms later.
TEST_F(ReaderNavigationTest, aChangeOfShapeKeepsTheLeftPageOfTheSpreadAndScansItLater) {
    resizeTo(QSize(600, 900));
    ZiduvarAzUveRodPage* page = open(record("EB1001", "Book One"));
    BookReaderController& reader = *page->readerController();
    tapThumbnail(page, 3);
    advance(600);
    EXPECT_EQ(reader.readingPage.value(), 3);
    EXPECT_EQ(page->flipView()->topIndex(), 3);
    page->zoomView()->setTransform(2.0, {});
    ASSERT_TRUE(reader.isZoomed.value());
    reader.pageMedia.update([](QMap<int, QList<MediaSection>>& m) { m.remove(2); });
    const int stopsBefore = media.audioStops;

    resizeTo(QSize(1280, 720));
    EXPECT_TRUE(page->isDoublePageMode());
    EXPECT_EQ(reader.readingPage.value(), 2);
    EXPECT_EQ(page->flipView()->topIndex(), 1);
    EXPECT_FALSE(reader.isZoomed.value()) << "the zoom is reset";
    EXPECT_GT(media.audioStops, stopsBefore) << "media stop at the change";
    EXPECT_FALSE(reader.pageMedia.value().contains(2));
    advance(300);
    test::spinUntil([] { return false; }, 200);
    EXPECT_FALSE(reader.pageMedia.value().contains(2)) << "not before 400 ms";
    advance(200);
    EXPECT_TRUE(spinWithClock([&] { return reader.pageMedia.value().contains(2); }));
    delete page;
}

// A thumbnail jump settles without analytics; a drag afterwards records the next page once.
TEST_F(ReaderNavigationTest, aThumbnailJumpSettlesQuietlyAndTheNextDragLogsReadPageOnce) {
    RecordedAnalytics analytics;
    resizeTo(QSize(600, 900));
    ZiduvarAzUveRodPage* page = open(record("EB1001", "Book One"));
    BookReaderController& reader = *page->readerController();
    advance(600);
    analytics.events.clear();

    tapThumbnail(page, 5);
    EXPECT_EQ(reader.readingPage.value(), 5);
    EXPECT_EQ(page->flipView()->topIndex(), 5);
    EXPECT_FALSE(page->isJumping()) << "the jump arrives by itself";
    EXPECT_TRUE(page->thumbnailStrip()->thumbnail(5)->isCurrent());
    EXPECT_FALSE(page->thumbnailStrip()->thumbnail(0) && page->thumbnailStrip()->thumbnail(0)->isCurrent());
    advance(600);
    test::spinUntil([] { return false; }, 100);
    EXPECT_TRUE(analytics.readPages().empty()) << "a jump's settle logs nothing";

    services.clock.setAutoAdvance(true);
    auto turning = page->flipView()->nextPage();
    test::await(std::move(turning));
    services.clock.setAutoAdvance(false);
    EXPECT_EQ(reader.readingPage.value(), 6);
    advance(600);
    ASSERT_TRUE(test::spinUntil([&] { return !analytics.readPages().empty(); }))
        << analytics.events.size() << " events, analytics on: " << AnalyticsService::isInitialized();
    advance(2000);
    test::spinUntil([] { return false; }, 100);
    EXPECT_EQ(analytics.readPages(), std::vector<std::string>{"7"});
    delete page;
}

// Auto-flip counts ten ticks, holds while a video plays on a relevant page and switches itself
// off when the next spread would be past the end.
TEST_F(ReaderNavigationTest, autoFlipCountsDownPausesForAPlayingVideoAndStopsAtTheEnd) {
    ZiduvarAzUveRodPage* page = open(record("EB1001", "Book One"));
    BookReaderController& reader = *page->readerController();
    advance(600);
    page->topBar()->autoFlipButton()->click();
    ASSERT_TRUE(page->autoFlipPanelShown());
    ASSERT_TRUE(page->autoFlipPanel()->isVisible());
    page->autoFlipPanel()->autoFlipSwitch()->click();
    ASSERT_TRUE(page->isAutoFlipEnabled());

    advance(9000);
    EXPECT_EQ(reader.readingPage.value(), 0);
    EXPECT_EQ(page->autoFlipCountdown(), 1);
    advance(1000);
    EXPECT_EQ(reader.readingPage.value(), 2) << "the tenth tick turns a spread";
    EXPECT_EQ(page->flipView()->topIndex(), 1);

    // A video of the page beside the one being read plays (wide window): the countdown holds.
    advance(500);
    BookMediaController& mediaController = *page->mediaController();
    test::VideoLog log;
    auto video = std::make_shared<test::FakeVideoPlayer>(QStringLiteral("clip"), &log);
    test::await(video->play());
    mediaController.activeMedia.set({{3, QStringLiteral("clip1.mp4")}});
    mediaController.videoControllers.set(
        {{BookMediaController::mediaKey(3, QStringLiteral("clip1.mp4")), video}});
    const int held = page->autoFlipCountdown();
    advance(15000);
    EXPECT_EQ(reader.readingPage.value(), 2);
    EXPECT_EQ(page->autoFlipCountdown(), held);
    test::await(video->pause());
    advance(10000);
    EXPECT_EQ(reader.readingPage.value(), 4);
    mediaController.activeMedia.set({});
    mediaController.videoControllers.set({});

    advance(10500);
    EXPECT_EQ(reader.readingPage.value(), 6);
    advance(10500);
    EXPECT_EQ(reader.readingPage.value(), 6) << "the end page is never reached by itself";
    EXPECT_FALSE(page->isAutoFlipEnabled());
    EXPECT_FALSE(page->autoFlipPanel()->isAutoFlipEnabled());
    delete page;
}

// Ctrl + wheel is the mouse's pinch: it sets the zoom flag, which stops page turns by drag; a
// thumbnail jump undoes it.
TEST_F(ReaderNavigationTest, ctrlWheelZoomsAndBlocksDragsUntilAJump) {
    ZiduvarAzUveRodPage* page = open(record("RB0003", "Three Page Story"));
    BookReaderController& reader = *page->readerController();
    const QPointF at(640, 360);
    QWheelEvent plain(at, page->zoomView()->mapToGlobal(at), {}, QPoint(0, 360), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(page->zoomView(), &plain);
    EXPECT_FALSE(reader.isZoomed.value()) << "a plain wheel does not zoom";
    QWheelEvent zoom(at, page->zoomView()->mapToGlobal(at), {}, QPoint(0, 360), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(page->zoomView(), &zoom);
    EXPECT_TRUE(reader.isZoomed.value());
    EXPECT_GT(page->zoomView()->scale(), 1.05);
    EXPECT_FALSE(page->flipView()->state().dragsEnabled());

    tapThumbnail(page, 2);
    EXPECT_FALSE(reader.isZoomed.value());
    EXPECT_EQ(page->zoomView()->scale(), 1.0);
    EXPECT_TRUE(page->flipView()->state().dragsEnabled());
    delete page;
}

// The controls hide after 10 s; the menu button brings them back; the download bar sits above
// the strip while they are shown.
TEST_F(ReaderNavigationTest, theControlsHideAfterTenSecondsAndTheMenuButtonBringsThemBack) {
    ZiduvarAzUveRodPage* page = open(record("RB0003", "Three Page Story"));
    BookReaderController& reader = *page->readerController();
    ASSERT_TRUE(page->controlsShown());
    reader.isFullBookDownloading.set(true);
    reader.fullBookProgress.set(0.4);
    EXPECT_TRUE(page->downloadBar()->isVisible());
    EXPECT_EQ(page->downloadBar()->geometry().bottom() + 1, 720 - 130);
    EXPECT_FALSE(page->menuButton()->isShown());

    advance(10000);
    EXPECT_FALSE(page->controlsShown());
    EXPECT_TRUE(page->menuButton()->isShown());
    EXPECT_EQ(page->downloadBar()->geometry().bottom() + 1, 720);
    reader.fullBookProgress.set(1.0);
    EXPECT_FALSE(page->downloadBar()->isVisible()) << "gone once the book is complete";

    page->menuButton()->button()->click();
    EXPECT_TRUE(page->controlsShown());
    EXPECT_FALSE(page->menuButton()->isShown());
    advance(9000);
    EXPECT_TRUE(page->controlsShown());
    advance(1000);
    EXPECT_FALSE(page->controlsShown());
    delete page;
}

// The page with an autoplay sound: the settle step's scan finds it through the coordinator, the
// media layer shows its areas, the sound plays, its end turns the page when auto-flip is on, and
// closing the page stops everything.
TEST_F(ReaderNavigationTest, aPageWithAnAutoplaySoundPlaysThroughTheCoordinatorAndClosingStopsIt) {
    ZiduvarAzUveRodPage* page = open(record("EB1001", "Book One"));
    QPointer<ZiduvarAzUveRodPage> alive(page);
    BookReaderController& reader = *page->readerController();
    ASSERT_NE(reader.autoplayCoordinator, nullptr);
    ASSERT_TRUE(Registry::instance().isRegistered<BookMediaController>());
    EXPECT_EQ(Registry::instance().tryFind<BookMediaController>(), page->mediaController());
    EXPECT_FALSE(page->mediaController()->lowEndMode);
    advance(600);

    tapThumbnail(page, 2);
    advance(600);
    ASSERT_TRUE(spinWithClock([&] { return media.audio && !media.audio->plays.isEmpty(); }));
    EXPECT_TRUE(media.audio->plays.first().contains(QStringLiteral("intro")))
        << media.audio->plays.first().toStdString();
    ASSERT_TRUE(reader.pageMedia.value().contains(2));
    // The drawing page of page 2 holds its media layer with the areas.
    ReaderDrawingPage* drawing = element<ReaderDrawingPage>(page, QStringLiteral("page_EB1001_2"));
    ASSERT_NE(drawing, nullptr);
    ASSERT_NE(drawing->mediaLayer(), nullptr);
    EXPECT_GE(drawing->mediaLayer()->areaCount(), 1);

    // Auto-flip on: the end of the page's autoplay turns the spread at once.
    page->topBar()->autoFlipButton()->click();
    page->autoFlipPanel()->autoFlipSwitch()->click();
    ASSERT_TRUE(page->isAutoFlipEnabled());
    media.audio->finish();
    ASSERT_TRUE(spinWithClock(
        [&] {
            for (const QPointer<test::FakeVideoPlayer>& v : media.videos.made) {
                if (v && v->value().isPlaying)
                    v->reachEnd();
            }
            QCoreApplication::processEvents();
            return reader.readingPage.value() == 4;
        },
        10000));

    const int stopsBefore = media.audioStops;
    NavigationService::current().back();
    ASSERT_TRUE(test::spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alive.isNull();
    }));
    EXPECT_GT(media.audioStops, stopsBefore) << "closing stops all media";
    EXPECT_FALSE(Registry::instance().isRegistered<BookMediaController>());
}

} // namespace
} // namespace lumaret
