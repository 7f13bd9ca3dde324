#include "modules/shelf/presentation/pages/readbook_page.h"

#include "core/constants/app_config.h"
#include "core/device/device_util.h"
#include "core/services/analytics_service.h"
#include "core/utils/landscape_lock.h"
#include "core/utils/state_safe_set_state.h"
#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/shelf/data/services/book_download_service.h"
#include "modules/shelf/presentation/controllers/book_reader_controller.h"
#include "modules/shelf/presentation/managers/page_image_locator.h"
#include "modules/shelf/presentation/managers/page_size_meter.h"
#include "modules/shelf/presentation/managers/sliding_prefetch_manager.h"
#include "modules/shelf/presentation/widgets/book_page_image.h"
#include "modules/shelf/presentation/widgets/reader_icons.h"
#include "modules/shelf/presentation/widgets/reader_loading_view.h"
#include "modules/shelf/presentation/widgets/reader_zoom_view.h"
#include "shared/widgets/custom_dialog.h"
#include "shared/widgets/page_flip/page_flip_widget.h"

#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/images/network_image_loader.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QTimer>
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

    // 1. The full-screen system mode has no meaning in a desktop window.
    // 2–3. The media controller and its autoplay-finished handler.
    _registerMediaController();
    // 4. The book's controller: registering it runs its onInit (last access, cache upkeep). A
    // second reader would replace the first one's controller: there is one open book at a time.
    _readerController = Registry::instance().put(std::make_unique<BookReaderController>(_book));
    // 5. The zoom view's listener is attached when the reading view is made.
    // 6. The landscape flag; the orientation requests of step 7 have no effect on a desktop window.
    LandscapeLock::setLandscapeLocked(_forceLandscape ||
                                      AppConfig::isLandscapeOnlyBook(QJsonValue(_book.json())));

    // 8. The loading view (with its pulse) until the page map is known.
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    _loadingView = new ReaderLoadingView(*_readerController, this);
    connect(_loadingView, &ReaderLoadingView::backRequested, this, [this] {
        _stopAllMedia();
        NavigationService::current().back();
    });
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
    disconnect(_lifecycle);
    // 4. The views go before the controller whose values they read.
    delete _readingView;
    _readingView = nullptr;
    _flipView = nullptr;
    _zoomView = nullptr;
    delete _loadingView;
    _loadingView = nullptr;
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
    NetworkImageLoader::current().clearMemory();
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
    // The media controller's low-end mode joins here.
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
    _readingView->setStyleSheet(QStringLiteral("background: black;"));
    auto* layout = new QVBoxLayout(_readingView);
    layout->setContentsMargins(0, 0, 0, 0);

    // 1. The pages: the flip view inside the zoom view.
    _zoomView = new ReaderZoomView(_readingView);
    _zoomView->setMaxScale(LandscapeLock::landscapeLocked() ? 1.0 : 4.0);
    _zoomView->setInteractive(!LandscapeLock::landscapeLocked());
    BookReaderController* reader = _readerController;
    connect(_zoomView, &ReaderZoomView::transformChanged, this, [reader](double scale) {
        const bool zoomed = scale > 1.05;
        if (reader->isZoomed.value() != zoomed)
            reader->isZoomed.set(zoomed);
    });
    _flipView = new PageFlipWidget(_flipOptions());
    _flipView->setZoomSource(&_readerController->isZoomed);
    _zoomView->setContent(_flipView);
    layout->addWidget(_zoomView);
    // 2–6. The top bar, the auto-flip panel, the thumbnail strip, the whole-book download bar and
    // the menu button with its badges lie over the pages here.

    _sizeMeter = new PageSizeMeter(
        *_readerController, [this] { return _basePath.value_or(QString()); }, _isLowEndDevice, this);
    _stack->addWidget(_readingView);
    _stack->setCurrentWidget(_readingView);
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
    // The page's drawing layers (media areas, highlights) stack over this image.
    const QString url = _getUrlForPage(page);
    auto* image = new BookPageImage(
        page, url,
        BookPageImage::Source{_basePath.value_or(QString()), _readerController->bookId(), _isLowEndDevice});
    image->setObjectName(QStringLiteral("page_%1_%2").arg(_readerController->bookId()).arg(page));
    QPointer<ZiduvarAzUveRodPage> self(this);
    connect(image, &BookPageImage::imageFailed, this, [self](int p, bool connection, const QString& error) {
        if (self)
            self->_handleImageError(p, connection, error);
    });
    if (_sizeMeter)
        _sizeMeter->measure(url, page);
    return image;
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

