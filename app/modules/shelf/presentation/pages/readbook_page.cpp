#include "modules/shelf/presentation/pages/readbook_page.h"

#include "core/constants/app_config.h"
#include "core/device/device_util.h"
#include "core/services/analytics_service.h"
#include "core/utils/landscape_lock.h"
#include "core/utils/state_safe_set_state.h"
#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/shelf/data/services/book_download_service.h"
#include "modules/shelf/presentation/controllers/book_media_controller.h"
#include "modules/shelf/presentation/controllers/book_reader_controller.h"
#include "modules/shelf/presentation/controllers/reader_media_setup.h"
#include "modules/shelf/presentation/managers/media_autoplay_coordinator.h"
#include "modules/shelf/presentation/managers/page_image_locator.h"
#include "modules/shelf/presentation/managers/page_size_meter.h"
#include "modules/shelf/presentation/managers/sliding_prefetch_manager.h"
#include "modules/shelf/presentation/widgets/auto_flip_panel.h"
#include "modules/shelf/presentation/widgets/book_page_image.h"
#include "modules/shelf/presentation/widgets/bookmark_toggle.h"
#include "modules/shelf/presentation/widgets/full_book_download_bar.h"
#include "modules/shelf/presentation/widgets/highlight_layer.h"
#include "modules/shelf/presentation/widgets/media_overlay_geometry.h"
#include "modules/shelf/presentation/widgets/media_overlay_layer.h"
#include "modules/shelf/presentation/widgets/note_sheet.h"
#include "modules/shelf/presentation/widgets/page_decode_hold.h"
#include "modules/shelf/presentation/widgets/reader_drawing_page.h"
#include "modules/shelf/presentation/widgets/reader_icons.h"
#include "modules/shelf/presentation/widgets/reader_loading_view.h"
#include "modules/shelf/presentation/widgets/reader_menu_button.h"
#include "modules/shelf/presentation/widgets/reader_page_badges.h"
#include "modules/shelf/presentation/widgets/reader_side_menu.h"
#include "modules/shelf/presentation/widgets/reader_top_bar.h"
#include "modules/shelf/presentation/widgets/reader_zoom_view.h"
#include "modules/shelf/presentation/widgets/thumbnail_strip.h"
#include "shared/widgets/custom_dialog.h"
#include "shared/widgets/page_flip/page_flip_widget.h"

#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/images/image_heap_release.h"
#include "platform/images/network_image_loader.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <QDir>
#include <QEasingCurve>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace lumaret {

namespace {

using std::chrono::milliseconds;

constexpr int kLowEndImageCount = 30;
constexpr qint64 kLowEndImageBytes = 41'943'040;

const QString kConnectionMessage =
    QStringLiteral("ไม่สามารถเชื่อมต่อเซิร์ฟเวอร์ได้ กรุณาตรวจสอบการเชื่อมต่ออินเทอร์เน็ตของคุณและลองใหม่อีกครั้ง");
const QString kNoMessage = QStringLiteral("ไม่สามารถโหลดเนื้อหาหนังสือได้ กรุณาลองใหม่อีกครั้ง (404)");
const QString kZeroPages = QStringLiteral("พบว่าหนังสือมี 0 หน้า");

// The top bar hides 100 px above the top edge, the thumbnail strip 130 px below the bottom edge.
constexpr int kTopBarHiddenOffset = 100;
constexpr int kStripHiddenOffset = 130;
constexpr int kSlideMs = 400;
// The key of a page's or a spread's element; the flip view names the widgets it holds itself.
constexpr const char* kElementKey = "elementKey";
constexpr int kMenuInset = 20;
constexpr int kPanelInset = 16;
constexpr int kPanelShadow = 8;
// The longest the thumbnails wait for the page being opened.
constexpr milliseconds kOpeningHoldLimit{1000};
// A wait that no later change cancels.
const std::uint64_t kNoGeneration = 0;

// A wait on the clock that ends the way a single-shot timer fires: the action runs only while the
// page lives and the generation it was started with is still the current one.
QCoro::Task<> runLater(QPointer<ZiduvarAzUveRodPage> page, const std::uint64_t* generation,
                       std::uint64_t started, milliseconds delay, std::function<void()> action) {
    auto waiting = Clock::current().sleep(delay);
    co_await std::move(waiting);
    if (!page || *generation != started)
        co_return;
    action();
}

} // namespace

ZiduvarAzUveRodPage::ZiduvarAzUveRodPage(BookRecord book, bool forceLandscape, QWidget* parent)
    : QWidget(parent), _book(std::move(book)), _forceLandscape(forceLandscape) {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("lumaret--ZiduvarAzUveRodPage { background: black; }"));
    // The last book's pages are about to be replaced by this one's: the heap keeps what they
    // left for it, rather than handing it back while this book asks for it again (its own close
    // asks for a release).
    ImageHeapRelease::cancelPending();

    // 1. The full-screen system mode has no meaning in a desktop window.
    // 2–3. The media controller and its autoplay-finished handler.
    _registerMediaController();
    // 4. The book's controller: registering it runs its onInit (last access, cache upkeep). There is
    // one open book at a time: ShelfModule::openReader opens no second page while it is registered.
    _readerController = Registry::instance().put(std::make_unique<BookReaderController>(_book));
    // 5. The zoom view's listener is attached when the reading view is made.
    // 6. The landscape flag; the orientation requests of step 7 have no effect on a desktop window.
    LandscapeLock::setLandscapeLocked(_forceLandscape ||
                                      AppConfig::isLandscapeOnlyBook(QJsonValue(_book.json())));

    // 8. The loading view (with its pulse) until the page map is known.
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    _loadingView = new ReaderLoadingView(*_readerController, this);
    connect(_loadingView, &ReaderLoadingView::backRequested, this, [this] { _onBack(); });
    _stack->addWidget(_loadingView);

    // 10. Pause and resume with the application.
    _lifecycle = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                         &ZiduvarAzUveRodPage::_onApplicationStateChanged);
    // 9. The opening sequence, not awaited; started from the event loop, so that whoever opened the
    // page has connected to it (a cached book can open without ever waiting).
    QMetaObject::invokeMethod(
        this, [this] { fireAndForget(_initializeBook(), QStringLiteral("reader opening")); },
        Qt::QueuedConnection);
}

