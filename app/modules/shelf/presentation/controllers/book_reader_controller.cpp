/*
 * Loads the open book's page map and its reader data, and publishes them in the controller's
 * observable fields. parseBookXml uses the cached page map file when it decodes to pages.
 * Otherwise it fetches and parses the manifest on a worker (_fetchManifest, then _loadManifest),
 * fills pageMetadata step by step (_storePages) and writes the result back as the cache. Notes,
 * bookmarks, highlight strokes and badge counts come from the registered NoteDatabase, and every
 * edit refreshes the badge counts. Every coroutine holds `this` through a QPointer and returns
 * after an await if the controller is gone. The destructor's stop request ends a manifest parse
 * still running on a worker.
 */
#include "modules/shelf/presentation/controllers/book_reader_controller.h"

#include "modules/shelf/data/providers/cached_book_database.h"
#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/shelf/data/services/book_download_service.h"

#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/registry/registry.h"
#include "platform/workers/worker.h"

#include "core/device/connectivity_check.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <chrono>

namespace lumaret {

namespace {

// The default online check, used when the constructor is given an empty OnlineCheck.
QCoro::Task<bool> deviceIsOnline() {
    return ConnectivityCheck::current().isOnline();
}

// A file that cannot be opened throws PageMapError carrying the path and Qt's error text, instead
// of returning an empty buffer that would decode as no pages.
QByteArray readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PageMapError(("cannot read " + path + ": " + file.errorString()).toStdString());
    return file.readAll();
}

// Runs on a worker: the whole reading and decoding stays off the UI thread.
PageMap readMetadata(const QString& path) {
    return PageMapCodec::decodeMetadata(readWhole(path));
}

// The stop token reaches the parser, so the destructor's request_stop can end a long parse;
// _loadManifest treats the resulting PageMapStopped as the reader closing.
QList<PageEntry> readManifest(const QString& path, std::stop_token stop) {
    return PageMapCodec::parseManifest(readWhole(path), std::move(stop));
}

// Written under a temporary name and renamed, so a cut-off write never leaves a half page map.
bool writeMetadata(const QString& path, const PageMap& pages) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(PageMapCodec::encodeMetadata(pages));
    // The rename happens in commit only when the writes went through, and its result is the
    // caller's success flag.
    return file.commit();
}

} // namespace

// _pin is built from bookId(), which reads `book`, so `book` must be initialised before _pin.
BookReaderController::BookReaderController(BookRecord record, OnlineCheck isOnline)
    : book(std::move(record)), downloadService(registered<BookDownloadService>()),
      _isOnline(isOnline ? std::move(isOnline) : OnlineCheck(&deviceIsOnline)), _pin(bookId()) {}

BookReaderController::~BookReaderController() {
    // A manifest still being read on a worker is given up: nobody will show its pages.
    _closing.request_stop();
}

BookReaderController* BookReaderController::find() {
    return Registry::instance().tryFind<BookReaderController>();
}

void BookReaderController::onInit() {
    QPointer<BookReaderController> self(this);
    // A captureless lambda that takes the QPointer as a parameter: the coroutine frame keeps its
    // own copy, so nothing dangles once the temporary lambda is gone.
    auto start = [](QPointer<BookReaderController> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        // The service resolves the id once and keeps it; later file requests need it.
        auto asking = self->downloadService.deviceId();
        co_await std::move(asking);
        if (!self)
            co_return;
        // Runs only after the device id has been asked for.
        auto stats = self->_updateCacheStats();
        co_await std::move(stats);
    };
    fireAndForget(start(self), QStringLiteral("reader cache stats"));
}

// Falls back to "unknown" when the record has no "f10". Otherwise the value is turned to text, so
// {"f10": "B7"} gives "B7".
QString BookReaderController::bookId() const {
    if (!book.json().contains(QStringLiteral("f10")))
        return QStringLiteral("unknown");
    return BookRecord::textOf(book.json().value(QStringLiteral("f10")));
}

// With totalPages 10, page 12 becomes 9 and -3 becomes 0. When the count is unknown or not
// positive, only negatives are raised to 0, so 12 stays 12.
int BookReaderController::clampPage(int page) const {
    if (!totalPages || *totalPages <= 0)
        return std::max(page, 0);
    return std::clamp(page, 0, *totalPages - 1);
}

