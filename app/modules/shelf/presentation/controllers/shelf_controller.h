#pragma once

#include "modules/shelf/data/models/download_status.h"
#include "modules/shelf/data/models/shelf_item.h"
#include "modules/shelf/data/repositories/shelf_repository.h"
#include "modules/shelf/data/services/book_download_service.h"
#include "modules/shelf/data/services/book_manifest_service.h"
#include "modules/shelf/presentation/controllers/scroll_controller.h"
#include "platform/observable/rx.h"
#include "platform/registry/controller.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace lumaret {

class CoverErrorReport;
class CoverQueue;
class CoverTransfers;
class DownloadStateBoard;
class SearchDebouncer;
class ShelfFilterIndex;
class ShelfSync;

// The one controller behind the home page and the two shelf pages (and the wishlist's best
// sellers): every list those screens show, the home search with its paging, the shelf filter,
// the user's books and their cover and whole-book download state. Registered lazily by the shelf
// routes; sign-in deletes it while its work may still run, so every coroutine here checks that
// the controller is still alive after each wait. UI thread only.
class ShelfController : public QObject, public Controller {
public:
    // Takes ownership of the repository. The download service is the registered one when start-up
    // registered it, else one of the controller's own.
    explicit ShelfController(std::unique_ptr<ShelfRepository> repository);
    ~ShelfController() override;

    // The registered instance (throws RegistryError when none is registered).
    static ShelfController& to();

    void onInit() override;
    void onClose() override;

    // --- state, read by the screens -------------------------------------------------------------
    std::unique_ptr<ShelfRepository> repository;

    Rx<QList<QJsonObject>> categories;
    Rx<bool> isLoadingCategories{false};
    Rx<QString> selectedCategoryName;

    // Catalogue entries: a book record, or an entry holding one under "q58t050".
    Rx<QList<QJsonObject>> bestSellers;
    Rx<bool> isLoadingBestSellers{false};
    Rx<QList<QJsonObject>> digitalBooks;
    Rx<bool> isLoadingDigitalBooks{false};

    // The home page attaches its scroll area's vertical bar here.
    ScrollController mainScrollController;
    Rx<QList<QJsonObject>> allCourses;
    Rx<bool> isLoadingAllCourses{false};

    // The debounced search text; the home page writes the box's text to homeSearchController and
    // its focus to homeSearchFocus, which the controller copies on.
    Rx<QString> homeSearchText;
    Rx<QString> homeSearchController;
    Rx<bool> homeSearchFocus{false};
    Rx<QList<QJsonObject>> searchResults;
    Rx<bool> isSearching{false};
    Rx<bool> isSearchFocused{false};
    Rx<bool> isSearchMode{false};
    Rx<bool> isLoadingMoreSearch{false};
    Rx<int> searchPage{1};
    Rx<bool> hasMoreSearchResults{true};
    static constexpr int searchPageSize = 30;
    // Offset before the end of the scroll extent at which the next search page loads.
    static constexpr int kLoadMoreDistance = 400;
    static constexpr std::chrono::milliseconds kSearchDebounce{500};

    Rx<bool> isSeeAllMode{false};
    Rx<QString> seeAllTitle;
    Rx<QList<QJsonObject>> seeAllBooks;

    Rx<QList<ShelfItem>> myBooks;
    Rx<bool> isLoadingMyBooks{false};
    Rx<QString> shelfSearchQuery;
    Rx<QList<ShelfItem>> filteredBooks;
    Rx<bool> isShelfSearchOpen{false};
    // 0: the e-book shelf, 1: the digital-book shelf.
    Rx<int> shelfTab{0};

    Rx<QString> deviceId;
    BookManifestService manifestService;
    // The book cache folder; a book's local cover is <cachePath>/<code>/tconfig.fcover.
    Rx<QString> cachePath;
    // Book code → 0..1 and state, of the cover or (when one runs or ran) the whole-book archive.
    Rx<QHash<QString, double>> downloadProgress;
    Rx<QHash<QString, DownloadStatus>> downloadStatus;
    // Books fully downloaded whose files passed the integrity check.
    Rx<QSet<QString>> fullyDownloadedIds;
    // Codes moved to the front of the cover queue by a tap.
    Rx<QSet<QString>> priorityBooks;

    // The cover queue: codes waiting in order, the (at most two) running, their cancel tokens.
    const QStringList& coverQueue() const;
    const QSet<QString>& activeCoverDownloads() const;
    const QHash<QString, CancelToken>& coverCancelTokens() const;

    // --- operations -----------------------------------------------------------------------------
    QCoro::Task<> fetchCategories();
    QCoro::Task<> fetchBestSellers();
    QCoro::Task<> fetchDigitalBooks();
    QCoro::Task<> fetchAllCourses();

    // The home page calls it with the trimmed text when the box is submitted or a suggestion is
    // chosen.
    QCoro::Task<> searchHome(QString query);
    QCoro::Task<> fetchMoreSearchHome();

    void showSeeAllSection(const QString& title, const QList<QJsonObject>& books);
    void hideSeeAllSection();

    // The user's books from the service (the offline rows when it cannot be reached). Never
    // throws; a call while a run is under way is folded into one more run after it.
    QCoro::Task<> fetchMyBooks();
    QCoro::Task<> updateFullyDownloadedList();

    // A shelf page calls it when a book is tapped, before the reader opens.
    void promoteToPriority(const QString& code);
    // The shelf pages' download button: every book of that kind not yet on this machine, after
    // the user confirms. The batch itself belongs to the download service and runs to its end.
    QCoro::Task<> downloadAllBooks(bool digital);

    // The list envelope applied to a response body.
    static QList<QJsonObject> _parseBookItems(const QJsonValue& body);
    // The home page's digital-book test.
    static bool _isHomeDigitalBook(const QJsonObject& entry);

    void _filterBooks();
    QCoro::Task<> _triggerCoverDownloads();
    QCoro::Task<> _processQueue();
    QCoro::Task<> _startSequentialDownloads(QList<QJsonObject> records);

    BookDownloadService& _downloadService();

private:
    QCoro::Task<> _initializeShelfData();
    QCoro::Task<> _fetchDeviceId();
    QCoro::Task<> _initCachePath();
    void _runSearchHandler(const QString& text);
    void _onMainScroll();
    QCoro::Task<> _backgroundCoverPass(QList<ShelfItem> items);
    void _showBatchConfirmation(QList<QJsonObject> batch);

    friend class ShelfSync;

    std::unique_ptr<BookDownloadService> _ownDownloadService;
    BookDownloadService* _downloads = nullptr;
    std::unique_ptr<SearchDebouncer> _searchDebounceWorker;
    std::unique_ptr<DownloadStateBoard> _board;
    std::shared_ptr<CoverTransfers> _coverTransfers;
    std::unique_ptr<CoverQueue> _coverQueue;
    std::unique_ptr<ShelfSync> _sync;
    std::unique_ptr<ShelfFilterIndex> _shelfFilter;
    std::unique_ptr<CoverErrorReport> _coverErrors;
    // Each new search bumps it; answers of an older one are dropped.
    quint64 _searchGeneration = 0;
    QString _currentSearchQuery;
    bool _closed = false;
};

} // namespace lumaret