ZiduvarAzUveRodPage::~ZiduvarAzUveRodPage() {
    _mounted = false;
    // 1. Timers: every pending wait finds its generation gone.
    ++_settleGeneration;
    ++_hideGeneration;
    ++_autoFlipGeneration;
    // 2–3. Subscriptions and the application's activity.
    disconnect(_progressSubscription);
    disconnect(_runningSubscription);
    disconnect(_autoplayFinishedSubscription);
    disconnect(_lifecycle);
    ++_orientationGeneration;
    // 4. The views go before the controller whose values they read.
    delete _readingView;
    _readingView = nullptr;
    _flipView = nullptr;
    _zoomView = nullptr;
    _topBar = nullptr;
    _autoFlipPanel = nullptr;
    _thumbnails = nullptr;
    _downloadBar = nullptr;
    _menuButton = nullptr;
    _sideMenu = nullptr;
    delete _loadingView;
    _loadingView = nullptr;
    // What the reader asked for and no longer needs: its page images from the server and from
    // the book's folders (their transfers and their decodes, queued or running, so nothing of
    // them lands in the decoded-image cache once it is cleared below), and the opening's file
    // requests (the whole-book download stops by itself at its next batch).
    NetworkImageLoader& images = NetworkImageLoader::current();
    const QString pageImages = _getUrlForPage(0);
    images.cancelLoads(pageImages.left(pageImages.lastIndexOf(QLatin1Char('/')) + 1));
    if (_basePath && !_basePath->isEmpty() && _readerController) {
        for (const QString& folder : PageImageLocator::folderNames(_readerController->bookId()))
            images.cancelLoads(
                QUrl::fromLocalFile(QDir(*_basePath).filePath(folder) + QLatin1Char('/')).toString());
    }
    if (_readerController && _readerController->prefetchManager)
        _readerController->prefetchManager->cancelOpeningRequests();
    // 5–6. Media stop; both controllers leave the registry.
    _stopAllMedia();
    _releaseMediaController();
    if (_readerController) {
        // 8. The placeholder worker, before its controller goes.
        _readerController->ocrWorker.dispose();
        if (Registry::instance().tryFind<BookReaderController>() == _readerController)
            Registry::instance().remove<BookReaderController>();
        _readerController = nullptr;
    }
    // 7.
    LandscapeLock::setLandscapeLocked(false);
    // 10. The decoded pages of this book.
    images.clearMemory();
}

BookMediaController* ZiduvarAzUveRodPage::mediaController() const {
    return _mediaController.data();
}

// --- Opening ---

bool ZiduvarAzUveRodPage::_closed(const QPointer<ZiduvarAzUveRodPage>& self) {
    return !self || !self->_mounted || !self->_readerController;
}

QCoro::Task<> ZiduvarAzUveRodPage::_checkDeviceSpec() {
    QPointer<ZiduvarAzUveRodPage> self(this);
    auto asking = DeviceUtil::isLowEndDevice();
    const bool lowEnd = co_await std::move(asking);
    if (!self)
        co_return;
    _isLowEndDevice = lowEnd;
    if (_mediaController)
        _mediaController->lowEndMode = lowEnd;
}

QCoro::Task<> ZiduvarAzUveRodPage::_initializeBook() {
    QPointer<ZiduvarAzUveRodPage> self(this);
    // 1.
    auto checking = _checkDeviceSpec();
    co_await std::move(checking);
    if (_closed(self))
        co_return;
    // 2.
    auto resolving = BookDownloadService::basePath();
    const QString base = co_await std::move(resolving);
    if (_closed(self))
        co_return;
    StateSafeSetState::safeSetState(self, [&] { _basePath = base; });
    // 3.
    if (_isLowEndDevice)
        NetworkImageLoader::current().setLimits(kLowEndImageCount, kLowEndImageBytes);
    // The page the book opens at decodes from the cache while the page map is read and the view is
    // built; its widget then finds it decoded.
    BookPageImage::startCachedDecode(
        _readerController->readingPage.value(), _getUrlForPage(_readerController->readingPage.value()),
        BookPageImage::Source{base, _readerController->bookId(), _isLowEndDevice});
    // 4. Not awaited.
    const QString bookId = _readerController->bookId();
    const QString title = _book.title();
    fireAndForget(AnalyticsService::logOpenBook(bookId, title), QStringLiteral("open_book"));
    fireAndForget(AnalyticsService::logScreenView(QString::fromLatin1(kScreenClass), title),
                  QStringLiteral("screen view"));
    // 5. The orientation requests have no effect on a desktop window.

    // 6.
    auto parsing = _readerController->parseBookXml();
    const std::optional<int> count = co_await std::move(parsing);
    if (_closed(self))
        co_return;
    // 7.
    if (!count || *count == 0) {
        const QString message = _readerController->loadError.value_or(
            count ? kZeroPages : QString::fromUtf8(BookReaderController::kServerMessage));
        _phase = Phase::Failed;
        _showErrorDialog(message);
        _openingFinished = true;
        emit openingFinished();
        co_return;
    }
    // 8.
    StateSafeSetState::safeSetState(self, [&] { _showReadingView(); });

    // 9. Each load reports its own failure and leaves the rest of the opening going.
    auto notes = _readerController->loadNotesFromDB();
    co_await std::move(notes);
    if (_closed(self))
        co_return;
    auto bookmarks = _readerController->loadBookmarksFromDB();
    co_await std::move(bookmarks);
    if (_closed(self))
        co_return;
    auto highlights = _readerController->loadHighlightsFromDB();
    co_await std::move(highlights);
    if (_closed(self))
        co_return;

    // 10.
    _readerController->prefetchManager = std::make_unique<SlidingPrefetchManager>(
        bookId, _readerController->pageMetadata, [self] { return self && self->_mounted; },
        _readerController->downloadService, _isLowEndDevice);
    SlidingPrefetchManager& prefetch = *_readerController->prefetchManager;
    // 11.
    auto firstPage = prefetch.prefetchPage();
    co_await std::move(firstPage);
    if (_closed(self))
        co_return;
    fireAndForget(_readerController->prefetchManager->prefetchSlidingWindow(0),
                  QStringLiteral("page prefetch"));
    // 12.
    _updateImageSizesNear(_readerController->readingPage.value());
    // 13–14.
    auto media = _startMedia();
    co_await std::move(media);
    if (_closed(self))
        co_return;
    // 15.
    _startHideTimer();
    // 16. The download's progress mirrored into the controller, present values included.
    SlidingPrefetchManager& manager = *_readerController->prefetchManager;
    BookReaderController* reader = _readerController;
    _progressSubscription =
        manager.fullDownloadProgress.subscribe(this, [reader](double v) { reader->fullBookProgress.set(v); });
    _runningSubscription =
        manager.isFullDownloading.subscribe(this, [reader](bool v) { reader->isFullBookDownloading.set(v); });
    reader->fullBookProgress.set(manager.fullDownloadProgress.value());
    reader->isFullBookDownloading.set(manager.isFullDownloading.value());
    // 17.
    auto asking = _readerController->isBookFullyDownloaded();
    const bool fullyDownloaded = co_await std::move(asking);
    if (_closed(self))
        co_return;
    if (fullyDownloaded) {
        auto verifying = _verifyCacheIntegrity(bookId);
        const bool intact = co_await std::move(verifying);
        if (_closed(self))
            co_return;
        if (intact) {
            _readerController->fullBookProgress.set(1.0);
            _readerController->isFullBookDownloading.set(false);
        } else {
            auto resetting = _readerController->resetDownloadStatus();
            co_await std::move(resetting);
            if (_closed(self))
                co_return;
            auto starting = _startFullBookDownload();
            co_await std::move(starting);
        }
    } else {
        auto starting = _startFullBookDownload();
        co_await std::move(starting);
    }
    if (self) {
        _openingFinished = true;
        emit openingFinished();
    }
}