// A failed access record is only logged; the cache upkeep still starts.
QCoro::Task<> BookReaderController::_updateCacheStats() {
    QPointer<BookReaderController> self(this);
    const QString id = bookId();
    try {
        auto recording = registered<CachedBookDatabase>().updateLastAccessed(id);
        co_await std::move(recording);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Reader] could not record the last access of" << id << ":" << e.what();
    }
    // Checked before downloadService, a member, is touched after the await.
    if (!self)
        co_return;
    // The open book is pinned, so the upkeep started here never evicts it.
    fireAndForget(downloadService.maintainCacheSize(), QStringLiteral("reader cache upkeep"));
}

// Tries "pages.xml" first, then "<id>.xml" (for id B7, "B7.xml"), and returns the first successful
// download's path. It returns nullopt when both fail or the controller is gone.
QCoro::Task<std::optional<QString>> BookReaderController::_fetchManifest() {
    QPointer<BookReaderController> self(this);
    const QString id = bookId();
    const QStringList names{QStringLiteral("pages.xml"), id + QStringLiteral(".xml")};
    for (const QString& name : names) {
        auto fetching = downloadService.getOrDownloadFile(id, name);
        const DownloadResult result = co_await std::move(fetching);
        if (!self)
            co_return std::nullopt;
        if (result.ok())
            co_return result.path;
    }
    co_return std::nullopt;
}

// The result depends on the case. When neither name downloads, loadError gets the server or
// offline message, chosen by the online check, and there is no second attempt. When parsing
// throws, the file goes and the loop tries again. When the parse succeeds, the list is returned
// even if it is empty.
QCoro::Task<std::optional<QList<PageEntry>>> BookReaderController::_loadManifest() {
    QPointer<BookReaderController> self(this);
    // A broken manifest is deleted and fetched once more before the book counts as unreadable.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto fetching = _fetchManifest();
        const std::optional<QString> path = co_await std::move(fetching);
        if (!self)
            co_return std::nullopt;
        if (!path) {
            auto asking = _isOnline();
            const bool online = co_await std::move(asking);
            if (!self)
                co_return std::nullopt;
            loadError = QString::fromUtf8(online ? kServerMessage : kOfflineMessage);
            co_return std::nullopt;
        }
        const QString file = *path;
        std::optional<QList<PageEntry>> pages;
        QString failure;
        try {
            auto reading =
                runInWorker([file, stop = _closing.get_token()] { return readManifest(file, stop); });
            pages = co_await std::move(reading);
        } catch (const PageMapStopped&) {
            // The stop comes from the destructor, so only `self` would fail next. Returning here
            // also keeps the manifest off the removal path below.
            co_return std::nullopt; // the reader closed; the manifest itself is kept
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return std::nullopt;
        if (pages)
            co_return pages;
        qDebug().noquote() << "[Reader] unreadable manifest" << file << "removed:" << failure;
        QFile::remove(file);
    }
    co_return std::nullopt;
}

// manifestPageCount is published before the loop and parsedPageCount counts up entry by entry. The
// pauses fall before entries 0, 5, 10, …, so 12 pages give three pauses. If the controller goes
// during a pause, pageMetadata holds only the entries stored so far.
QCoro::Task<> BookReaderController::_storePages(QList<PageEntry> pages) {
    QPointer<BookReaderController> self(this);
    manifestPageCount.set(static_cast<int>(pages.size()));
    parsedPageCount.set(0);
    pageMetadata.clear();
    for (int i = 0; i < pages.size(); ++i) {
        parsedPageCount.set(i + 1);
        // The loading view redraws its count during these pauses.
        if (i % 5 == 0) {
            auto pause = Clock::current().sleep(std::chrono::milliseconds(1));
            co_await std::move(pause);
            if (!self)
                co_return;
        }
        pageMetadata.insert(i, pages[i]);
    }
}

