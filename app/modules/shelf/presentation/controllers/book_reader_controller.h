#pragma once

#include "modules/shelf/data/models/book_record.h"
#include "modules/shelf/data/models/media_section.h"
#include "modules/shelf/data/providers/note_database.h"
#include "modules/shelf/data/services/book_cache_pins.h"
#include "modules/shelf/presentation/controllers/ocr_translation_worker.h"
#include "modules/shelf/presentation/managers/media_autoplay_coordinator.h"
#include "modules/shelf/presentation/managers/page_map_codec.h"
#include "modules/shelf/presentation/managers/sliding_prefetch_manager.h"
#include "modules/shelf/presentation/widgets/highlight_line.h"

#include "platform/observable/rx.h"
#include "platform/registry/controller.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace lumaret {

class BookDownloadService;

// The state of the one open book while its reading page is on screen: the page being read, the
// page map, the book's notes, bookmarks and highlight strokes with their badge counts, the zoom
// flag, mirrors of the whole-book download and the prefetch manager. Registered by the reading
// page when it opens and removed when it closes; the page-flip view looks it up for isZoomed.
//
// The page map comes from the reader's own cache "metadata.json" in the book folder or, when that
// is missing or unreadable, from the manifest ("pages.xml", else "<code>.xml"); every successful
// manifest read with pages writes "metadata.json", so later openings need neither the manifest
// nor the network. The open book is pinned in the cache for the controller's life.
class BookReaderController : public QObject, public Controller {
    Q_OBJECT
public:
    // Whether the device has a network (ConnectivityCheck unless a test hands its own).
    using OnlineCheck = std::function<QCoro::Task<bool>()>;

    static constexpr const char* kOfflineMessage =
        "ไม่พบข้อมูลหนังสือในเครื่อง และคุณไม่ได้เชื่อมต่ออินเทอร์เน็ต\n\nรบกวนต่อ internet เพื่อ download หนังสือ เก็บไว้ครับ";
    static constexpr const char* kServerMessage = "โหลด pages.xml ไม่สำเร็จ (network/server error)";

    // Looks the registered BookDownloadService up.
    explicit BookReaderController(BookRecord book, OnlineCheck isOnline = {});
    ~BookReaderController() override;

    // The registered controller, or nullptr while no book is open.
    static BookReaderController* find();

    // Asks the download service for the device id, then records the opening and trims the cache
    // in the background.
    void onInit() override;

    // "f10" as text, or "unknown" for a record without one.
    QString bookId() const;

    // The number of pages of the page map (0 for a manifest without pages), or nullopt when no
    // page map could be had; then loadError may say why.
    QCoro::Task<std::optional<int>> parseBookXml();

    // Each refills its map from the notes database. A failing load leaves its map as it was and
    // reports to the debug console; a row that cannot be read is skipped.
    QCoro::Task<> loadNotesFromDB();
    QCoro::Task<> loadBookmarksFromDB();
    QCoro::Task<> loadHighlightsFromDB();
    QCoro::Task<> refreshBadgeCounts();

    // The set changes at once, then the database, then the badge counts; then changed(). A failed
    // write puts the set back and answers false, so the caller can tell the reader.
    QCoro::Task<bool> toggleBookmark(int page);
    void updatePage(int page) { readingPage.set(page); }

    // The whole-book state of the book's cached-books row (false without a row, or on error).
    QCoro::Task<bool> isBookFullyDownloaded();
    // Clears the fully-downloaded mark of the book's row; errors go to the debug console.
    QCoro::Task<> resetDownloadStatus();

    // A page index to go to (a jump from a list or the strip) clamped into the book; the index itself
    // while the page map is not known.
    int clampPage(int page) const;

    const BookRecord book;
    Rx<int> readingPage{0};
    Rx<bool> isZoomed{false};
    Rx<double> fullBookProgress{0.0};
    Rx<bool> isFullBookDownloading{false};
    Rx<int> parsedPageCount{0};
    Rx<int> manifestPageCount{0};
    Rx<QMap<int, QList<MediaSection>>> pageMedia;
    Rx<BadgeCounts> badgeCounts{BadgeCounts{{QStringLiteral("notes"), 0},
                                            {QStringLiteral("bookmarks"), 0},
                                            {QStringLiteral("highlights"), 0},
                                            {QStringLiteral("sound"), 0}}};
    // Complete before the prefetch manager gets it; nobody changes it afterwards.
    PageMap pageMetadata;
    Rx<QMap<int, double>> pageAspectRatios;
    Rx<QMap<int, QList<NoteRow>>> pageNotes;
    // Not observable: every change is followed by a repaint of the reading page.
    QMap<int, QList<HighlightLine>> pageHighlights;
    Rx<QSet<int>> bookmarkedPages;
    std::optional<int> totalPages;
    std::optional<QString> loadError;
    BookDownloadService& downloadService;
    OCRTranslationWorker ocrWorker;
    // Set by the reading page once the page map has loaded.
    std::unique_ptr<SlidingPrefetchManager> prefetchManager;
    // Set by the reading page once the page map has loaded; finds the media areas of a settled page.
    std::unique_ptr<MediaAutoplayCoordinator> autoplayCoordinator;

    // --- Notes and highlight strokes of the reading screen ---
    // Whether a note or a bookmark may be made on the page: a page of the book, not the end page
    // behind the last one (any index while the page count is not known).
    bool isBookPage(int page) const;
    // Stores the trimmed text as a note of the page and appends it to pageNotes under the page;
    // then the badge counts. Nothing (nullopt) for blank text. Database errors reach the caller
    // with pageNotes unchanged.
    QCoro::Task<std::optional<qint64>> saveNote(int page, QString content);
    // Replaces the note's text, then reloads pageNotes. False for blank text (nothing changed).
    QCoro::Task<bool> editNote(qint64 id, QString content);
    // Deletes the note, then reloads pageNotes and the badge counts.
    QCoro::Task<> deleteNote(qint64 id);
    // Appends the stroke to the page's list at once, then stores it as one row.
    QCoro::Task<> addHighlightStroke(int page, HighlightLine line);
    // Writes the page's rows again from its list in list order, in one transaction.
    QCoro::Task<> rewriteHighlights(int page);
    // Deletes the page's rows, then empties its list.
    QCoro::Task<> clearHighlights(int page);
    // The add-note sheet's text: kept when a sheet is cancelled, emptied by a successful save.
    QString noteDraft;

signals:
    // Listeners of the controller as a whole (after a bookmark toggle).
    void changed();
    // A page's stroke list in pageHighlights was replaced.
    void highlightsChanged(int page);

private:
    QCoro::Task<> _updateCacheStats();
    // The manifest's entries; nullopt when it cannot be had or read (a broken copy is deleted and
    // fetched once more).
    QCoro::Task<std::optional<QList<PageEntry>>> _loadManifest();
    QCoro::Task<std::optional<QString>> _fetchManifest();
    QCoro::Task<> _storePages(QList<PageEntry> pages);

    OnlineCheck _isOnline;
    BookCachePins::Guard _pin;
    // Stopped when the controller goes (the reading page has closed).
    std::stop_source _closing;
};

} // namespace lumaret