QCoro::Task<> ZiduvarAzUveRodPage::_startFullBookDownload() {
    if (_readerController && _readerController->prefetchManager)
        _readerController->prefetchManager->startFullBookDownload(_readerController->totalPages.value_or(0));
    co_return;
}

QCoro::Task<bool> ZiduvarAzUveRodPage::_verifyCacheIntegrity(QString bookId) {
    try {
        const std::optional<QString> folder = BookCacheLocation::bookFolder(bookId);
        if (!folder || !QFileInfo(*folder).isDir())
            co_return false;
        const QDir dir(*folder);
        // The manifest may have come under the book code's own name.
        if (!dir.exists(QStringLiteral("pages.xml")) && !dir.exists(bookId + QStringLiteral(".xml")))
            co_return false;
        const int total = _readerController ? _readerController->totalPages.value_or(0) : 0;
        if (total < 1)
            co_return false;
        for (const int page : {0, total / 2, total - 1}) {
            const QString data = _readerController->pageMetadata.value(page).value(QStringLiteral("fdata"));
            if (data.isEmpty())
                continue;
            if (!BookCacheLocation::isSafeComponent(data) || !dir.exists(data))
                co_return false;
        }
        co_return true;
    } catch (...) {
        co_return false;
    }
}

void ZiduvarAzUveRodPage::_showErrorDialog(std::optional<QString> message, bool networkFailure) {
    if (!_mounted)
        return;
    const QString title = networkFailure ? QStringLiteral("Connection Error") : QStringLiteral("Error");
    const QColor colour = networkFailure ? QColor(0xFF, 0x98, 0x00) : QColor(0xF4, 0x43, 0x36);
    const QIcon icon = ReaderIcons::make(
        networkFailure ? QStringLiteral("wifi_off") : QStringLiteral("error_outline"), colour, 48);
    const QString text = networkFailure ? kConnectionMessage : message.value_or(kNoMessage);
    CustomDialog::showConfirmDialog(QStringLiteral("ตกลง"), icon, colour, text,
                                    &ZiduvarAzUveRodPage::_backToShelf, title);
}

void ZiduvarAzUveRodPage::_backToShelf() {
    NavigationService::current().offAllNamed(QStringLiteral("/shelf"));
}

void ZiduvarAzUveRodPage::_onApplicationStateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) {
        _resumeAllMedia();
        if (_isAutoFlipEnabled)
            _startAutoFlipTimer();
        return;
    }
    if (state == Qt::ApplicationInactive || state == Qt::ApplicationHidden ||
        state == Qt::ApplicationSuspended) {
        _pauseAllMedia();
        if (_isAutoFlipEnabled)
            ++_autoFlipGeneration;
    }
}

// --- Reading view ---

void ZiduvarAzUveRodPage::_showReadingView() {
    _phase = Phase::Reading;
    _lastOrientationLandscape = width() > height();
    _readingView = new QWidget(this);
    _readingView->setAttribute(Qt::WA_StyledBackground);
    // Scoped to the view itself: a bare rule would paint every control over the pages black.
    _readingView->setObjectName(QStringLiteral("readingView"));
    _readingView->setStyleSheet(QStringLiteral("#readingView { background: black; }"));
    _readingView->installEventFilter(this);
    auto* layout = new QVBoxLayout(_readingView);
    layout->setContentsMargins(0, 0, 0, 0);

    // 1. The pages: the flip view inside the zoom view.
    _zoomView = new ReaderZoomView(_readingView);
    _zoomView->setMaxScale(LandscapeLock::landscapeLocked() ? 1.0 : 4.0);
    _zoomView->setInteractive(!LandscapeLock::landscapeLocked() && !_isPenMode && !_isEraserMode);
    BookReaderController* reader = _readerController;
    connect(_zoomView, &ReaderZoomView::transformChanged, this, [reader](double scale) {
        const bool zoomed = scale > 1.05;
        if (reader->isZoomed.value() != zoomed)
            reader->isZoomed.set(zoomed);
    });
    _sizeMeter = new PageSizeMeter(
        *_readerController, [this] { return _basePath.value_or(QString()); }, _isLowEndDevice, this);
    // The pages beneath the opening one wait until the frame that holds it has been painted.
    _decodeHold = new PageDecodeHold(this);
    _decodeHold->hold();
    _openingFlipIndex = _originalPageToWidgetIndex(_readerController->readingPage.value());
    // A jump made meanwhile leads to the page being read: that one never waits.
    _readerController->readingPage.subscribe(_decodeHold, [this](int) { _releaseReadingPageHold(); });
    _flipView = new PageFlipWidget(_flipOptions());
    _flipView->setZoomSource(&_readerController->isZoomed);
    _flipView->setCursor(_isPenMode || _isEraserMode ? Qt::CrossCursor : Qt::ArrowCursor);
    _zoomView->setContent(_flipView);
    layout->addWidget(_zoomView);
    // 2–6. The controls over the pages.
    _buildControls();

    _stack->addWidget(_readingView);
    _stack->setCurrentWidget(_readingView);
    _layoutControls(false);
    // A second at most, whatever holds up the opening page's frame.
    QPointer<ZiduvarAzUveRodPage> self(this);
    fireAndForget(runLater(self, &kNoGeneration, 0, kOpeningHoldLimit,
                           [self] {
                               if (self)
                                   self->_releaseOpeningHolds();
                           }),
                  QStringLiteral("opening holds"));
}