// Returns the page count, or nullopt when the book code gives no cache path, the manifest cannot
// be loaded, or the controller is gone.
QCoro::Task<std::optional<int>> BookReaderController::parseBookXml() {
    QPointer<BookReaderController> self(this);
    const QString id = bookId();
    const std::optional<QString> metadataPath =
        BookCacheLocation::filePath(id, PageMapCodec::metadataFileName());
    if (!metadataPath) {
        qDebug().noquote() << "[Reader] book code is not usable as a folder name:" << id;
        co_return std::nullopt;
    }
    const QString metadata = *metadataPath;

    if (QFileInfo::exists(metadata)) {
        std::optional<PageMap> cached;
        QString failure;
        try {
            // The path is copied into the worker's lambda; decoding errors come back as exceptions
            // from the await.
            auto reading = runInWorker([metadata] { return readMetadata(metadata); });
            cached = co_await std::move(reading);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return std::nullopt;
        if (cached && !cached->isEmpty()) {
            // Only a map with at least one page is taken; both progress counts jump straight to
            // the full count.
            pageMetadata = *std::move(cached);
            totalPages = static_cast<int>(pageMetadata.size());
            manifestPageCount.set(*totalPages);
            parsedPageCount.set(*totalPages);
            co_return totalPages;
        }
        // Unreadable (or an empty map left by an older run): read the manifest instead of
        // failing the book on a bad cache file.
        qDebug().noquote() << "[Reader] page map cache" << metadata
                           << "removed:" << (failure.isEmpty() ? QStringLiteral("no pages") : failure);
        QFile::remove(metadata);
    }

    auto loading = _loadManifest();
    std::optional<QList<PageEntry>> pages = co_await std::move(loading);
    if (!self || !pages)
        co_return std::nullopt;
    auto storing = _storePages(*std::move(pages));
    co_await std::move(storing);
    if (!self)
        co_return std::nullopt;
    // Set even when the manifest had no pages, in which case 0 is returned rather than nullopt.
    totalPages = static_cast<int>(pageMetadata.size());

    // A map without pages is not cached: the next opening asks the manifest again.
    if (*totalPages > 0) {
        // A copy, so the worker writes a fixed map while UI-thread code may change pageMetadata
        // during the await.
        const PageMap snapshot = pageMetadata;
        bool written = false;
        try {
            auto writing = runInWorker([metadata, snapshot] { return writeMetadata(metadata, snapshot); });
            written = co_await std::move(writing);
        } catch (...) {
            written = false;
        }
        if (!written)
            qDebug().noquote() << "[Reader] could not write" << metadata;
        if (!self)
            co_return std::nullopt;
    }
    co_return totalPages;
}

// Replaces pageNotes as a whole, grouped by page_index, and drops rows whose page_index is not an
// integer. On a database error the old notes stay.
QCoro::Task<> BookReaderController::loadNotesFromDB() {
    QPointer<BookReaderController> self(this);
    QList<NoteRow> rows;
    try {
        auto reading = registered<NoteDatabase>().getNotesForBook(bookId());
        rows = co_await std::move(reading);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Reader] notes not loaded:" << e.what();
        co_return;
    }
    if (!self)
        co_return;
    QMap<int, QList<NoteRow>> notes;
    for (const NoteRow& row : rows) {
        bool ok = false;
        const int page = row.value(QStringLiteral("page_index")).toInt(&ok);
        if (!ok)
            continue;
        // Under its stored page, also one the book does not have: only a jump is clamped.
        notes[page].append(row);
    }
    pageNotes.set(std::move(notes));
}

// Replaces bookmarkedPages as a whole; on a database error the old set stays.
QCoro::Task<> BookReaderController::loadBookmarksFromDB() {
    QPointer<BookReaderController> self(this);
    QList<int> pages;
    try {
        auto reading = registered<NoteDatabase>().getBookmarksForBook(bookId());
        pages = co_await std::move(reading);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Reader] bookmarks not loaded:" << e.what();
        co_return;
    }
    if (!self)
        co_return;
    QSet<int> marks;
    for (int page : pages)
        marks.insert(page);
    bookmarkedPages.set(std::move(marks));
}

