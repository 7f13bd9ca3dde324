#pragma once

#include "modules/shelf/data/models/book_record.h"
#include "modules/shelf/presentation/widgets/page_decode_hold.h"
#include "shared/widgets/page_flip/page_flip_options.h"

#include "platform/navigation/back_request_handler.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

class QPropertyAnimation;
class QStackedLayout;

namespace lumaret {

class AutoFlipPanel;
class BookPageImage;
class BookMediaController;
class BookReaderController;
class FullBookDownloadBar;
class PageFlipWidget;
class PageSizeMeter;
class ReaderLoadingView;
class ReaderMenuButton;
class ReaderSideMenu;
class ReaderTopBar;
class ReaderZoomView;
class ThumbnailStrip;

// The reading page: opened by the shelves with a book record, it registers the book's controller,
// decides whether the book is shown landscape-only, runs the opening sequence (page map, notes and
// bookmarks, the first page's files, the whole-book download), shows the loading view and then
// the pages in the page-flip view inside the zoom view, follows the application's activity to
// pause and resume, and releases everything when it closes. At most one is open at a time.
class ZiduvarAzUveRodPage : public QWidget, public BackRequestHandler {
    Q_OBJECT
public:
    enum class Phase { Loading, Reading, Failed };

    static constexpr const char* kScreenClass = "ZiduvarAzUveRodPage";

    // Sets up the page and starts the opening sequence (it runs on the event loop).
    ZiduvarAzUveRodPage(BookRecord book, bool forceLandscape, QWidget* parent = nullptr);
    // Closing: timers, subscriptions, the controllers, the landscape flag, the decoded images.
    ~ZiduvarAzUveRodPage() override;

    const BookRecord& book() const { return _book; }
    bool forceLandscape() const { return _forceLandscape; }
    Phase phase() const { return _phase; }
    // The opening sequence has run to its end (or stopped at a failure).
    bool isOpeningFinished() const { return _openingFinished; }
    BookReaderController* readerController() const { return _readerController.data(); }
    BookMediaController* mediaController() const;
    ReaderLoadingView* loadingView() const { return _loadingView; }
    PageFlipWidget* flipView() const { return _flipView; }
    ReaderZoomView* zoomView() const { return _zoomView; }
    std::optional<QString> basePath() const { return _basePath; }
    bool isDoublePageMode() const { return _isDoublePageMode(); }
    bool isLowEndDevice() const { return _isLowEndDevice; }

    // The reading view's parts (null before the page map has loaded; the strip also on a digital
    // book).
    ReaderTopBar* topBar() const { return _topBar; }
    AutoFlipPanel* autoFlipPanel() const { return _autoFlipPanel; }
    ThumbnailStrip* thumbnailStrip() const { return _thumbnails; }
    FullBookDownloadBar* downloadBar() const { return _downloadBar; }
    ReaderMenuButton* menuButton() const { return _menuButton; }
    // Null on a landscape-locked book.
    ReaderSideMenu* sideMenu() const { return _sideMenu; }
    bool controlsShown() const { return _showControls; }
    bool autoFlipPanelShown() const { return _showAutoFlipPanel; }
    bool isAutoFlipEnabled() const { return _isAutoFlipEnabled; }
    int autoFlipCountdown() const { return _autoFlipCountdown; }
    bool isJumping() const { return _isJumping; }
    // The flip view's index of a page index and back, under the present page mode.
    int flipIndexOfPage(int page) const { return _originalPageToWidgetIndex(page); }
    int pageOfFlipIndex(int index) const { return _widgetIndexToOriginalPage(index); }

    // The page image address of a page index (the page-image server's, by book code).
    QString pageUrl(int page) const { return _getUrlForPage(page); }

    // A back request (Escape, the mouse's back button): an open side menu closes first; otherwise
    // the page is left as its back arrows leave it, with the media stopped.
    bool handleBackRequest() override;

signals:
    // The opening sequence ran to its end, or stopped at a failure.
    void openingFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // --- Opening ---
    // The page closed (or lost its controller) while a step was awaited.
    static bool _closed(const QPointer<ZiduvarAzUveRodPage>& self);
    QCoro::Task<> _initializeBook();
    QCoro::Task<> _checkDeviceSpec();
    QCoro::Task<bool> _verifyCacheIntegrity(QString bookId);
    QCoro::Task<> _startFullBookDownload();
    void _showErrorDialog(std::optional<QString> message, bool networkFailure = false);
    void _onApplicationStateChanged(Qt::ApplicationState state);
    static void _backToShelf();