void ZiduvarAzUveRodPage::_buildControls() {
    BookReaderController* reader = _readerController;
    const bool locked = LandscapeLock::landscapeLocked();

    // 2. The top bar.
    _topBar = new ReaderTopBar(_book.title(), locked, _readingView);
    if (_mediaController)
        _topBar->setVideoAutoplay(_mediaController->videoAutoplayEnabled.value());
    connect(_topBar, &ReaderTopBar::backRequested, this, [this] { _onBack(); });
    connect(_topBar, &ReaderTopBar::videoAutoplayPressed, this, [this] { _onVideoAutoplayPressed(); });
    connect(_topBar, &ReaderTopBar::autoFlipPressed, this, [this] { _onAutoFlipPressed(); });
    connect(_topBar, &ReaderTopBar::notePressed, this, [this] { _openNoteSheet(); });
    connect(_topBar, &ReaderTopBar::sideMenuPressed, this, [this] { _openSideMenu(); });
    connect(_topBar, &ReaderTopBar::bookmarkPressed, this, [this] { _toggleBookmark(); });
    _topBarSlide = new QPropertyAnimation(_topBar, "pos", this);
    _topBarSlide->setDuration(kSlideMs);
    _topBarSlide->setEasingCurve(QEasingCurve::OutCubic);

    // 3. The auto-flip panel.
    _autoFlipPanel = new AutoFlipPanel(_readingView);
    connect(_autoFlipPanel, &AutoFlipPanel::closeRequested, this, [this] {
        const QPointer<ZiduvarAzUveRodPage> self(this);
        StateSafeSetState::safeSetState(self, [&] { _showAutoFlipPanel = false; });
        if (self)
            self->_layoutControls(false);
    });
    connect(_autoFlipPanel, &AutoFlipPanel::autoFlipToggled, this, [this](bool on) {
        _startHideTimer();
        _toggleAutoFlip(on);
    });

    // 4. The thumbnail strip.
    if (_shouldShowThumbnail()) {
        QPointer<ZiduvarAzUveRodPage> self(this);
        const bool digital = _isDigitalBook();
        _thumbnails = new ThumbnailStrip(
            reader->totalPages.value_or(0),
            [self](int page) -> QWidget* { return self ? self->_buildThumbnailImage(page) : nullptr; },
            [reader, digital](int page) { return ReaderPageBadges::of(*reader, page, digital); },
            _readingView);
        _thumbnails->setReadingPage(reader->readingPage.value());
        // The page being opened decodes first; the thumbnails follow once the frame that shows
        // it (or its broken mark) is painted.
        _thumbnails->holdImages();
        connect(_thumbnails, &ThumbnailStrip::pageTapped, this, [this](int page) { _jumpToPage(page); });
        _stripSlide = new QPropertyAnimation(_thumbnails, "pos", this);
        _stripSlide->setDuration(kSlideMs);
        _stripSlide->setEasingCurve(QEasingCurve::OutCubic);
    }

    // 5. The whole-book download bar.
    _downloadBar = new FullBookDownloadBar(_readingView);

    // 6. The menu button with the badge pill.
    _menuButton = new ReaderMenuButton(_readingView);
    connect(_menuButton, &ReaderMenuButton::pressed, this, [this] { _toggleControls(); });

    // The side menu, the screen's end drawer, opened only by its button; its jumps arrive and
    // settle like a thumbnail jump.
    if (!locked) {
        _sideMenu = new ReaderSideMenu(*reader, _readingView);
        QPointer<ZiduvarAzUveRodPage> self(this);
        _sideMenu->setPageImageFactory(
            [self](int page) -> QWidget* { return self ? self->_buildThumbnailImage(page) : nullptr; });
        connect(_sideMenu, &ReaderSideMenu::jumpRequested, this,
                [this](int page, ReaderSideMenu::JumpSource) { _jumpToPage(page); });
    }

    // The live parts follow the values they show.
    const auto refresh = [this] { _refreshLiveParts(); };
    reader->readingPage.subscribe(this, [refresh](int) { refresh(); });
    reader->bookmarkedPages.subscribe(this, [refresh](const QSet<int>&) { refresh(); });
    reader->pageNotes.subscribe(this, [refresh](const QMap<int, QList<NoteRow>>&) { refresh(); });
    reader->pageMedia.subscribe(this, [refresh](const QMap<int, QList<MediaSection>>&) { refresh(); });
    reader->fullBookProgress.subscribe(this, [this](double) { _layoutControls(false); });
    reader->isFullBookDownloading.subscribe(this, [this](bool) { _layoutControls(false); });
    if (_mediaController)
        _mediaController->videoAutoplayEnabled.subscribe(
            _topBar, [bar = _topBar](bool on) { bar->setVideoAutoplay(on); });
    _refreshLiveParts();
}

// Places the controls for the present state: shown, the top bar at the top edge and the strip at
// the bottom one; hidden, both slid off the view and the menu button in their place.
void ZiduvarAzUveRodPage::_layoutControls(bool animate) {
    if (!_readingView || !_topBar)
        return;
    const int w = _readingView->width();
    const int h = _readingView->height();
    _topBar->resize(w, ReaderTopBar::kHeight);
    _slide(_topBar, _topBarSlide, QPoint(0, _showControls ? 0 : -kTopBarHiddenOffset), animate);
    _topBar->raise();

    _autoFlipPanel->adjustSize();
    _autoFlipPanel->move(w - kPanelInset - AutoFlipPanel::kWidth - kPanelShadow,
                         ReaderTopBar::kHeight + 8 - kPanelShadow);
    _autoFlipPanel->setAutoFlipEnabled(_isAutoFlipEnabled);
    _autoFlipPanel->setVisible(_showControls && _showAutoFlipPanel);
    _autoFlipPanel->raise();

    if (_thumbnails) {
        _thumbnails->resize(w, ThumbnailStrip::kHeight);
        _slide(_thumbnails, _stripSlide,
               QPoint(0, h - ThumbnailStrip::kHeight + (_showControls ? 0 : kStripHiddenOffset)), animate);
        _thumbnails->show();
        _thumbnails->raise();
    }

    const bool downloading =
        _readerController->isFullBookDownloading.value() && _readerController->fullBookProgress.value() < 1.0;
    _downloadBar->setProgress(_readerController->fullBookProgress.value());
    _downloadBar->resize(w, FullBookDownloadBar::kHeight);
    const int lift = _showControls && _thumbnails ? kStripHiddenOffset : 0;
    _downloadBar->move(0, h - FullBookDownloadBar::kHeight - lift);
    _downloadBar->setVisible(downloading);
    _downloadBar->raise();

    _menuButton->move(kMenuInset, kMenuInset - 3);
    _menuButton->setShown(!_showControls, animate);
    _menuButton->show();
    _menuButton->raise();
    if (_sideMenu)
        _sideMenu->raise();
}

