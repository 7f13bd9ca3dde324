#pragma once

#include "modules/shelf/data/models/media_section.h"
#include "modules/shelf/data/services/book_manifest_service.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace lumaret {

class BookMediaController;

// Finds the media areas of a page when the reader settles on it: fetches the page's media-section
// file through the download queue, parses it in a worker, publishes the areas to the reader and
// hands the page's autoplay areas, in play order, to the media controller. Keeps no state between
// scans; every scan stops at its next step once the reading page has closed.
class MediaAutoplayCoordinator {
public:
    // The reader's page map, read only: the text under `key` of a page's entry ("fsections" for
    // the media-section file), or nullopt when the page has no entry or the entry no such key.
    using PageMetadata = std::function<std::optional<QString>(int page, const QString& key)>;
    // The reader stores the list under the page in its pageMedia, replacing an earlier one.
    using SectionsLoaded = std::function<void(int page, const QList<MediaSection>& sections)>;
    // Whether the reading page is still mounted.
    using IsActive = std::function<bool()>;

    // `downloadService` fetches the page's file (the registered BookDownloadService's queue);
    // borrows the media controller, which may go away first (scans then publish nothing more).
    MediaAutoplayCoordinator(BookFileFetch downloadService, BookMediaController* mediaController,
                             QString bookId, PageMetadata pageMetadata, SectionsLoaded onSectionsLoaded,
                             IsActive isActive);

    // Completes when the page has been scanned, or at once when there is nothing to scan. Never
    // throws: a failure ends the scan silently.
    QCoro::Task<> scanMediaForPage(int page);

    // The reading page's scan of a settled page: the page, and in double-page mode the page
    // beside it when the book has one. A failure of either is ignored.
    QCoro::Task<> scanReadingPage(int page, bool doublePage, int totalPages);

    const QString& bookId() const { return _state->bookId; }

private:
    // Shared with running scans, so a scan outlives a coordinator deleted under it.
    struct State {
        BookFileFetch downloadService;
        QPointer<BookMediaController> mediaController;
        QString bookId;
        PageMetadata pageMetadata;
        SectionsLoaded onSectionsLoaded;
        IsActive isActive;
        bool active() const { return isActive && isActive(); }
    };
    static QCoro::Task<> scan(std::shared_ptr<State> state, int page);

    std::shared_ptr<State> _state;
};

} // namespace lumaret