void ZiduvarAzUveRodPage::_handleImageError(int page, bool connectionFailure, const QString& error) {
    if (!_readerController || page != _readerController->readingPage.value() || _errorDialogShown)
        return;
    _errorDialogShown = true;
    const QString message = QStringLiteral("Image Load Error at page %1: %2").arg(page + 1).arg(error);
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
    _lastOrientationLandscape = landscape;
    _stopAllMedia();
    // The reading page under the new mode: entering spreads rounds an odd page down to its left page.
    const int page = _readerController->readingPage.value();
    if (_isDoublePageMode() != wasDouble)
        _readerController->updatePage(_widgetIndexToOriginalPage(_originalPageToWidgetIndex(page)));
    _resetZoom();
    _flipView->setOptions(_flipOptions());
    // The media of the page in the new layout are scanned 400 ms later.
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
        if (page == _readerController->readingPage.value()) {
            _isJumping = false;
            _startSettleTimer(page, false);
        }
        return;
    }
    if (page != _readerController->readingPage.value()) {
        ++_autoFlipGeneration;
        _resetZoom();
        _stopAllMedia();
        _readerController->updatePage(page);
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
    if (_readerController->prefetchManager)
        fireAndForget(_readerController->prefetchManager->prefetchSlidingWindow(page),
                      QStringLiteral("page prefetch"));
    // The media scan of the settled page joins here.
    _startAutoFlipTimer();
    if (withAnalytics) {
        fireAndForget(AnalyticsService::logEvent(QStringLiteral("read_page"),
                                                 {{QStringLiteral("book_id"), _readerController->bookId()},
                                                  {QStringLiteral("book_title"), _book.title()},
                                                  {QStringLiteral("page"), page + 1}}),
                      QStringLiteral("read_page"));
    }
}

void ZiduvarAzUveRodPage::_startHideTimer() {
    const std::uint64_t started = ++_hideGeneration;
    QPointer<ZiduvarAzUveRodPage> self(this);
    fireAndForget(runLater(self, &_hideGeneration, started, milliseconds(10'000),
                           [self] {
                               if (self->_showControls)
                                   StateSafeSetState::safeSetState(self,
                                                                   [&] { self->_showControls = false; });
                           }),
                  QStringLiteral("reader controls"));
}

void ZiduvarAzUveRodPage::_startAutoFlipTimer() {
    ++_autoFlipGeneration;
    if (!_isAutoFlipEnabled)
        return;
    // The countdown itself belongs to the automatic flip, which is switched on from the top bar.
    _autoFlipCountdown = _autoFlipInterval;
}

// --- Media ---
// The media controller, its autoplay coordinator and the media scan plug in at these points; until
// they are there, books read without sound and video.

void ZiduvarAzUveRodPage::_registerMediaController() {}

void ZiduvarAzUveRodPage::_pauseAllMedia() {}

void ZiduvarAzUveRodPage::_resumeAllMedia() {}

void ZiduvarAzUveRodPage::_stopAllMedia() {}

QCoro::Task<> ZiduvarAzUveRodPage::_startMedia() {
    co_return;
}

void ZiduvarAzUveRodPage::_releaseMediaController() {}

} // namespace lumaret