void ZiduvarAzUveRodPage::_slide(QWidget* widget, QPropertyAnimation* animation, QPoint to, bool animate) {
    widget->show();
    if (!animation || !animate) {
        if (animation)
            animation->stop();
        widget->move(to);
        return;
    }
    if (animation->state() == QAbstractAnimation::Running && animation->endValue().toPoint() == to)
        return;
    animation->stop();
    animation->setStartValue(widget->pos());
    animation->setEndValue(to);
    animation->start();
}

void ZiduvarAzUveRodPage::_refreshLiveParts() {
    if (!_readerController || !_topBar)
        return;
    const int page = _readerController->readingPage.value();
    _topBar->setBookmarked(_readerController->bookmarkedPages.value().contains(page));
    _topBar->setAutoFlipEnabled(_isAutoFlipEnabled);
    if (_thumbnails) {
        _thumbnails->setReadingPage(page);
        _thumbnails->refresh();
    }
    _menuButton->setBadges(ReaderPageBadges::of(*_readerController, page, _isDigitalBook()));
}

bool ZiduvarAzUveRodPage::_isDigitalBook() const {
    return AppConfig::isLandscapeOnlyBook(QJsonValue(_book.json()));
}

bool ZiduvarAzUveRodPage::_shouldShowThumbnail() const {
    return !_isDigitalBook();
}

QWidget* ZiduvarAzUveRodPage::_buildThumbnailImage(int page) {
    if (!_readerController)
        return nullptr;
    auto* image =
        new BookPageImage(page, _getUrlForPage(page),
                          BookPageImage::Source{_basePath.value_or(QString()), _readerController->bookId(),
                                                _isLowEndDevice, BookPageImage::Role::Thumbnail});
    _retryWhenFileArrives(image);
    return image;
}

void ZiduvarAzUveRodPage::_retryWhenFileArrives(BookPageImage* image) {
    QPointer<BookPageImage> shown(image);
    const QString bookId = _readerController->bookId();
    const QString imageName = PageImageLocator::imageName(image->pageIndex());
    connect(&_readerController->downloadService, &BookDownloadService::fileArrived, image,
            [shown, bookId, imageName](const QString& book, const QString& file) {
                if (shown && book == bookId && file == imageName)
                    shown->retryFromCache();
            });
}

void ZiduvarAzUveRodPage::_onBack() {
    _stopAllMedia();
    NavigationService::current().back();
}

bool ZiduvarAzUveRodPage::handleBackRequest() {
    if (_sideMenu && _sideMenu->isOpen()) {
        _sideMenu->close();
        return true;
    }
    _stopAllMedia();
    return false;
}

void ZiduvarAzUveRodPage::_onVideoAutoplayPressed() {
    _startHideTimer();
    if (!_mediaController)
        return;
    const bool on = !_mediaController->videoAutoplayEnabled.value();
    // The controller stores the switch, then plays the page's videos or stops everything.
    fireAndForget(_mediaController->setVideoAutoplay(on), QStringLiteral("video autoplay switch"));
}

void ZiduvarAzUveRodPage::_onAutoFlipPressed() {
    _startHideTimer();
    StateSafeSetState::safeSetState(QPointer<ZiduvarAzUveRodPage>(this),
                                    [&] { _showAutoFlipPanel = !_showAutoFlipPanel; });
    _layoutControls(false);
}

bool ZiduvarAzUveRodPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _readingView && event->type() == QEvent::Resize)
        _layoutControls(false);
    return QWidget::eventFilter(watched, event);
}

PageFlipOptions ZiduvarAzUveRodPage::_flipOptions() {
    PageFlipOptions options;
    options.backgroundColor = Qt::transparent;
    options.pages = _buildPagesWithCount(_readerController->totalPages.value_or(0));
    options.turnDuration = milliseconds(450);
    options.startIndex = std::clamp(_originalPageToWidgetIndex(_readerController->readingPage.value()), 0,
                                    std::max(0, static_cast<int>(options.pages.size()) - 1));
    options.endPage = [this] { return _buildLastPage(); };
    options.forwardCutoff = 0.8;
    options.backwardCutoff = 0.1;
    options.onPageFlipped = [self = QPointer<ZiduvarAzUveRodPage>(this)](int index) {
        if (self)
            self->_onPageFlipped(index);
    };
    return options;
}

QList<PageFactory> ZiduvarAzUveRodPage::_buildPagesWithCount(int count) {
    QList<PageFactory> pages;
    QPointer<ZiduvarAzUveRodPage> self(this);
    if (!_isDoublePageMode()) {
        for (int p = 0; p < count; ++p)
            pages.append([self, p]() -> QWidget* { return self ? self->_buildPage(p) : new QWidget; });
        return pages;
    }
    // A spread shows pages 2i and 2i + 1 side by side; an odd book ends on a blank right half.
    for (int i = 0; i < (count + 1) / 2; ++i) {
        pages.append([self, i, count]() -> QWidget* {
            auto* spread = new QWidget;
            if (self && self->_readerController)
                spread->setProperty(
                    kElementKey,
                    QStringLiteral("double_page_%1_%2").arg(self->_readerController->bookId()).arg(i));
            auto* row = new QHBoxLayout(spread);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            if (!self)
                return spread;
            row->addWidget(self->_buildPage(2 * i), 1);
            if (2 * i + 1 < count) {
                row->addWidget(self->_buildPage(2 * i + 1), 1);
            } else {
                auto* blank = new QWidget;
                blank->setAttribute(Qt::WA_StyledBackground);
                blank->setStyleSheet(QStringLiteral("background: white;"));
                row->addWidget(blank, 1);
            }
            return spread;
        });
    }
    return pages;
}