// On a database error nothing is cleared or signalled, but the badge counts are still refreshed.
// On success, every page that had strokes and every page in the new rows is signalled in ascending
// order. Old pages {2, 5} and new rows on {5, 7} emit 2, 5, 7.
QCoro::Task<> BookReaderController::loadHighlightsFromDB() {
    QPointer<BookReaderController> self(this);
    QList<HighlightRow> rows;
    bool loaded = true;
    try {
        auto reading = registered<NoteDatabase>().getHighlightsForBook(bookId());
        rows = co_await std::move(reading);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Reader] highlights not loaded:" << e.what();
        loaded = false;
    }
    if (!self)
        co_return;
    // The pages built before the strokes arrived are told, as are those whose strokes went.
    QSet<int> touched;
    if (loaded) {
        for (auto it = pageHighlights.cbegin(); it != pageHighlights.cend(); ++it)
            touched.insert(it.key());
        pageHighlights.clear();
        for (const HighlightRow& row : rows) {
            bool ok = false;
            const int page = row.value(QStringLiteral("page_index")).toInt(&ok);
            const QJsonDocument content =
                QJsonDocument::fromJson(row.value(QStringLiteral("content")).toString().toUtf8());
            if (!ok || !content.isArray()) {
                qDebug().noquote() << "[Reader] highlight row skipped:"
                                   << row.value(QStringLiteral("id")).toString();
                continue;
            }
            // One bad stroke spoils only its row.
            QList<HighlightLine> strokes;
            try {
                for (const QJsonValue& stroke : content.array())
                    strokes.append(HighlightLine::fromJson(stroke.toObject()));
            } catch (const std::exception& e) {
                qDebug().noquote() << "[Reader] highlight row skipped:" << e.what();
                continue;
            }
            // The row's strokes are appended to the page's list, so several rows for one page add
            // up.
            pageHighlights[page].append(strokes);
            touched.insert(page);
        }
    }
    QList<int> pages(touched.cbegin(), touched.cend());
    std::sort(pages.begin(), pages.end());
    for (const int page : pages) {
        emit highlightsChanged(page);
        // A slot connected to the signal may destroy the controller, so it is checked after each
        // emit.
        if (!self)
            co_return;
    }
    auto counting = refreshBadgeCounts();
    co_await std::move(counting);
}

QCoro::Task<> BookReaderController::refreshBadgeCounts() {
    QPointer<BookReaderController> self(this);
    BadgeCounts counts;
    try {
        auto reading = registered<NoteDatabase>().getBadgeCounts(bookId());
        counts = co_await std::move(reading);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Reader] badge counts not loaded:" << e.what();
        co_return;
    }
    if (!self)
        co_return;
    // The "sound" entry is always 0, whatever the database returned.
    counts.insert(QStringLiteral("sound"), 0);
    badgeCounts.set(std::move(counts));
}

// The set is changed before the database call so the icon answers at once, and it is put back if
// storing fails. Whether to add or remove follows the set's current content. The stored flag is
// returned even when the controller has gone.
QCoro::Task<bool> BookReaderController::toggleBookmark(int page) {
    QPointer<BookReaderController> self(this);
    const QString id = bookId();
    const bool remove = bookmarkedPages.value().contains(page);
    bookmarkedPages.update([&](QSet<int>& marks) {
        if (remove)
            marks.remove(page);
        else
            marks.insert(page);
    });
    bool stored = true;
    try {
        if (remove) {
            auto removing = registered<NoteDatabase>().removeBookmark(id, page);
            co_await std::move(removing);
        } else {
            auto adding = registered<NoteDatabase>().addBookmark(id, page);
            co_await std::move(adding);
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Reader] bookmark of page" << page << "not stored:" << e.what();
        stored = false;
    }
    if (!self)
        co_return stored;
    if (!stored) {
        // The icon must not show a bookmark the next opening would not find.
        bookmarkedPages.update([&](QSet<int>& marks) {
            if (remove)
                marks.insert(page);
            else
                marks.remove(page);
        });
    }
    auto counting = refreshBadgeCounts();
    co_await std::move(counting);
    if (!self)
        co_return stored;
    emit changed();
    co_return stored;
}

// A database error counts as not fully downloaded.
QCoro::Task<bool> BookReaderController::isBookFullyDownloaded() {
    try {
        auto asking = registered<CachedBookDatabase>().isBookFullyDownloaded(bookId());
        const bool full = co_await std::move(asking);
        co_return full;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Reader] fully-downloaded mark not read:" << e.what();
        co_return false;
    }
}