    // --- Reading view ---
    void _showReadingView();
    PageFlipOptions _flipOptions();
    QList<PageFactory> _buildPagesWithCount(int count);
    QWidget* _buildPage(int page);
    QWidget* _buildLastPage();
    QString _getUrlForPage(int page) const;
    // Lets the thumbnails and the pages beneath decode once the opening page's frame is painted.
    void _releaseOpeningHolds();
    // Lets the page (or spread) being read decode while the others still wait for the opening.
    void _releaseReadingPageHold();
    void _handleImageError(int page, bool connectionFailure, const QString& error);
    void _updateImageSizesNear(int page);
    void _applyShapeChange();
    void _resetZoom();
    void _buildControls();
    void _layoutControls(bool animate);
    void _refreshLiveParts();
    void _slide(QWidget* widget, QPropertyAnimation* animation, QPoint to, bool animate);
    bool _shouldShowThumbnail() const;
    bool _isDigitalBook() const;
    QWidget* _buildThumbnailImage(int page);
    // A page image that failed shows its file once the queue has brought it into the book folder.
    void _retryWhenFileArrives(BookPageImage* image);
    QWidget* _buildHighlightLayer(int page);
    void _onVideoAutoplayPressed();
    void _onAutoFlipPressed();
    void _onBack();

    // --- Annotations (notes, bookmarks, the side menu) ---
    void _openNoteSheet();
    void _toggleBookmark();
    void _openSideMenu();

    // --- Navigation ---
    bool _isDoublePageMode() const;
    int _originalPageToWidgetIndex(int page) const;
    int _widgetIndexToOriginalPage(int index) const;
    void _onPageFlipped(int index);
    void _startSettleTimer(int page, bool withAnalytics);
    void _settle(int page, bool withAnalytics);
    void _startHideTimer();
    void _toggleControls();
    void _jumpToPage(int page);
    void _jumpArrival(int page);
    void _triggerNextPageFlip();
    void _toggleAutoFlip(bool on);
    void _startAutoFlipTimer();
    static QCoro::Task<> _runAutoFlipTimer(QPointer<ZiduvarAzUveRodPage> self, std::uint64_t started);
    void _onAutoFlipTick();
    bool _isVideoPlayingOn(int page) const;
    void _onAutoplayFinished(std::optional<int> page);

    // --- Media ---
    void _registerMediaController();
    void _pauseAllMedia();
    void _resumeAllMedia();
    void _stopAllMedia();
    QCoro::Task<> _startMedia();
    QCoro::Task<> _scanMediaForPage(int page);
    void _playCurrentPageVideos();
    void _releaseMediaController();

    const BookRecord _book;
    const bool _forceLandscape;
    Phase _phase = Phase::Loading;
    bool _mounted = true;
    bool _openingFinished = false;

    // Guarded: a route that registered it may remove it before this page is deleted.
    QPointer<BookReaderController> _readerController;
    QPointer<BookMediaController> _mediaController;
    std::optional<QString> _basePath;
    bool _showControls = true;
    bool _isLowEndDevice = false;
    bool _isJumping = false;
    bool _errorDialogShown = false;
    bool _isAutoFlipEnabled = false;
    bool _showAutoFlipPanel = false;
    // Drawing modes; nothing in the reading view switches them on yet.
    bool _isPenMode = false;
    bool _isEraserMode = false;
    int _autoFlipInterval = 10;
    int _autoFlipCountdown = 10;
    std::optional<bool> _lastOrientationLandscape;
    bool _settleStarted = false;
    // Timers are waits on the clock; a new start or a cancel moves the generation on, so a wait of
    // an older generation ends without effect.
    std::uint64_t _settleGeneration = 0;
    std::uint64_t _hideGeneration = 0;
    std::uint64_t _autoFlipGeneration = 0;
    std::uint64_t _orientationGeneration = 0;
    QMetaObject::Connection _lifecycle;
    QMetaObject::Connection _progressSubscription;
    QMetaObject::Connection _runningSubscription;
    QMetaObject::Connection _autoplayFinishedSubscription;

    QStackedLayout* _stack = nullptr;
    ReaderLoadingView* _loadingView = nullptr;
    QWidget* _readingView = nullptr;
    ReaderZoomView* _zoomView = nullptr;
    PageFlipWidget* _flipView = nullptr;
    PageSizeMeter* _sizeMeter = nullptr;
    QPointer<PageDecodeHold> _decodeHold;
    int _openingFlipIndex = 0;
    ReaderTopBar* _topBar = nullptr;
    AutoFlipPanel* _autoFlipPanel = nullptr;
    ThumbnailStrip* _thumbnails = nullptr;
    FullBookDownloadBar* _downloadBar = nullptr;
    ReaderMenuButton* _menuButton = nullptr;
    ReaderSideMenu* _sideMenu = nullptr;
    QPropertyAnimation* _topBarSlide = nullptr;
    QPropertyAnimation* _stripSlide = nullptr;
};

} // namespace lumaret