QWidget* ZiduvarAzUveRodPage::_buildPage(int page) {
    if (!_readerController)
        return new QWidget;
    // The drawing page: the page image, the page's media areas over it, its highlights on top.
    const QString url = _getUrlForPage(page);
    const QString bookId = _readerController->bookId();
    // Pages outside the opening frame wait for it (a page built later finds the hold released).
    const bool opening = _originalPageToWidgetIndex(page) == _openingFlipIndex;
    auto* image = new BookPageImage(page, url,
                                    BookPageImage::Source{_basePath.value_or(QString()), bookId,
                                                          _isLowEndDevice, BookPageImage::Role::Page,
                                                          opening ? nullptr : _decodeHold.data()});
    QPointer<ZiduvarAzUveRodPage> self(this);
    connect(image, &BookPageImage::imageFailed, this, [self](int p, bool connection, const QString& error) {
        if (self)
            self->_handleImageError(p, connection, error);
    });
    connect(image, &BookPageImage::framePainted, this, [self](int p) {
        if (self && self->_readerController && p == self->_readerController->readingPage.value())
            self->_releaseOpeningHolds();
    });
    _retryWhenFileArrives(image);
    auto* media =
        new MediaOverlayLayer(_mediaController, page, bookId, MediaOverlayGeometry::isDigitalBook(_book));
    BookReaderController* reader = _readerController;
    const auto sectionsOf = [reader, page, media] {
        media->setSections(reader->pageMedia.value().value(page));
    };
    const auto ratioOf = [reader, page, media] {
        const QMap<int, double>& ratios = reader->pageAspectRatios.value();
        media->setAspectRatio(ratios.contains(page) ? std::optional<double>(ratios.value(page))
                                                    : std::nullopt);
    };
    ratioOf();
    sectionsOf();
    reader->pageMedia.subscribe(media, [sectionsOf](const QMap<int, QList<MediaSection>>&) { sectionsOf(); });
    reader->pageAspectRatios.subscribe(media, [ratioOf](const QMap<int, double>&) { ratioOf(); });
    auto* drawing = new ReaderDrawingPage(page, image, media);
    drawing->setProperty(kElementKey, QStringLiteral("page_%1_%2").arg(bookId).arg(page));
    if (QWidget* highlights = _buildHighlightLayer(page))
        drawing->setHighlightLayer(highlights);
    if (_sizeMeter)
        _sizeMeter->measure(url, page);
    return drawing;
}

// The page's stored highlight strokes; nothing in the reading view opens the pen, so the layer
// has no drawing session and lets every pointer through.
QWidget* ZiduvarAzUveRodPage::_buildHighlightLayer(int page) {
    if (!_readerController)
        return nullptr;
    return new HighlightLayer(*_readerController, page);
}

QWidget* ZiduvarAzUveRodPage::_buildLastPage() {
    auto* page = new QWidget;
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("background: white;"));
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    auto* icon = new QLabel(page);
    icon->setPixmap(
        ReaderIcons::make(QStringLiteral("check_circle"), QColor(0x4C, 0xAF, 0x50), 80).pixmap(80, 80));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addSpacing(20);
    auto* text = new QLabel(QStringLiteral("คุณได้อ่านจบเล่มแล้ว"), page);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: #212121; font-size: 24px; font-weight: bold;"));
    column->addWidget(text);
    column->addStretch(1);
    return page;
}

QString ZiduvarAzUveRodPage::_getUrlForPage(int page) const {
    return PageImageLocator::urlForPage(_book.code(), page);
}

void ZiduvarAzUveRodPage::_releaseReadingPageHold() {
    if (!_decodeHold || !_decodeHold->isHeld() || !_readerController)
        return;
    const int first =
        _widgetIndexToOriginalPage(_originalPageToWidgetIndex(_readerController->readingPage.value()));
    _decodeHold->releasePage(first);
    if (_isDoublePageMode())
        _decodeHold->releasePage(first + 1);
}

void ZiduvarAzUveRodPage::_releaseOpeningHolds() {
    if (_thumbnails)
        _thumbnails->releaseImages();
    if (_decodeHold)
        _decodeHold->release();
}

void ZiduvarAzUveRodPage::_handleImageError(int page, bool connectionFailure, const QString& error) {
    if (!_readerController || page != _readerController->readingPage.value() || _errorDialogShown)
        return;
    _errorDialogShown = true;
    // The page index, 0 for the first page: the number the reader's logs and records use.
    const QString message = QStringLiteral("Image Load Error at page %1: %2").arg(page).arg(error);
    // After the current frame, outside the image's own signal.
    QPointer<ZiduvarAzUveRodPage> self(this);
    QTimer::singleShot(0, this, [self, message, connectionFailure] {
        if (self)
            self->_showErrorDialog(message, connectionFailure);
    });
}

void ZiduvarAzUveRodPage::_updateImageSizesNear(int page) {
    if (_sizeMeter)
        _sizeMeter->measureNear(page);
}

void ZiduvarAzUveRodPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _applyShapeChange();
}

void ZiduvarAzUveRodPage::_applyShapeChange() {
    if (!_flipView || !_readerController)
        return;
    const bool landscape = width() > height();
    if (_lastOrientationLandscape == landscape)
        return;
    const bool wasDouble = _lastOrientationLandscape.value_or(false) && !LandscapeLock::landscapeLocked();
    // 1.
    _stopAllMedia();
    // 3.
    _lastOrientationLandscape = landscape;
    // 4. The reading page under the new mode: entering spreads rounds an odd page down to its left page.
    const int page = _readerController->readingPage.value();
    if (_isDoublePageMode() != wasDouble)
        _readerController->updatePage(_widgetIndexToOriginalPage(_originalPageToWidgetIndex(page)));
    // 5.
    _resetZoom();
    // 2. Every page is built again for the new layout, with the reading page on top.
    _flipView->setOptions(_flipOptions());
    // 6. The media of the page in the new layout, once the window has stopped changing.
    const std::uint64_t started = ++_orientationGeneration;
    QPointer<ZiduvarAzUveRodPage> self(this);
    fireAndForget(runLater(self, &_orientationGeneration, started, milliseconds(400),
                           [self] {
                               if (self->_mounted && self->_readerController)
                                   fireAndForget(
                                       self->_scanMediaForPage(self->_readerController->readingPage.value()),
                                       QStringLiteral("media scan"));
                           }),
                  QStringLiteral("reader orientation"));
}