QCoro::Task<> BookReaderController::resetDownloadStatus() {
    try {
        auto resetting = registered<CachedBookDatabase>().resetDownloadStatus(bookId());
        co_await std::move(resetting);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Reader] fully-downloaded mark not reset:" << e.what();
    }
}

// --- Notes and highlight strokes of the reading screen ---

bool BookReaderController::isBookPage(int page) const {
    // While the page count is unknown, every non-negative page counts as a book page.
    return page >= 0 && (!totalPages || page < *totalPages);
}

// Text that trims to empty is refused without a database call. An insert error is not caught, so
// it reaches the caller's await and nothing is added to pageNotes.
QCoro::Task<std::optional<qint64>> BookReaderController::saveNote(int page, QString content) {
    QPointer<BookReaderController> self(this);
    const QString text = content.trimmed();
    if (text.isEmpty())
        co_return std::nullopt;
    const QString id = bookId();
    auto inserting = registered<NoteDatabase>().insertNote(id, page, text);
    const qint64 rowId = co_await std::move(inserting);
    if (!self)
        co_return rowId;
    // No created_at until the next load: the row's own time is the database's business.
    pageNotes.update([&](QMap<int, QList<NoteRow>>& notes) {
        notes[page].append(NoteRow{{QStringLiteral("id"), rowId},
                                   {QStringLiteral("book_id"), id},
                                   {QStringLiteral("page_index"), page},
                                   {QStringLiteral("content"), text}});
    });
    auto counting = refreshBadgeCounts();
    co_await std::move(counting);
    co_return rowId;
}

// After the update, all notes are reloaded rather than patched in place. It returns true even when
// the controller has gone.
QCoro::Task<bool> BookReaderController::editNote(qint64 id, QString content) {
    QPointer<BookReaderController> self(this);
    const QString text = content.trimmed();
    if (text.isEmpty())
        co_return false;
    auto updating = registered<NoteDatabase>().updateNote(id, text);
    co_await std::move(updating);
    if (!self)
        co_return true;
    auto loading = loadNotesFromDB();
    co_await std::move(loading);
    co_return true;
}

// Reloads the notes and then the badge counts; a database error on delete propagates and leaves
// both as they were.
QCoro::Task<> BookReaderController::deleteNote(qint64 id) {
    QPointer<BookReaderController> self(this);
    auto deleting = registered<NoteDatabase>().deleteNote(id);
    co_await std::move(deleting);
    if (!self)
        co_return;
    auto loading = loadNotesFromDB();
    co_await std::move(loading);
    if (!self)
        co_return;
    auto counting = refreshBadgeCounts();
    co_await std::move(counting);
}

namespace {

// A compact JSON array. Every caller in this file passes one stroke, so each database row holds a
// single-stroke array, which loadHighlightsFromDB parses back as an array.
QString strokesContent(const QList<HighlightLine>& strokes) {
    QJsonArray array;
    for (const HighlightLine& stroke : strokes)
        array.append(stroke.toJson());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

// Memory and the signal come first. If the insert then throws, the error reaches the caller and
// the stroke stays on screen.
QCoro::Task<> BookReaderController::addHighlightStroke(int page, HighlightLine line) {
    pageHighlights[page].append(line);
    emit highlightsChanged(page);
    auto inserting = registered<NoteDatabase>().insertHighlight(bookId(), page, strokesContent({line}));
    co_await std::move(inserting);
}

// Stores the page's in-memory strokes, one row per stroke. A page without strokes passes an empty
// list.
QCoro::Task<> BookReaderController::rewriteHighlights(int page) {
    QStringList contents;
    for (const HighlightLine& stroke : pageHighlights.value(page))
        contents.append(strokesContent({stroke}));
    auto replacing = registered<NoteDatabase>().replaceHighlightsOfPage(bookId(), page, contents);
    co_await std::move(replacing);
}

QCoro::Task<> BookReaderController::clearHighlights(int page) {
    QPointer<BookReaderController> self(this);
    auto deleting = registered<NoteDatabase>().deleteHighlightsByPage(bookId(), page);
    co_await std::move(deleting);
    if (!self)
        co_return;
    // Memory changes only after the delete succeeds. An empty list is kept under the page, not
    // removed, so a later loadHighlightsFromDB still finds the key.
    pageHighlights.insert(page, {});
    emit highlightsChanged(page);
}

} // namespace lumaret
