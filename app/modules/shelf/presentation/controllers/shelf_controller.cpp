/*
 * Drives the shelf and home pages through reactive fields the pages observe. It fetches the home
 * lists, runs the debounced and paged search, and filters the user's books. It also queues cover
 * downloads and starts whole-book batches. Construction wires up the download service, the state
 * board, the cover transfers and queue, the sync and the filter. onInit then starts the fetches
 * and subscriptions, and onClose stops the search and the scroll listener. Coroutines check a
 * QPointer after each wait and return early once the controller is gone.
 */
#include "modules/shelf/presentation/controllers/shelf_controller.h"

#include "core/api/endpoints.h"
#include "core/constants/app_config.h"
#include "core/constants/app_settings.h"
#include "core/device/connectivity_check.h"
#include "core/device/device_util.h"
#include "core/services/analytics_service.h"
#include "core/services/crashlytics_service.h"
#include "modules/shelf/data/models/list_envelope.h"
#include "modules/shelf/data/providers/cached_book_database.h"
#include "modules/shelf/presentation/controllers/batch_download.h"
#include "modules/shelf/presentation/controllers/cover_error_report.h"
#include "modules/shelf/presentation/controllers/cover_queue.h"
#include "modules/shelf/presentation/controllers/cover_transfers.h"
#include "modules/shelf/presentation/controllers/download_state_board.h"
#include "modules/shelf/presentation/controllers/search_debouncer.h"
#include "modules/shelf/presentation/controllers/shelf_filter_index.h"
#include "modules/shelf/presentation/controllers/shelf_sync.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/navigation/overlay_layer.h"
#include "platform/registry/registry.h"
#include "shared/widgets/custom_dialog.h"
#include "shared/widgets/line_icon.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>