void ZiduvarAzUveRodPage::_resetZoom() {
    if (_zoomView)
        _zoomView->resetTransform();
    if (_readerController)
        _readerController->isZoomed.set(false);
}

// --- Navigation ---

bool ZiduvarAzUveRodPage::_isDoublePageMode() const {
    return !LandscapeLock::landscapeLocked() && width() > height();
}

int ZiduvarAzUveRodPage::_originalPageToWidgetIndex(int page) const {
    return _isDoublePageMode() ? page / 2 : page;
}

int ZiduvarAzUveRodPage::_widgetIndexToOriginalPage(int index) const {
    return _isDoublePageMode() ? 2 * index : index;
}

void ZiduvarAzUveRodPage::_onPageFlipped(int index) {
    if (!_mounted || !_readerController)
        return;
    const int page = _widgetIndexToOriginalPage(index);
    if (_isJumping) {
        // Turns reported while a jump is under way are ignored; the jump's own page is its arrival.
        if (page == _readerController->readingPage.value())
            _jumpArrival(page);
        return;
    }
    if (page != _readerController->readingPage.value()) {
        ++_autoFlipGeneration;
        _resetZoom();
        _stopAllMedia();
        StateSafeSetState::safeSetState(QPointer<ZiduvarAzUveRodPage>(this),
                                        [&] { _readerController->updatePage(page); });
        _updateImageSizesNear(page);
        _startSettleTimer(page, true);
    } else if (!_settleStarted) {
        _startSettleTimer(page, false);
    }
}

void ZiduvarAzUveRodPage::_startSettleTimer(int page, bool withAnalytics) {
    _settleStarted = true;
    const std::uint64_t started = ++_settleGeneration;
    const milliseconds delay(withAnalytics && _isLowEndDevice ? 1200 : 500);
    QPointer<ZiduvarAzUveRodPage> self(this);
    fireAndForget(runLater(self, &_settleGeneration, started, delay,
                           [self, page, withAnalytics] { self->_settle(page, withAnalytics); }),
                  QStringLiteral("reader settle"));
}

void ZiduvarAzUveRodPage::_settle(int page, bool withAnalytics) {
    if (!_mounted || !_readerController || _readerController->readingPage.value() != page)
        return;
    // 1.
    if (_readerController->prefetchManager)
        fireAndForget(_readerController->prefetchManager->prefetchSlidingWindow(page),
                      QStringLiteral("page prefetch"));
    // 2.
    fireAndForget(_scanMediaForPage(page), QStringLiteral("media scan"));
    // 3.
    _startAutoFlipTimer();
    // 4.
    if (withAnalytics) {
        fireAndForget(AnalyticsService::logEvent(QStringLiteral("read_page"),
                                                 {{QStringLiteral("book_id"), _readerController->bookId()},
                                                  {QStringLiteral("book_title"), _book.title()},
                                                  {QStringLiteral("page"), page + 1}}),
                      QStringLiteral("read_page"));
    }
}

void ZiduvarAzUveRodPage::_jumpToPage(int target) {
    if (!_mounted || !_readerController)
        return;
    // A page index from outside the flip view is held to the book.
    const int page = _readerController->clampPage(target);
    // 1–2.
    _stopAllMedia();
    _isJumping = true;
    // 3.
    StateSafeSetState::safeSetState(QPointer<ZiduvarAzUveRodPage>(this), [&] {
        _readerController->updatePage(page);
        _resetZoom();
    });
    // 4–5.
    _updateImageSizesNear(page);
    if (_flipView)
        _flipView->goToPage(_originalPageToWidgetIndex(page));
    // 6.
    ++_settleGeneration;
    _startHideTimer();
    // 7. goToPage does not report back, so the page arrives by itself.
    _jumpArrival(page);
}

void ZiduvarAzUveRodPage::_jumpArrival(int page) {
    _isJumping = false;
    _startSettleTimer(page, false);
}

void ZiduvarAzUveRodPage::_triggerNextPageFlip() {
    if (!_mounted || !_readerController)
        return;
    // 1.
    ++_autoFlipGeneration;
    // 2–3. The end page is never reached by itself.
    const int next = _readerController->readingPage.value() + (_isDoublePageMode() ? 2 : 1);
    if (next >= _readerController->totalPages.value_or(0)) {
        _toggleAutoFlip(false);
        return;
    }
    // 4.
    _stopAllMedia();
    _isJumping = true;
    // 5. The zoom stays as it is.
    StateSafeSetState::safeSetState(QPointer<ZiduvarAzUveRodPage>(this),
                                    [&] { _readerController->updatePage(next); });
    // 6–7.
    _updateImageSizesNear(next);
    if (_flipView)
        _flipView->goToPage(_originalPageToWidgetIndex(next));
    // 8.
    ++_settleGeneration;
    _startHideTimer();
    // 9.
    _jumpArrival(next);
}

void ZiduvarAzUveRodPage::_toggleAutoFlip(bool on) {
    StateSafeSetState::safeSetState(QPointer<ZiduvarAzUveRodPage>(this), [&] { _isAutoFlipEnabled = on; });
    if (on)
        _startAutoFlipTimer();
    else
        ++_autoFlipGeneration;
    if (_autoFlipPanel)
        _autoFlipPanel->setAutoFlipEnabled(on);
    if (_topBar)
        _topBar->setAutoFlipEnabled(on);
}

void ZiduvarAzUveRodPage::_startAutoFlipTimer() {
    const std::uint64_t started = ++_autoFlipGeneration;
    if (!_isAutoFlipEnabled)
        return;
    _autoFlipCountdown = _autoFlipInterval;
    fireAndForget(_runAutoFlipTimer(QPointer<ZiduvarAzUveRodPage>(this), started),
                  QStringLiteral("auto-flip"));
}

// The periodic countdown: one tick a second for as long as its generation is the current one.
QCoro::Task<> ZiduvarAzUveRodPage::_runAutoFlipTimer(QPointer<ZiduvarAzUveRodPage> self,
                                                     std::uint64_t started) {
    while (true) {
        auto waiting = Clock::current().sleep(milliseconds(1000));
        co_await std::move(waiting);
        if (!self || self->_autoFlipGeneration != started)
            co_return;
        if (!self->_mounted) {
            ++self->_autoFlipGeneration;
            co_return;
        }
        self->_onAutoFlipTick();
    }
}