namespace lumaret {

namespace {

// Where a failed home list goes: the console and crash reporting, never the screen.
void reportFailure(std::exception_ptr failure, const QString& operation) {
    // The crash record runs detached; the caller goes on without waiting for it.
    qDebug().noquote() << "[ShelfController]" << operation << "failed:" << describeException(failure);
    fireAndForget(CrashlyticsService::recordError(failure, QString(), false, operation), operation);
}

QList<QJsonObject> objectsOf(const QJsonArray& array) {
    QList<QJsonObject> out;
    out.reserve(array.size());
    for (const QJsonValue& value : array)
        out.append(value.toObject());
    return out;
}

QList<QJsonObject> firstOf(QList<QJsonObject> list, qsizetype count) {
    // Only truncates; a list that is already short enough comes back unchanged.
    if (list.size() > count)
        list.resize(count);
    return list;
}

// The configured extra books put before the home page's digital books and the batch's
// candidates; the configuration has none.
QList<QJsonObject> mockBooks() {
    return {};
}

// Books whose covers are never queued (setting "excludedCoverCodes", none by default).
QStringList excludedCoverCodes() {
    return AppSettings::list(QStringLiteral("excludedCoverCodes"));
}

// A bottom sheet that showed the covers' progress closes a moment after the last cover; a dialog
// open on top of it (the batch's confirmation, say) is left alone.
QCoro::Task<> closeBottomSheetLater() {
    auto wait = Clock::current().sleep(std::chrono::seconds(1));
    co_await std::move(wait);
    NavigationService& navigation = NavigationService::current();
    QWidget* root = navigation.root();
    // Nothing is closed when no overlay is open or when the last layer findChildren returns is not
    // a bottom sheet.
    if (!root || !navigation.isOverlayOpen())
        co_return;
    const QList<OverlayLayer*> layers = root->findChildren<OverlayLayer*>();
    if (!layers.isEmpty() && layers.last()->kind() == OverlayLayer::Kind::BottomSheet)
        navigation.back();
}

} // namespace

ShelfController::ShelfController(std::unique_ptr<ShelfRepository> repo)
    : repository(std::move(repo)), manifestService([this](QString bookId, QString fileName) {
          // The lambda reads _downloads only when it is called, which is why it can be built
          // before the constructor body sets _downloads.
          return _downloadService().fileSource()(std::move(bookId), std::move(fileName));
      }) {
    // A registered download service is shared when one exists. Otherwise the controller owns its
    // own, and _downloads points at whichever is used.
    _downloads = Registry::instance().tryFind<BookDownloadService>();
    if (!_downloads) {
        _ownDownloadService = std::make_unique<BookDownloadService>();
        _downloads = _ownDownloadService.get();
    }
    _board = std::make_unique<DownloadStateBoard>(downloadProgress, downloadStatus);
    // Held through a shared pointer, so a cover transfer still running after the controller is
    // gone can still open its gate.
    _coverTransfers = std::make_shared<CoverTransfers>(*_downloads);
    // The queue reads the device id on demand. When it finishes, it schedules the covers' bottom
    // sheet to close a second later.
    _coverQueue = std::make_unique<CoverQueue>(
        *_board, priorityBooks, _coverTransfers, [this] { return deviceId.value(); },
        [] { fireAndForget(closeBottomSheetLater(), QStringLiteral("ShelfController covers")); });
    _sync = std::make_unique<ShelfSync>(*this);
    _shelfFilter = std::make_unique<ShelfFilterIndex>();
    _coverErrors = std::make_unique<CoverErrorReport>();
}

ShelfController::~ShelfController() {
    // _closed is read by _triggerCoverDownloads after its connectivity wait.
    _closed = true;
}

ShelfController& ShelfController::to() {
    // This expects the controller to be registered, since the result of find is dereferenced
    // directly.
    return *Registry::instance().find<ShelfController>();
}

BookDownloadService& ShelfController::_downloadService() {
    return *_downloads;
}

const QStringList& ShelfController::coverQueue() const {
    return _coverQueue->queue();
}

const QSet<QString>& ShelfController::activeCoverDownloads() const {
    return _coverQueue->active();
}

const QHash<QString, CancelToken>& ShelfController::coverCancelTokens() const {
    return _coverQueue->cancelTokens();
}

void ShelfController::onInit() {
    // Each fetch runs detached; they all start together and may finish in any order.
    fireAndForget(_initializeShelfData(), QStringLiteral("ShelfController start"));
    fireAndForget(fetchCategories(), QStringLiteral("fetchCategories"));
    fireAndForget(fetchBestSellers(), QStringLiteral("fetchBestSellers"));
    fireAndForget(fetchDigitalBooks(), QStringLiteral("fetchDigitalBooks"));
    fireAndForget(fetchAllCourses(), QStringLiteral("fetchAllCourses"));
    fireAndForget(fetchMyBooks(), QStringLiteral("fetchMyBooks"));
    fireAndForget(updateFullyDownloadedList(), QStringLiteral("updateFullyDownloadedList"));

    // Typed text reaches the search only through the debouncer, after kSearchDebounce without a
    // further change.
    _searchDebounceWorker = std::make_unique<SearchDebouncer>(
        kSearchDebounce, [this](const QString& text) { _runSearchHandler(text); });
    homeSearchText.subscribe(this, [this](const QString& text) {
        if (_searchDebounceWorker)
            _searchDebounceWorker->push(text);
    });
    // homeSearchController feeds homeSearchText, which in turn feeds the debouncer: a search is
    // two hops away from the field.
    homeSearchController.subscribe(this, [this](const QString& text) { homeSearchText.set(text); });
    homeSearchFocus.subscribe(this, [this](bool focused) { isSearchFocused.set(focused); });
    // A change to the query, the book list or the tab each refilters filteredBooks.
    shelfSearchQuery.subscribe(this, [this](const QString&) { _filterBooks(); });
    myBooks.subscribe(this, [this](const QList<ShelfItem>&) { _filterBooks(); });
    shelfTab.subscribe(this, [this](int) { _filterBooks(); });
    fireAndForget(_downloads->maintainCacheSize(), QStringLiteral("maintainCacheSize"));
    connect(&mainScrollController, &ScrollController::scrolled, this, [this] { _onMainScroll(); });
}

void ShelfController::onClose() {
    // Setting _closed stops a cover pass that has not yet queued anything. Disposing the debouncer
    // drops a search that is still waiting.
    _closed = true;
    if (_searchDebounceWorker)
        _searchDebounceWorker->dispose();
    mainScrollController.detach();
}

// --- start-up -------------------------------------------------------------------------------------

QCoro::Task<> ShelfController::_initializeShelfData() {
    // Runs in order: the device id, then the cache path, then the cache warm-up. Each step stops
    // if the controller went during the wait before it.
    QPointer<ShelfController> self(this);
    auto device = _fetchDeviceId();
    co_await std::move(device);
    if (!self)
        co_return;
    auto cache = _initCachePath();
    co_await std::move(cache);
    if (!self)
        co_return;
    // The warm-up starts only once the cache path step has returned.
    fireAndForget(BookDownloadService::warmUpCache(), QStringLiteral("warmUpCache"));
}

QCoro::Task<> ShelfController::_fetchDeviceId() {
    QPointer<ShelfController> self(this);
    QString id;
    try {
        auto fetch = DeviceUtil::getDeviceId();
        // A failed id lookup leaves id empty. The empty id is still published, and covers are not
        // started.
        id = co_await std::move(fetch);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[ShelfController] no device id:" << e.what();
    }
    if (!self)
        co_return;
    deviceId.set(id);
    // Cover downloads need the device id, so this is where they start once the id is known.
    if (!id.isEmpty())
        fireAndForget(_triggerCoverDownloads(), QStringLiteral("ShelfController covers"));
}

QCoro::Task<> ShelfController::_initCachePath() {
    QPointer<ShelfController> self(this);
    std::exception_ptr failure;
    QString path;
    try {
        auto base = BookDownloadService::basePath();
        path = co_await std::move(base);
    } catch (...) {
        failure = std::current_exception();
    }
    // On failure cachePath keeps its previous value, and the failure goes only to crash reporting.
    if (failure) {
        CrashlyticsService::log(QStringLiteral("[ShelfController] _initCachePath failed"));
        fireAndForget(
            CrashlyticsService::recordError(failure, QString(), false, QStringLiteral("_initCachePath")),
            QStringLiteral("_initCachePath"));
        co_return;
    }
    if (self)
        cachePath.set(path);
}

// --- home lists -----------------------------------------------------------------------------------

QCoro::Task<> ShelfController::fetchCategories() {
    QPointer<ShelfController> self(this);
    isLoadingCategories.set(true);
    try {
        auto call = repository->getCategories();
        const ApiAnswer answer = co_await std::move(call);
        if (!self)
            co_return;
        const QJsonValue body = answer.json();
        std::optional<QJsonArray> list;
        // The answer may be a bare array, or an object holding the list under "items" or else
        // "data". Any other shape leaves categories unchanged.
        if (body.isArray()) {
            list = body.toArray();
        } else if (body.isObject()) {
            const QJsonValue items = body.toObject().value(QStringLiteral("items"));
            const QJsonValue data = body.toObject().value(QStringLiteral("data"));
            // When both keys are present and not null, "items" wins.
            if (!items.isUndefined() && !items.isNull())
                list = items.toArray();
            else if (!data.isUndefined() && !data.isNull())
                list = data.toArray();
        }
        if (list)
            categories.set(objectsOf(*list));
        // Only the first load picks a category; a name already chosen is kept.
        if (!categories.value().isEmpty() && selectedCategoryName.value().isEmpty()) {
            const QJsonObject first = categories.value().first();
            // The name is read from the record's own "f02", or when that key is missing, from
            // "f02" inside its "q58t030" object.
            const QJsonValue name =
                first.contains(QStringLiteral("f02"))
                    ? first.value(QStringLiteral("f02"))
                    : first.value(QStringLiteral("q58t030")).toObject().value(QStringLiteral("f02"));
            selectedCategoryName.set(BookRecord::textOf(name));
        }
    } catch (...) {
        reportFailure(std::current_exception(), QStringLiteral("fetchCategories"));
    }
    // The loading flag clears after success and failure alike, but is left alone once the
    // controller is gone.
    if (self)
        isLoadingCategories.set(false);
}

QCoro::Task<> ShelfController::fetchBestSellers() {
    QPointer<ShelfController> self(this);
    isLoadingBestSellers.set(true);
    try {
        auto call =
            repository->getBooks(Endpoints::bestSellers(), {{QStringLiteral("limit"), QStringLiteral("20")}});
        const ApiAnswer answer = co_await std::move(call);
        if (!self)
            co_return;
        bestSellers.set(_parseBookItems(answer.json()));
    } catch (...) {
        reportFailure(std::current_exception(), QStringLiteral("fetchBestSellers"));
    }
    if (self)
        isLoadingBestSellers.set(false);
}

bool ShelfController::_isHomeDigitalBook(const QJsonObject& entry) {
    // Links are read from the entry, or from its "q58t050" object when absent or null. The entry
    // counts as soon as any link's "q58t030" object has "f02" equal to "Digital Book".
    QJsonValue links = entry.value(QStringLiteral("q58t055"));
    if (links.isUndefined() || links.isNull())
        links = entry.value(QStringLiteral("q58t050")).toObject().value(QStringLiteral("q58t055"));
    if (!links.isArray())
        return false;
    for (const QJsonValue& link : links.toArray()) {
        const QJsonValue category = link.toObject().value(QStringLiteral("q58t030"));
        if (category.isObject() &&
            category.toObject().value(QStringLiteral("f02")) == QJsonValue(QStringLiteral("Digital Book")))
            return true;
    }
    return false;
}

QCoro::Task<> ShelfController::fetchDigitalBooks() {
    QPointer<ShelfController> self(this);
    isLoadingDigitalBooks.set(true);
    const auto digitalOf = [](const QList<QJsonObject>& entries) {
        QList<QJsonObject> kept;
        for (const QJsonObject& entry : entries) {
            if (_isHomeDigitalBook(entry))
                kept.append(entry);
        }
        return kept;
    };
    try {
        auto call =
            repository->getBooks(Endpoints::catalogue(), {{QStringLiteral("page"), QStringLiteral("1")},
                                                          {QStringLiteral("limit"), QStringLiteral("100")}});
        const ApiAnswer answer = co_await std::move(call);
        if (!self)
            co_return;
        // Mock books come first and the total is capped at 20; with no mock books, only the kept
        // entries are shown.
        QList<QJsonObject> kept = digitalOf(_parseBookItems(answer.json()));
        digitalBooks.set(firstOf(mockBooks() + kept, 20));
        // When the 100-entry page holds no digital book, a second request with "cid" set to "107"
        // is made, and its digital entries replace the list.
        if (kept.isEmpty()) {
            auto fallback = repository->getBooks(Endpoints::catalogue(),
                                                 {{QStringLiteral("page"), QStringLiteral("1")},
                                                  {QStringLiteral("limit"), QStringLiteral("20")},
                                                  {QStringLiteral("cid"), QStringLiteral("107")}});
            const ApiAnswer second = co_await std::move(fallback);
            if (!self)
                co_return;
            digitalBooks.set(firstOf(mockBooks() + digitalOf(_parseBookItems(second.json())), 20));
        }
    } catch (...) {
        // A failing second request leaves the list set from the first answer.
        reportFailure(std::current_exception(), QStringLiteral("fetchDigitalBooks"));
    }
    if (self)
        isLoadingDigitalBooks.set(false);
}

QCoro::Task<> ShelfController::fetchAllCourses() {
    QPointer<ShelfController> self(this);
    isLoadingAllCourses.set(true);
    // The width of the app's window, not of the monitor it stands on: a narrow window gets the short grid.
    const QWidget* window = NavigationService::current().root();
    // For example, a window 1024 pixels wide asks for 80 books, while a 500-pixel window, or no
    // root widget at all, asks for 40.
    const int limit = window && window->width() > 600 ? 80 : 40;
    try {
        auto call =
            repository->getBooks(Endpoints::catalogue(), {{QStringLiteral("page"), QStringLiteral("1")},
                                                          {QStringLiteral("limit"), QString::number(limit)}});
        const ApiAnswer answer = co_await std::move(call);
        if (!self)
            co_return;
        // firstOf trims an answer that holds more entries than the limit asked for.
        allCourses.set(firstOf(_parseBookItems(answer.json()), limit));
    } catch (...) {
        reportFailure(std::current_exception(), QStringLiteral("fetchAllCourses"));
    }
    if (self)
        isLoadingAllCourses.set(false);
}

QList<QJsonObject> ShelfController::_parseBookItems(const QJsonValue& body) {
    return objectsOf(ListEnvelope::from(body).entries);
}

// --- search -------------------------------------------------------------------------------------

void ShelfController::_runSearchHandler(const QString& text) {
    const QString trimmed = text.trimmed();
    // Blank or whitespace-only text leaves search mode instead of searching.
    if (trimmed.isEmpty()) {
        // A search still answering must not bring the results back, and its loading flags end
        // with it: nothing else would clear them.
        ++_searchGeneration;
        searchResults.set({});
        isSearching.set(false);
        isLoadingMoreSearch.set(false);
        isSearchMode.set(false);
        return;
    }
    // The see-all section gives way to the search results.
    hideSeeAllSection();
    fireAndForget(searchHome(trimmed), QStringLiteral("searchHome"));
}

QCoro::Task<> ShelfController::searchHome(QString query) {
    QPointer<ShelfController> self(this);
    // Each new search raises the generation, so answers and loading flags from older searches are
    // ignored.
    const quint64 generation = ++_searchGeneration;
    _currentSearchQuery = query.trimmed();
    isSearchMode.set(true);
    isSearching.set(true);
    // Paging restarts at page 1, and more results are assumed until a short page shows otherwise.
    searchPage.set(1);
    hasMoreSearchResults.set(true);
    isLoadingMoreSearch.set(false);
    fireAndForget(AnalyticsService::logSearch(query), QStringLiteral("logSearch"));
    try {
        auto call = repository->getBooks(Endpoints::catalogue(),
                                         {{QStringLiteral("pname"), query},
                                          {QStringLiteral("page"), QStringLiteral("1")},
                                          {QStringLiteral("limit"), QString::number(searchPageSize)}});
        const ApiAnswer answer = co_await std::move(call);
        if (!self || generation != _searchGeneration)
            co_return;
        const QList<QJsonObject> entries = _parseBookItems(answer.json());
        searchResults.set(entries);
        // For example, with a page size of 20, an answer of 12 entries ends paging. Exactly 20
        // leaves paging open, so the next page may come back empty.
        if (entries.size() < searchPageSize)
            hasMoreSearchResults.set(false);
    } catch (...) {
        reportFailure(std::current_exception(), QStringLiteral("searchHome"));
    }
    // Only the current search clears isSearching, and it does so after a failure too.
    if (self && generation == _searchGeneration)
        isSearching.set(false);
}

QCoro::Task<> ShelfController::fetchMoreSearchHome() {
    // Stops overlapping page loads and any load past the last page.
    if (isLoadingMoreSearch.value() || !hasMoreSearchResults.value())
        co_return;
    QPointer<ShelfController> self(this);
    // The generation is read here, not raised: a new search started in the meantime makes this
    // page's answer stale.
    const quint64 generation = _searchGeneration;
    isLoadingMoreSearch.set(true);
    const int next = searchPage.value() + 1;
    try {
        auto call = repository->getBooks(Endpoints::catalogue(),
                                         {{QStringLiteral("pname"), _currentSearchQuery},
                                          {QStringLiteral("page"), QString::number(next)},
                                          {QStringLiteral("limit"), QString::number(searchPageSize)}});
        const ApiAnswer answer = co_await std::move(call);
        if (!self || generation != _searchGeneration)
            co_return;
        const QList<QJsonObject> entries = _parseBookItems(answer.json());
        // An empty page ends paging without advancing searchPage.
        if (entries.isEmpty()) {
            hasMoreSearchResults.set(false);
        } else {
            searchResults.update([&](QList<QJsonObject>& list) { list.append(entries); });
            searchPage.set(next);
            // searchPage advances only when entries arrive, so after a failed request the same
            // page is asked for again.
            if (entries.size() < searchPageSize)
                hasMoreSearchResults.set(false);
        }
    } catch (...) {
        reportFailure(std::current_exception(), QStringLiteral("fetchMoreSearchHome"));
    }
    // A stale page leaves isLoadingMoreSearch alone; the newer search has already reset it.
    if (self && generation == _searchGeneration)
        isLoadingMoreSearch.set(false);
}

void ShelfController::_onMainScroll() {
    try {
        if (!mainScrollController.hasClients())
            return;
        // Loads more once the offset is within kLoadMoreDistance of the end. For example, with a
        // maximum of 3000 and a distance of 200, this fires from offset 2800. The guard in
        // fetchMoreSearchHome stops repeats while a page is loading.
        if (mainScrollController.offset() >= mainScrollController.maxScrollExtent() - kLoadMoreDistance &&
            isSearchMode.value())
            fireAndForget(fetchMoreSearchHome(), QStringLiteral("fetchMoreSearchHome"));
    } catch (const std::exception& e) {
        qDebug().noquote() << "[ShelfController] scroll listener:" << e.what();
    }
}

void ShelfController::showSeeAllSection(const QString& title, const QList<QJsonObject>& books) {
    seeAllTitle.set(title);
    seeAllBooks.set(books);
    isSeeAllMode.set(true);
    // Jumps to the top so the section starts in view.
    if (mainScrollController.hasClients())
        mainScrollController.jumpTo(0);
}

void ShelfController::hideSeeAllSection() {
    isSeeAllMode.set(false);
    seeAllTitle.set(QString());
    seeAllBooks.set({});
}

void ShelfController::_filterBooks() {
    // The query is lower-cased here, so the filter always receives it in lower case.
    filteredBooks.set(
        _shelfFilter->filter(myBooks.value(), shelfTab.value(), shelfSearchQuery.value().toLower()));
}

// --- the user's books -----------------------------------------------------------------------------

QCoro::Task<> ShelfController::fetchMyBooks() {
    auto run = _sync->fetchMyBooks();
    co_await std::move(run);
}

QCoro::Task<> ShelfController::updateFullyDownloadedList() {
    QPointer<ShelfController> self(this);
    // Expects a registered CachedBookDatabase.
    CachedBookDatabase& database = registered<CachedBookDatabase>();
    auto idsCall = database.getFullyDownloadedBookIds();
    const QStringList ids = co_await std::move(idsCall);
    if (!self)
        co_return;
    QSet<QString> kept;
    // Books are checked one at a time. A book that fails the integrity check has its download
    // status reset and is left out of the set.
    for (const QString& id : ids) {
        auto check = _downloads->isBookIntegrityValid(id);
        const bool valid = co_await std::move(check);
        if (!self)
            co_return;
        if (valid) {
            kept.insert(id);
        } else {
            auto reset = database.resetDownloadStatus(id);
            co_await std::move(reset);
            if (!self)
                co_return;
        }
    }
    // The set is replaced whole, and only after every id has been checked; a controller gone
    // midway publishes nothing.
    fullyDownloadedIds.set(kept);
}

// --- covers ---------------------------------------------------------------------------------------

QCoro::Task<> ShelfController::_backgroundCoverPass(QList<ShelfItem> items) {
    QPointer<ShelfController> self(this);
    // The route is read once at the start. On the digital shelf the pass handles only
    // landscape-only books, and elsewhere only the others.
    const bool onDigitalShelf =
        NavigationService::current().currentRoute() == QLatin1String("/digital_shelf");
    try {
        QString device = deviceId.value();
        // Uses the known device id, or else asks for one; an empty answer is still passed on.
        if (device.isEmpty()) {
            auto fetch = DeviceUtil::getDeviceId();
            device = co_await std::move(fetch);
            if (!self)
                co_return;
        }
        for (const ShelfItem& item : items) {
            if (AppConfig::isLandscapeOnlyBook(item.json()) != onDigitalShelf)
                continue;
            const QString code = item.bookCode();
            if (code.isEmpty())
                continue;
            const QString title =
                item.book()->title().isEmpty() ? QStringLiteral("ไม่ทราบชื่อ") : item.book()->title();
            // A cover already completed keeps that status while its transfer runs again.
            if (_board->coverStatus(code) != DownloadStatus::completed)
                _board->setCoverStatus(code, DownloadStatus::downloading);
            // Progress that arrives after the controller is gone is dropped. A progress of 1.0 or
            // more also marks the cover completed.
            const auto onProgress = [self, code](double p) {
                if (!self)
                    return;
                self->_board->setCoverProgress(code, p);
                if (p >= 1.0)
                    self->_board->setCoverStatus(code, DownloadStatus::completed);
            };
            bool failed = false;
            try {
                // Goes through the shared transfers, so a cover the queue is already fetching is
                // waited on rather than fetched at the same time.
                auto transfer = CoverTransfers::download(_coverTransfers, code, device, onProgress);
                co_await std::move(transfer);
            } catch (const std::exception& e) {
                failed = true;
                qDebug().noquote() << "[ShelfController] cover of" << code << "failed:" << e.what();
            }
            if (!self)
                co_return;
            // A failure shows as failed with progress 0 and adds the title to the error report. A
            // success forces progress 1.0 and completed, even if the service reported less.
            if (failed) {
                _board->setCoverStatus(code, DownloadStatus::failed);
                _board->setCoverProgress(code, 0.0);
                _coverErrors->add(title);
            } else {
                onProgress(1.0);
            }
        }
    } catch (const std::exception& e) {
        // The whole pass ends only on an error outside a single cover's transfer, such as a
        // failing device id lookup.
        qDebug().noquote() << "[ShelfController] cover pass stopped:" << e.what();
    }
}

QCoro::Task<> ShelfController::_triggerCoverDownloads() {
    QPointer<ShelfController> self(this);
    auto online = ConnectivityCheck::current().isOnline();
    const bool hasNetwork = co_await std::move(online);
    // Nothing is queued when offline, when closed, or when the controller is gone.
    if (!self || _closed || !hasNetwork)
        co_return;
    // Covers asked for before the device id is known wait for it; _fetchDeviceId starts this
    // again once it is there.
    if (deviceId.value().isEmpty())
        co_return;
    const QString cache = cachePath.value();
    // One listing of the cache rather than a file check per book: a book without a folder there
    // has no cover on disk.
    QSet<QString> folders;
    if (!cache.isEmpty()) {
        const QStringList names = QDir(cache).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
        // With no cache path the set stays empty, so every book that is not excluded is queued.
        folders = QSet<QString>(names.cbegin(), names.cend());
    }
    // Excluded codes are read from settings again on each pass.
    const QStringList excludedList = excludedCoverCodes();
    const QSet<QString> excluded(excludedList.cbegin(), excludedList.cend());
    {
        // The whole pass is one change of the pages' state.
        const DownloadStateBoard::Batch oneChange(*_board);
        // A cover already on disk is marked completed at 1.0 without being queued; a book without
        // a code or with an excluded code is skipped.
        for (const ShelfItem& item : myBooks.value()) {
            const QString code = item.bookCode();
            if (code.isEmpty() || excluded.contains(code))
                continue;
            const QString coverFile = cache + QLatin1Char('/') + code + QStringLiteral("/tconfig.fcover");
            // Only books with a folder in the cache listing cost a file check.
            if (folders.contains(code) && QFileInfo(coverFile).isFile()) {
                _board->setCoverStatus(code, DownloadStatus::completed);
                _board->setCoverProgress(code, 1.0);
                continue;
            }
            _coverQueue->enqueue(code);
        }
    }
    // This runs after the Batch has ended, so the marks above are published before the queue
    // starts.
    auto run = _processQueue();
    co_await std::move(run);
}

QCoro::Task<> ShelfController::_processQueue() {
    auto run = _coverQueue->processQueue();
    co_await std::move(run);
}

void ShelfController::promoteToPriority(const QString& code) {
    if (code.isEmpty())
        return;
    // Moves the code ahead in the queue, then starts a queue run detached.
    _coverQueue->promote(code);
    fireAndForget(_processQueue(), QStringLiteral("ShelfController covers"));
}

// --- whole-book batch -------------------------------------------------------------------------------

QCoro::Task<> ShelfController::downloadAllBooks(bool digital) {
    QPointer<ShelfController> self(this);
    QList<QJsonObject> candidates;
    for (const QJsonObject& record : mockBooks()) {
        // Mock records are wrapped under "q58t050" so they read like shelf entries. With digital
        // set, only landscape-only books are taken; otherwise only the others.
        if (AppConfig::isLandscapeOnlyBook(record) == digital)
            candidates.append(QJsonObject{{QStringLiteral("q58t050"), record}});
    }
    // Candidates come from the filtered list, so the current tab and search narrow the batch.
    for (const ShelfItem& item : filteredBooks.value()) {
        if (AppConfig::isLandscapeOnlyBook(item.json()) == digital)
            candidates.append(item.json());
    }
    CachedBookDatabase& database = registered<CachedBookDatabase>();
    QList<QJsonObject> batch;
    for (const QJsonObject& candidate : candidates) {
        const ShelfItem item(candidate);
        const QString code = item.bookCode();
        if (code.isEmpty())
            continue;
        // Each candidate is checked in turn. Books already complete, or whose archive is
        // mid-transfer, are left out.
        auto check = database.isBookFullyDownloaded(code);
        const bool complete = co_await std::move(check);
        if (!self)
            co_return;
        if (!complete && !_board->isBookTransferring(code))
            batch.append(item.book()->json());
    }
    // When nothing is left to fetch, the all-downloaded message is shown instead of the dialog.
    if (batch.isEmpty()) {
        BatchDownload::showAllDownloaded();
        co_return;
    }
    _showBatchConfirmation(std::move(batch));
}

void ShelfController::_showBatchConfirmation(QList<QJsonObject> batch) {
    const int count = static_cast<int>(batch.size());
    QPointer<ShelfController> self(this);
    CustomDialogOptions options;
    options.cancelText = QStringLiteral("ยกเลิก");
    // The device id is captured when the dialog opens. If the controller is gone when the user
    // confirms, the batch starts directly on a registered download service, and does not start if
    // none is registered.
    CustomDialog::showConfirmDialog(
        QStringLiteral("ดาวน์โหลดทั้งหมด"), LineIcon::make(QStringLiteral("download"), QColor(0x21, 0x96, 0xF3)),
        QColor(0x21, 0x96, 0xF3),
        QStringLiteral("คุณต้องการดาวน์โหลดหนังสือจำนวน ") + QString::number(count) +
            QStringLiteral(" เล่มที่เหลือลงเครื่องใช่หรือไม่?"),
        [self, batch, count, device = deviceId.value()] {
            BatchDownload::showStarted(count);
            if (self) {
                fireAndForget(self->_startSequentialDownloads(batch), QStringLiteral("BatchDownload"));
                return;
            }
            // The shelf went while the dialog was open; the batch does not need it.
            if (auto* downloads = Registry::instance().tryFind<BookDownloadService>())
                BatchDownload::start(*downloads, batch, device, ShelfSync::storedUserId());
        },
        QStringLiteral("ดาวน์โหลดหนังสือทั้งหมด?"), options);
}

QCoro::Task<> ShelfController::_startSequentialDownloads(QList<QJsonObject> records) {
    // The user and the device are taken once, now that the batch is confirmed: a sign-in during
    // the batch must not give its rows to another account.
    BatchDownload* batch =
        BatchDownload::start(*_downloads, std::move(records), deviceId.value(), ShelfSync::storedUserId());
    // Each book's state goes into the board's book layer, which takes precedence over its cover
    // layer in the published maps.
    connect(batch, &BatchDownload::bookStateChanged, this,
            [this](const QString& code, DownloadStatus status, double progress) {
                _board->setBookState(code, status, progress);
            });
    // Every completed book triggers a fresh check of the fully downloaded set.
    connect(batch, &BatchDownload::bookCompleted, this, [this] {
        fireAndForget(updateFullyDownloadedList(), QStringLiteral("updateFullyDownloadedList"));
    });
    // The batch is only started here; the coroutine returns at once, not when the books finish.
    co_return;
}

} // namespace lumaret