void ZiduvarAzUveRodPage::_onAutoFlipTick() {
    if (!_readerController)
        return;
    // A video playing on the page being read, or in a wide window on a page beside it, holds the
    // countdown for this tick.
    const int page = _readerController->readingPage.value();
    const int total = _readerController->totalPages.value_or(0);
    QList<int> relevant{page};
    if (width() > height()) {
        if (page > 0)
            relevant << page - 1;
        if (page < total - 1)
            relevant << page + 1;
    }
    for (const int p : relevant) {
        if (_isVideoPlayingOn(p))
            return;
    }
    --_autoFlipCountdown;
    if (_autoFlipCountdown <= 0)
        _triggerNextPageFlip();
}

bool ZiduvarAzUveRodPage::_isVideoPlayingOn(int page) const {
    if (!_mediaController)
        return false;
    const QString name = _mediaController->activeMedia.value().value(page);
    if (name.isEmpty())
        return false;
    const std::shared_ptr<VideoPlayer> player =
        _mediaController->videoControllers.value().value(BookMediaController::mediaKey(page, name));
    return player && player->value().isPlaying;
}

void ZiduvarAzUveRodPage::_onAutoplayFinished(std::optional<int> page) {
    if (!page || !_mounted || !_readerController || !_isAutoFlipEnabled)
        return;
    const int reading = _readerController->readingPage.value();
    const bool beside = _isDoublePageMode() && (*page == reading + 1 || *page == reading - 1);
    if (*page == reading || beside)
        _triggerNextPageFlip();
}

void ZiduvarAzUveRodPage::_startHideTimer() {
    const std::uint64_t started = ++_hideGeneration;
    QPointer<ZiduvarAzUveRodPage> self(this);
    fireAndForget(runLater(self, &_hideGeneration, started, milliseconds(10'000),
                           [self] {
                               if (self->_mounted && self->_showControls) {
                                   StateSafeSetState::safeSetState(self,
                                                                   [&] { self->_showControls = false; });
                                   self->_layoutControls(true);
                               }
                           }),
                  QStringLiteral("reader controls"));
}

void ZiduvarAzUveRodPage::_toggleControls() {
    StateSafeSetState::safeSetState(QPointer<ZiduvarAzUveRodPage>(this),
                                    [&] { _showControls = !_showControls; });
    _layoutControls(true);
    if (_showControls)
        _startHideTimer();
}

// --- Annotations ---
// The note sheet, the bookmark toggle and the side menu are each reached through one function.

void ZiduvarAzUveRodPage::_openNoteSheet() {
    if (_readerController)
        NoteSheet::open(*_readerController);
}

void ZiduvarAzUveRodPage::_toggleBookmark() {
    if (_readerController)
        fireAndForget(BookmarkToggle::run(*_readerController), QStringLiteral("bookmark"));
}

void ZiduvarAzUveRodPage::_openSideMenu() {
    if (_sideMenu)
        _sideMenu->open();
}

// --- Media ---

void ZiduvarAzUveRodPage::_registerMediaController() {
    _mediaController = Registry::instance().put(
        std::make_unique<BookMediaController>(ReaderMediaSetup::current().dependencies()));
    // The controller reads the open book through the reader controller, looked up when it asks
    // (the reader controller is registered after it).
    QPointer<ZiduvarAzUveRodPage> self(this);
    BookMediaController::ReaderSource source;
    source.readingPage = [self] {
        return self && self->_readerController ? self->_readerController->readingPage.value() : 0;
    };
    source.pageMedia = [self](int page) {
        return self && self->_readerController ? self->_readerController->pageMedia.value().value(page)
                                               : QList<MediaSection>{};
    };
    source.bookCode = [self] { return self ? self->_book.code() : QString(); };
    _mediaController->setReaderSource(std::move(source));
    _autoplayFinishedSubscription = _mediaController->autoplayFinishedPage.subscribe(
        this, [this](const std::optional<int>& page) { _onAutoplayFinished(page); });
}

void ZiduvarAzUveRodPage::_pauseAllMedia() {
    if (_mediaController)
        _mediaController->pauseAllMedia();
}

void ZiduvarAzUveRodPage::_resumeAllMedia() {
    if (_mediaController)
        _mediaController->resumeAllMedia();
}

void ZiduvarAzUveRodPage::_stopAllMedia() {
    if (_mediaController)
        _mediaController->stopAll();
}

void ZiduvarAzUveRodPage::_playCurrentPageVideos() {
    if (_mediaController)
        _mediaController->playCurrentPageVideos();
}

QCoro::Task<> ZiduvarAzUveRodPage::_startMedia() {
    if (!_readerController || !_mediaController)
        co_return;
    // 13. The coordinator reads the page map and publishes each page's areas into pageMedia.
    QPointer<ZiduvarAzUveRodPage> self(this);
    BookReaderController* reader = _readerController;
    BookDownloadService& downloads = reader->downloadService;
    reader->autoplayCoordinator = std::make_unique<MediaAutoplayCoordinator>(
        downloads.fileSource(), _mediaController.data(), reader->bookId(),
        [reader](int page, const QString& key) -> std::optional<QString> {
            const auto entry = reader->pageMetadata.find(page);
            if (entry == reader->pageMetadata.end() || !entry->contains(key))
                return std::nullopt;
            return entry->value(key);
        },
        [self](int page, const QList<MediaSection>& sections) {
            if (self && self->_readerController)
                self->_readerController->pageMedia.update(
                    [&](QMap<int, QList<MediaSection>>& media) { media.insert(page, sections); });
        },
        [self] { return self && self->_mounted; });
    // 14.
    auto scanning = _scanMediaForPage(reader->readingPage.value());
    co_await std::move(scanning);
}

QCoro::Task<> ZiduvarAzUveRodPage::_scanMediaForPage(int page) {
    if (!_mounted || !_readerController || !_readerController->autoplayCoordinator)
        co_return;
    auto scanning = _readerController->autoplayCoordinator->scanReadingPage(
        page, _isDoublePageMode(), _readerController->totalPages.value_or(0));
    co_await std::move(scanning);
}

void ZiduvarAzUveRodPage::_releaseMediaController() {
    if (_mediaController && Registry::instance().tryFind<BookMediaController>() == _mediaController)
        Registry::instance().remove<BookMediaController>();
    _mediaController = nullptr;
}

} // namespace lumaret
